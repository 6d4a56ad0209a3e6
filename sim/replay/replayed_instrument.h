// SPDX-License-Identifier: MIT
// A replay in the instrument's place: the hook the servers ask before the
// model (Instrument::answer in servers/socket_server.h).
//
// A message the recording does not hold gets -113 "Undefined header" in the
// model's error queue, and no reply, as an instrument answers an unknown
// query.  While such an error is owed, the status queries (*ESR?, *STB?,
// SYST:ERR?, and *CLS) are the model's to answer, so that the client sees
// it; their recorded replies are passed over.  A status query the recording
// cannot answer is the model's too, never a miss: a client that reads the
// error queue until it is empty reads the model's.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "replay.h"

namespace zemro::sim {

class InstrumentModel;

using ReplayHook = std::function<bool(std::string_view message, std::shared_ptr<const std::string> &reply)>;

// The model is looked at only under `modelMutex`.
ReplayHook replayHook(std::shared_ptr<Replay> replay, std::mutex &modelMutex, InstrumentModel &model);

// Whether every unit of the message is one of the status queries above.
bool isStatusMessage(std::string_view message);

}  // namespace zemro::sim
