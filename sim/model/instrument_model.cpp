// SPDX-License-Identifier: MIT
#include "instrument_model.h"

#include <string_view>

#include "reply_form.h"
#include "scpi_errors.h"

namespace zemro::sim {

namespace {

// Maps an error code to its event status bit by hundreds: -222 gives 0x10, -113 gives 0x20. Codes
// outside -100 to -499 set no bit.
int esrBitFor(int code)
{
    if (code <= -100 && code > -200) return 0x20;  // command error
    if (code <= -200 && code > -300) return 0x10;  // execution error
    if (code <= -300 && code > -400) return 0x08;  // device-dependent error
    if (code <= -400 && code > -500) return 0x04;  // query error
    return 0;
}

}  // namespace

InstrumentModel::InstrumentModel(const ModelOptions &options, DefaultValue defaultValue)
    : maxSweepDuration(options.maxSweepDuration), identification(options.identification), tones(options.tones),
      seed(options.seed), defaultValue_(defaultValue)
{
}

void InstrumentModel::pushError(int code, const std::string &message)
{
    const std::string text = message.empty() ? scpiErrorText(code) : message;
    // The event bit is set before the capacity check, so an error that finds the queue full still
    // shows in the status register.
    eventStatus_ |= esrBitFor(code);
    if (errors_.size() >= kErrorQueueCapacity) {
        // A full queue keeps its oldest entries and gives up its newest to the overflow marker, so
        // it never grows past kErrorQueueCapacity.
        errors_.back() = {kQueueOverflow, scpiErrorText(kQueueOverflow)};
        return;
    }
    errors_.emplace_back(code, text);
}

std::string InstrumentModel::popError()
{
    if (errors_.empty()) return std::string("0,") + quoteString(scpiErrorText(kNoError));
    auto [code, text] = errors_.front();
    errors_.pop_front();
    return std::to_string(code) + "," + quoteString(text);
}

std::string InstrumentModel::allErrors()
{
    // An empty queue still needs an answer, and popError() supplies the "no error" entry.
    if (errors_.empty()) return popError();
    std::string out;
    while (!errors_.empty()) {
        if (!out.empty()) out += ',';
        out += popError();
    }
    return out;
}

void InstrumentModel::clearStatus()
{
    errors_.clear();
    eventStatus_ = 0;
    // Disarming keeps an *OPC given before the clear from setting bit 0 when its sweep ends later.
    opcArmed_ = false;
}

// Latches bit 0 once per armed *OPC; disarming here means a later read cannot report the same
// completion again.
void InstrumentModel::settleOperationComplete()
{
    if (opcArmed_ && !operationsPending()) {
        eventStatus_ |= 0x01;
        opcArmed_ = false;
    }
}

void InstrumentModel::armOperationComplete()
{
    opcArmed_ = true;
    settleOperationComplete();
}

int InstrumentModel::eventStatus()
{
    // Must run before the read, or an *OPC whose sweep has just ended would be missing from this
    // answer.
    settleOperationComplete();
    const int value = eventStatus_;
    eventStatus_ = 0;
    return value;
}

int InstrumentModel::statusByte() const
{
    int stb = 0;
    // An *OPC whose operations ended is complete whether or not anything
    // has looked since: a service request must not wait for a query.
    const int events = eventStatus_ | (opcArmed_ && !operationsPending() ? 0x01 : 0);
    if (!errors_.empty()) stb |= 0x04;
    if ((events & eventStatusEnable) != 0) stb |= 0x20;
    // Bit 6 is masked out of the enable register because it is the summary itself. With both
    // enables matching, "*ESE 1;*SRE 32" and a finished *OPC give 0x20, then 0x60.
    if ((stb & serviceRequestEnable & ~0x40) != 0) stb |= 0x40;
    return stb;
}

std::chrono::steady_clock::time_point InstrumentModel::nextStatusChange() const
{
    if (opcArmed_ && operationsPending()) return operationsEnd;
    return std::chrono::steady_clock::time_point::max();
}

std::string InstrumentModel::stored(const std::string &key) const
{
    auto it = settings_.find(key);
    return it == settings_.end() ? std::string() : it->second;
}

std::string InstrumentModel::valueOf(const std::string &key) const
{
    if (auto it = settings_.find(key); it != settings_.end()) return it->second;
    return defaultValue_(key);
}

double InstrumentModel::numberOf(const std::string &key) const
{
    double value = 0.0;
    parseNumber(valueOf(key), value);
    return value;
}

void InstrumentModel::reset()
{
    // Errors, event status and both enable registers survive a reset. traceVersions_ also keeps
    // counting, so new trace content never reuses an earlier version number.
    settings_.clear();
    operationsEnd = {};
    traces_ = {};
    sweepCount_ = 0;
    sweepPending_ = false;
    paused_ = false;
}

}  // namespace zemro::sim
