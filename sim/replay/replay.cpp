// SPDX-License-Identifier: MIT
#include "replay.h"

#include <algorithm>

namespace zemro::sim {

// Files a recorded dialogue by message and hands the replies out again in recorded order, counting
// what it cannot serve. The constructor groups the replies, answer keeps a position for each
// message, and misses and missReport read the tally it leaves. answer and misses take the same
// mutex, so several clients draw from one sequence.
Replay::Replay(Dialogue dialogue, ReplayEnd end) : end_(end), size_(dialogue.exchanges.size())
{
    for (Exchange &e : dialogue.exchanges) {
        Replies &r = byMessage_[e.message];
        // Tested before the move below, which leaves e.reply null. One non-empty reply makes the
        // message a query for good.
        if (!e.reply->empty()) r.command = false;
        r.replies.push_back(std::move(e.reply));
    }
}

Replay::Answer Replay::answer(std::string_view message, bool countMiss)
{
    std::lock_guard lock(mutex_);
    Answer a;
    const auto found = byMessage_.find(message);
    if (found != byMessage_.end()) {
        Replies &r = found->second;
        // A command is accepted however often it comes: only replies have an order.
        if (r.command) return {Verdict::Recorded, r.replies.front()};
        // With 3 replies recorded, the fourth request finds next at 3 and under Cycle gets the
        // first again.
        if (r.next == r.replies.size() && end_ == ReplayEnd::Cycle) r.next = 0;
        if (r.next < r.replies.size()) return {Verdict::Recorded, r.replies[r.next++]};
        a.verdict = Verdict::Exhausted;
    }
    if (!countMiss) return a;
    auto miss = std::find_if(misses_.begin(), misses_.end(), [&](const Miss &m) { return m.message == message; });
    if (miss == misses_.end())
        miss = misses_.insert(misses_.end(), {std::string(message), 0, found == byMessage_.end() ? 0 : found->second.replies.size()});
    ++miss->times;
    return a;
}

std::vector<Replay::Miss> Replay::misses() const
{
    std::lock_guard lock(mutex_);
    return misses_;
}

std::string Replay::missReport() const
{
    std::string out;
    // misses() copies under the lock; it must not be held here, as the mutex is not recursive.
    for (const Miss &m : misses()) {
        const std::string shown = "\"" + escapeDialogueBytes(m.message) + "\"";
        const std::string times = std::to_string(m.times) + (m.times == 1 ? " time" : " times");
        if (m.recorded == 0)
            out += "  not recorded: " + shown + " (asked " + times + ")\n";
        else
            out += "  asked more often than recorded: " + shown + " (" + std::to_string(m.times) + " more " +
                   (m.times == 1 ? "time" : "times") + " than the " + std::to_string(m.recorded) + " recorded)\n";
    }
    return out;
}

}  // namespace zemro::sim
