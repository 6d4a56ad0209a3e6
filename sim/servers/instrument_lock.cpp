// SPDX-License-Identifier: MIT
#include "instrument_lock.h"

#include <algorithm>
#include <set>

namespace zemro::sim {

namespace {
// A wait looks at its stop condition this often: a client that hangs up, or
// an emulator that stops, notifies nobody.
constexpr std::chrono::milliseconds kLook{20};
}  // namespace

// Ids count up from 1 and are not handed out twice, so 0 stays free to mean that nobody holds the
// exclusive lock.
InstrumentLock::Owner InstrumentLock::newOwner()
{
    std::lock_guard lock(mutex_);
    return next_++;
}

// Call with `lock` held; it is held again on return, whatever the result. `free` runs under the
// mutex, so after true the caller can take the lock before another client does.
template <typename Free>
bool InstrumentLock::waitUntil(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds wait, const Stop &stop,
                               Free &&free)
{
    // Any negative wait, such as kForever, has no deadline, and then only `stop` or `free` ends
    // the loop.
    const bool forever = wait < std::chrono::milliseconds::zero();
    const auto until = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds::zero() : wait);
    while (!free()) {
        const auto now = std::chrono::steady_clock::now();
        // `free` was looked at first, so a wait of 0 is a single look that never asks `stop`.
        if (!forever && now >= until) return false;
        if (stop) {
            // `stop` is the caller's code and runs without the mutex, so that it cannot hold up
            // other clients.
            lock.unlock();
            const bool stopped = stop();
            lock.lock();
            if (stopped) return false;
            // A release during the unlocked gap notified nobody here; without this second look it
            // would go unseen for up to one step.
            if (free()) break;
        }
        // With 5 ms left the step is 5 ms, with 300 ms left it is 20 ms.
        const auto step = forever ? kLook : std::min<std::chrono::steady_clock::duration>(until - now, kLook);
        changed_.wait_for(lock, step);
    }
    return true;
}

InstrumentLock::Result InstrumentLock::lockExclusive(Owner owner, std::chrono::milliseconds wait, const Stop &stop)
{
    std::unique_lock lock(mutex_);
    if (exclusive_ == owner) return Result::AlreadyHeld;
    const bool got = waitUntil(lock, wait, stop, [&] {
        // The owner's own shared lock does not count: with owner 3 alone in the map, 1 > 1 is
        // false and the lock is granted; with 3 and 4, 2 > 1 makes it wait.
        const bool othersShare = shared_.size() > (shared_.count(owner) != 0 ? 1u : 0u);
        return exclusive_ == 0 && !othersShare;
    });
    if (!got) return Result::Failed;
    exclusive_ = owner;
    return Result::Granted;
}

InstrumentLock::Result InstrumentLock::lockShared(Owner owner, const std::string &name, std::chrono::milliseconds wait,
                                                  const Stop &stop)
{
    std::unique_lock lock(mutex_);
    if (shared_.count(owner) != 0) return Result::AlreadyHeld;
    const bool got = waitUntil(lock, wait, stop, [&] {
        return (exclusive_ == 0 || exclusive_ == owner) && (shared_.empty() || sharedName_ == name);
    });
    if (!got) return Result::Failed;
    // The name counts only while there are holders, so the first one sets it, before the map gains
    // its entry.
    if (shared_.empty()) sharedName_ = name;
    shared_[owner] = name;
    return Result::Granted;
}

bool InstrumentLock::releaseExclusive(Owner owner)
{
    {
        std::lock_guard lock(mutex_);
        if (exclusive_ != owner) return false;
        exclusive_ = 0;
    }
    changed_.notify_all();
    return true;
}

int InstrumentLock::release(Owner owner)
{
    int released = 0;
    {
        std::lock_guard lock(mutex_);
        if (exclusive_ == owner) {
            exclusive_ = 0;
            // One call gives back one lock; an owner of both needs a second call for the shared
            // one.
            released = 1;
        } else if (shared_.erase(owner) != 0) {
            released = 2;
        }
    }
    if (released != 0) changed_.notify_all();
    return released;
}

void InstrumentLock::releaseAll(Owner owner)
{
    {
        std::lock_guard lock(mutex_);
        if (exclusive_ == owner) exclusive_ = 0;
        shared_.erase(owner);
    }
    changed_.notify_all();
}

bool InstrumentLock::waitForAccess(Owner owner, std::chrono::milliseconds wait, const Stop &stop)
{
    std::unique_lock lock(mutex_);
    return waitUntil(lock, wait, stop, [&] { return exclusive_ == 0 || exclusive_ == owner; });
}

InstrumentLock::Info InstrumentLock::info() const
{
    std::lock_guard lock(mutex_);
    Info i;
    i.exclusive = exclusive_ != 0;
    // A set, so that a client holding both locks counts once.
    std::set<Owner> holders;
    for (const auto &[owner, name] : shared_) holders.insert(owner);
    if (exclusive_ != 0) holders.insert(exclusive_);
    i.holders = holders.size();
    return i;
}

}  // namespace zemro::sim
