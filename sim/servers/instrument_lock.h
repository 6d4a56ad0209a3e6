// SPDX-License-Identifier: MIT
// The instrument's lock, one for all its clients: the VXI-11 links and the
// HiSLIP sessions take it from the same place, so that a lock taken over one
// protocol keeps out the clients of the other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zemro::sim {

// An exclusive lock, held by one client, and a shared lock, held by any
// number of clients that name it alike; a client may hold both.  Only the
// exclusive lock keeps other clients' commands out: a shared lock keeps out
// the exclusive lock and shared locks of other names, as the instrument's
// protocols define it.
class InstrumentLock {
public:
    using Owner = std::uint64_t;
    // A wait with no limit.
    static constexpr std::chrono::milliseconds kForever{-1};
    // Looked at while a wait goes on: true ends it at once (the client has
    // gone, the emulator stops).
    using Stop = std::function<bool()>;

    enum class Result { Granted,
                        Failed,  // still held by another when the wait ended
                        AlreadyHeld };

    // A client of its own (a VXI-11 link, a HiSLIP session).
    Owner newOwner();

    Result lockExclusive(Owner owner, std::chrono::milliseconds wait, const Stop &stop);
    Result lockShared(Owner owner, const std::string &name, std::chrono::milliseconds wait, const Stop &stop);
    // Whether `owner` held the exclusive lock (and now does not).
    bool releaseExclusive(Owner owner);
    // 1 when the exclusive lock was released, 2 a shared lock, 0 none was held:
    // the exclusive one first when the owner holds both.
    int release(Owner owner);
    // The client has gone: whatever it held is free.
    void releaseAll(Owner owner);

    // Waits until no other client holds the exclusive lock; false when one
    // still does after `wait` (0: only a look) or when `stop` says so.
    bool waitForAccess(Owner owner, std::chrono::milliseconds wait, const Stop &stop);

    struct Info {
        bool exclusive = false;   // some client holds the exclusive lock
        std::size_t holders = 0;  // clients holding a lock of either kind
    };
    Info info() const;

private:
    // Waits on the condition until `free` holds, the time is up or `stop`.
    template <typename Free>
    bool waitUntil(std::unique_lock<std::mutex> &lock, std::chrono::milliseconds wait, const Stop &stop, Free &&free);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Owner next_ = 1;
    Owner exclusive_ = 0;                  // 0: nobody
    std::map<Owner, std::string> shared_;  // holders of the shared lock
    std::string sharedName_;
};

}  // namespace zemro::sim
