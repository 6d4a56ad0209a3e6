// SPDX-License-Identifier: MIT
// A recorded dialogue served in place of the model: each program message is
// answered with the reply recorded for it, the recorded replies of a message
// asked several times in their order.  Past the last one the replay starts
// over (ReplayEnd::Cycle) or treats the message as not recorded
// (ReplayEnd::Fail).  What it could not answer is counted, to be listed
// when the replay ends.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"

namespace zemro::sim {

enum class ReplayEnd { Fail,
                       Cycle };

class Replay {
public:
    Replay(Dialogue dialogue, ReplayEnd end);

    enum class Verdict { Recorded,     // reply holds the recorded reply ("" for a command)
                         Unrecorded,   // the message is not in the recording
                         Exhausted };  // asked more often than recorded (ReplayEnd::Fail)
    struct Answer {
        Verdict verdict = Verdict::Unrecorded;
        std::shared_ptr<const std::string> reply;
    };
    // Takes the message's next recorded reply.  `countMiss` false: a miss is
    // not listed (the caller answers the message another way).  Thread-safe.
    Answer answer(std::string_view message, bool countMiss = true);

    struct Miss {
        std::string message;
        std::size_t times = 0;     // asked without an answer
        std::size_t recorded = 0;  // replies recorded for it (0: not recorded at all)
    };
    // In the order first missed.
    std::vector<Miss> misses() const;
    // "" when nothing was missed, else a line per miss, e.g.
    //   not recorded: "FREQ:BOGUS?" (asked 1 time)
    //   asked more often than recorded: ":TRAC? TRACE1" (2 more times than the 3 recorded)
    std::string missReport() const;
    ReplayEnd end() const { return end_; }
    std::size_t size() const { return size_; }

private:
    struct Replies {
        std::vector<std::shared_ptr<const std::string>> replies;
        std::size_t next = 0;
        bool command = true;  // every recorded reply is empty
    };
    const ReplayEnd end_;
    std::size_t size_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Replies, std::less<>> byMessage_;
    std::vector<Miss> misses_;
};

}  // namespace zemro::sim
