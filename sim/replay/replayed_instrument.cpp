// SPDX-License-Identifier: MIT
#include "replayed_instrument.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "model/instrument_model.h"
#include "model/scpi_errors.h"
#include "scpi/command_table.h"
#include "scpi/scpi_parser.h"

namespace zemro::sim {

// Answers program messages from a recording and keeps the model's status in step with it. The hook
// asks the Replay first; on a recorded reply followStatus applies the message's status commands to
// the model, and on a miss an error is queued there. isStatusMessage picks the messages that may
// be left to the model, which the hook signals by returning false. The Replay's lock and the
// model's are taken one after the other, never nested.
bool isStatusMessage(std::string_view message)
{
    static constexpr std::array<std::string_view, 6> kStatus = {"*ESR?", "*STB?", "*CLS", "SYST:ERR:NEXT?", "SYST:ERR:ALL?",
                                                                "SYST:ERR:COUN?"};
    bool any = false;
    for (std::string_view text : splitUnits(message)) {
        ProgramUnit unit;
        if (parseHeader(text, unit) != 0) return false;
        if (unit.nodes.empty()) continue;
        const std::string key = normalisedHeader(unit) + (unit.query ? "?" : "");
        if (std::find(kStatus.begin(), kStatus.end(), key) == kStatus.end()) return false;
        any = true;
    }
    return any;
}

namespace {

// A replayed message still moves the model's status registers as the live
// instrument's did, so that serial polls and service requests (which the
// model answers) follow the recording: an "*OPC" completes at once, since
// no operation of the model's runs, and a replayed "*ESR?" clears.
void followStatus(std::string_view message, std::mutex &modelMutex, InstrumentModel &model)
{
    for (std::string_view text : splitUnits(message)) {
        ProgramUnit unit;
        if (parseUnit(text, unit) != 0 || unit.nodes.empty() || !unit.common) continue;
        const std::string key = normalisedHeader(unit) + (unit.query ? "?" : "");
        // The range is tested before rounding: *ESE 32.5 sets 33, *ESE 256 changes nothing here.
        const bool number = unit.parameters.size() == 1 && unit.parameters[0].kind == ParameterKind::Number &&
                            unit.parameters[0].number >= 0 && unit.parameters[0].number <= 255;
        std::lock_guard lock(modelMutex);
        if (key == "*CLS") model.clearStatus();
        else if (key == "*OPC") model.armOperationComplete();
        else if (key == "*ESR?") model.eventStatus();
        else if (key == "*ESE" && number) model.eventStatusEnable = static_cast<int>(unit.parameters[0].number + 0.5);
        else if (key == "*SRE" && number) model.serviceRequestEnable = static_cast<int>(unit.parameters[0].number + 0.5);
    }
}

}  // namespace

ReplayHook replayHook(std::shared_ptr<Replay> replay, std::mutex &modelMutex, InstrumentModel &model)
{
    // Set with each error the replay queues, until an *ESR? or *CLS has read it.
    auto esrOwed = std::make_shared<std::atomic<bool>>(false);
    // The model and its mutex are captured by reference and must outlive the hook; copies of the
    // hook share the flag through its pointer.
    return [replay = std::move(replay), &modelMutex, &model, esrOwed](std::string_view message,
                                                                      std::shared_ptr<const std::string> &reply) {
        if (isStatusMessage(message)) {
            bool owed;
            {
                std::lock_guard lock(modelMutex);
                // An empty error queue is not enough: the event status register may still owe the
                // error, hence the flag beside the count.
                owed = esrOwed->load() || model.errorCount() > 0;
            }
            // Asked even when the model will answer, so that the recorded position moves on with
            // the client's requests.
            const Replay::Answer a = replay->answer(message, false);
            if (owed || a.verdict != Replay::Verdict::Recorded) {
                const std::string upper = toUpper(message);
                if (upper.find("*ESR") != std::string::npos || upper.find("*CLS") != std::string::npos) esrOwed->store(false);
                // followStatus is skipped on this path: the model runs the message itself, and
                // would otherwise apply it twice.
                return false;
            }
            followStatus(message, modelMutex, model);
            reply = a.reply;
            return true;
        }
        const Replay::Answer a = replay->answer(message);
        if (a.verdict == Replay::Verdict::Recorded) {
            followStatus(message, modelMutex, model);
            reply = a.reply;
            return true;
        }
        std::lock_guard lock(modelMutex);
        model.pushError(kUndefinedHeader);
        esrOwed->store(true);
        return true;
    };
}

}  // namespace zemro::sim
