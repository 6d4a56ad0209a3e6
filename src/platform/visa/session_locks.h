// SPDX-License-Identifier: MIT
// The locks this process's sessions hold on a resource, for the transports
// whose instrument cannot arbitrate them itself: every lock on a raw socket,
// shared locks on VXI-11 (whose instrument knows only one, exclusive, lock
// per link) and the exclusive lock there too, so that it waits for the
// shared holders of this process.  HiSLIP's instrument keeps both kinds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "transport.h"

namespace zemro::visa {

// One resource's locks among the sessions of this process.  As on the
// instrument (see the emulator's InstrumentLock): an exclusive lock keeps
// other sessions' I/O out; a shared lock keeps out the exclusive lock and
// shared locks of other names, not I/O.
class ResourceLocks {
public:
    // `who` takes the exclusive lock, or the shared lock named `key`, before
    // the deadline; VI_ERROR_RSRC_LOCKED when another session still holds
    // one that stands in the way.  The caller keeps count of nesting: this
    // is asked once per kind.
    ViStatus lock(ViSession who, bool exclusive, const std::string &key, const Deadline &deadline);
    void unlock(ViSession who, bool exclusive);
    void releaseAll(ViSession who);

    // Before I/O of `who`: waits until no other session holds the exclusive
    // lock; VI_ERROR_RSRC_LOCKED when one still does at the deadline.
    ViStatus waitForAccess(ViSession who, const Deadline &deadline)
    {
        if (exclusiveHeld_.load(std::memory_order_acquire) == 0) return VI_SUCCESS;  // the usual case: no lock taken
        return waitSlow(who, deadline);
    }

    // VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK when another session holds such a
    // lock, VI_NO_LOCK otherwise.
    ViAccessMode heldByOthers(ViSession who) const;

private:
    ViStatus waitSlow(ViSession who, const Deadline &deadline);
    template <typename Free>
    bool waitUntil(std::unique_lock<std::mutex> &lock, const Deadline &deadline, Free &&free);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<ViSession> exclusiveHeld_{0};  // the holder, 0 for none; written under mutex_
    std::map<ViSession, std::string> shared_;
};

// The locks of the resource named `canonical`, shared by every session of
// this process on it for as long as one of them is open.
std::shared_ptr<ResourceLocks> resourceLocks(const std::string &canonical);

// A name for a shared lock when the caller gives none: unique in this
// process and, with the process id and the time in it, across processes.
std::string generatedLockKey();

}  // namespace zemro::visa
