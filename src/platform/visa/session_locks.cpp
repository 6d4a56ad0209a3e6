// SPDX-License-Identifier: MIT
#include "session_locks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace zemro::visa {

// Decides which session of this process may hold or use a resource: an exclusive holder and a map
// of shared holders, both changed under mutex_. Each blocking call passes a condition to
// waitUntil, which tests it before the deadline, so an expired deadline still succeeds when
// nothing stands in the way. unlock wakes the waiters, and each tests its condition again.
// resourceLocks gives sessions on one resource the same object, without which they would not see
// each other's locks.
template <typename Free>
bool ResourceLocks::waitUntil(std::unique_lock<std::mutex> &lock, const Deadline &deadline, Free &&free)
{
    while (!free()) {
        if (deadline.expired()) return false;
        if (deadline.isInfinite()) changed_.wait(lock);
        else changed_.wait_for(lock, std::chrono::milliseconds(std::max(deadline.pollTimeout(), 1)));
    }
    return true;
}

ViStatus ResourceLocks::lock(ViSession who, bool exclusive, const std::string &key, const Deadline &deadline)
{
    std::unique_lock lock(mutex_);
    bool got;
    if (exclusive) {
        got = waitUntil(lock, deadline, [&] {
            const ViSession holder = exclusiveHeld_.load();
            // A session's own shared lock does not block its exclusive one: with only `who` in the
            // map 1 > 1 is false, with `who` and another 2 > 1 is true.
            const bool othersShare = shared_.size() > (shared_.count(who) != 0 ? 1u : 0u);
            return (holder == 0 || holder == who) && !othersShare;
        });
        if (got) exclusiveHeld_.store(who, std::memory_order_release);
    } else {
        got = waitUntil(lock, deadline, [&] {
            const ViSession holder = exclusiveHeld_.load();
            if (holder != 0 && holder != who) return false;
            // Shared locks coexist under one name: while A holds "k1", B gets "k1" at once but a
            // request for "k2" waits.
            for (const auto &[session, name] : shared_)
                if (session != who && name != key) return false;
            return true;
        });
        if (got) shared_[who] = key;
    }
    return got ? VI_SUCCESS : VI_ERROR_RSRC_LOCKED;
}

void ResourceLocks::unlock(ViSession who, bool exclusive)
{
    {
        std::lock_guard lock(mutex_);
        if (exclusive) {
            // Only the holder can clear the lock, so releaseAll may call this for a session that
            // holds nothing.
            if (exclusiveHeld_.load() == who) exclusiveHeld_.store(0, std::memory_order_release);
        } else {
            shared_.erase(who);
        }
    }
    changed_.notify_all();
}

void ResourceLocks::releaseAll(ViSession who)
{
    unlock(who, true);
    unlock(who, false);
}

ViStatus ResourceLocks::waitSlow(ViSession who, const Deadline &deadline)
{
    std::unique_lock lock(mutex_);
    const bool free = waitUntil(lock, deadline, [&] {
        const ViSession holder = exclusiveHeld_.load();
        return holder == 0 || holder == who;
    });
    return free ? VI_SUCCESS : VI_ERROR_RSRC_LOCKED;
}

ViAccessMode ResourceLocks::heldByOthers(ViSession who) const
{
    std::lock_guard lock(mutex_);
    const ViSession holder = exclusiveHeld_.load();
    if (holder != 0 && holder != who) return VI_EXCLUSIVE_LOCK;
    for (const auto &[session, name] : shared_)
        if (session != who) return VI_SHARED_LOCK;
    return VI_NO_LOCK;
}

std::shared_ptr<ResourceLocks> resourceLocks(const std::string &canonical)
{
    static std::mutex *mutex = new std::mutex;  // never destroyed: sessions may close during exit
    static auto *table = new std::map<std::string, std::weak_ptr<ResourceLocks>>;
    std::lock_guard lock(*mutex);
    // Entries of resources nobody has open any more go as new ones come.
    for (auto it = table->begin(); it != table->end();) {
        if (it->second.expired()) it = table->erase(it);
        else ++it;
    }
    // A new entry starts empty, and a last owner may let go after the sweep above; lock() gives
    // null in both cases and a fresh object is made.
    std::weak_ptr<ResourceLocks> &slot = (*table)[canonical];
    std::shared_ptr<ResourceLocks> locks = slot.lock();
    if (!locks) {
        locks = std::make_shared<ResourceLocks>();
        slot = locks;
    }
    return locks;
}

std::string generatedLockKey()
{
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char key[64];
    // The counter separates two calls within one microsecond. At its longest the key takes 54
    // characters, so it fits the buffer.
    std::snprintf(key, sizeof key, "zemro-%ld-%llx-%u", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                  counter.fetch_add(1));
    return key;
}

}  // namespace zemro::visa
