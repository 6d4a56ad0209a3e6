// SPDX-License-Identifier: MIT
// One deadline for one operation.  A reply is read in many reads, but it is
// one reply: the bounds the caller sets hold for the reply as a whole, and
// the read that finds one of them run out fails with that bound's status.
#pragma once

#include <chrono>

#include "platform/visa/visa.h"

namespace zemro::scpi {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // No bound: the operation may take as long as its source lets each read take.
    Deadline() = default;

    // The operation must be over by `end`, or it fails with `status`; the
    // earliest bound wins, whatever order they are set in.
    void bound(Clock::time_point end, ViStatus status)
    {
        if (!bounded_ || end < end_) end_ = end, status_ = status;
        bounded_ = true;
    }
    void boundAfter(std::chrono::milliseconds after, ViStatus status) { bound(Clock::now() + after, status); }

    bool bounded() const { return bounded_; }
    bool expired() const { return bounded_ && Clock::now() >= end_; }
    // What the operation fails with once the bound that wins has run out.
    ViStatus status() const { return status_; }
    // Whole milliseconds left, rounded up, so that a wait of what is left
    // never ends before the bound; 0 or less once it has run out.  Only
    // meaningful when bounded.
    long long leftMs() const { return std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count(); }

    // A read that timed out after the bound ran out failed because of the
    // bound: it takes the bound's status.  Any other status stays.
    ViStatus readStatus(ViStatus s) const { return s == VI_ERROR_TMO && expired() ? status_ : s; }

private:
    bool bounded_ = false;
    Clock::time_point end_{};
    ViStatus status_ = VI_ERROR_TMO;
};

}  // namespace zemro::scpi
