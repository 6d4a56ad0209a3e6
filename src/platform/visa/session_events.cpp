// SPDX-License-Identifier: MIT
#include "session_events.h"

#include <algorithm>
#include <chrono>

namespace zemro::visa {

// Holds the events of one session and hands them out in two ways. post copies an event into queue_
// for a caller blocked in wait, into pending_ for the handler thread running dispatch, or into
// both, depending on the mechanisms switched on. One mutex guards the flags, both queues and the
// handler list, and one condition variable wakes waiters and the handler thread alike. Polls and
// handlers run with the mutex released, so they may call back into the object. close is final: it
// sets closed_, which nothing resets, and wakes everyone.
SessionEvents::SessionEvents(Deliver deliver) : deliver_(std::move(deliver)) {}

SessionEvents::~SessionEvents() { close(); }

ViStatus SessionEvents::enable(ViUInt16 mechanism, bool &first)
{
    const bool queue = (mechanism & VI_QUEUE) != 0;
    const bool handler = (mechanism & VI_HNDLR) != 0;
    const bool suspend = (mechanism & VI_SUSPEND_HNDLR) != 0;
    if (mechanism == 0 || (mechanism & ~(VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR)) != 0 || (handler && suspend))
        return VI_ERROR_INV_MECH;
    std::lock_guard lock(mutex_);
    if (closed_) return VI_ERROR_INV_OBJECT;
    if (handler && handlers_.empty()) return VI_ERROR_HNDLR_NINSTALLED;
    // first and already must be worked out before the flags change below. With only the queue on,
    // a request for queue and handlers gives first false and already false, since the handlers are
    // new.
    first = !queueOn_ && !handlerOn_ && !suspended_;
    const bool already = (!queue || queueOn_) && (!handler || handlerOn_) && (!suspend || suspended_);
    queueOn_ = queueOn_ || queue;
    if (handler) {
        handlerOn_ = true;
        suspended_ = false;
        // Started at the first need and kept through later disables. The thread holds a shared
        // pointer to this object, and dispatch returns only once closed_ is set, so close() has to
        // be called before the object can be freed.
        if (!dispatcher_.joinable()) dispatcher_ = std::thread([self = shared_from_this()] { self->dispatch(); });
    }
    if (suspend) suspended_ = !handlerOn_;
    cv_.notify_all();  // events held while suspended go to the handlers now
    return already ? VI_SUCCESS_EVENT_EN : VI_SUCCESS;
}

ViStatus SessionEvents::disable(ViUInt16 mechanism)
{
    const ViUInt16 known = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;
    if (mechanism != VI_ALL_MECH && (mechanism == 0 || (mechanism & ~known) != 0)) return VI_ERROR_INV_MECH;
    std::lock_guard lock(mutex_);
    const bool queue = (mechanism & VI_QUEUE) != 0;
    const bool handler = (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) != 0;
    // A mechanism that was not asked for counts as already off, so the result speaks only of the
    // requested ones. Events already stored stay until they are taken or discarded.
    const bool already = (!queue || !queueOn_) && (!handler || (!handlerOn_ && !suspended_));
    if (queue) queueOn_ = false;
    if (handler) handlerOn_ = suspended_ = false;
    return already ? VI_SUCCESS_EVENT_DIS : VI_SUCCESS;
}

ViStatus SessionEvents::discard(ViUInt16 mechanism)
{
    const ViUInt16 known = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;
    if (mechanism != VI_ALL_MECH && (mechanism == 0 || (mechanism & ~known) != 0)) return VI_ERROR_INV_MECH;
    std::lock_guard lock(mutex_);
    bool any = false;
    // VI_HNDLR alone passes the check but selects neither list, so it discards nothing and reports
    // an empty queue.
    if ((mechanism & VI_QUEUE) != 0) {
        any = any || !queue_.empty();
        queue_.clear();
    }
    if ((mechanism & VI_SUSPEND_HNDLR) != 0) {
        any = any || !pending_.empty();
        pending_.clear();
    }
    return any ? VI_SUCCESS : VI_SUCCESS_QUEUE_EMPTY;
}

ViStatus SessionEvents::install(ViHndlr handler, ViAddr userHandle)
{
    if (handler == nullptr) return VI_ERROR_INV_HNDLR_REF;
    std::lock_guard lock(mutex_);
    if (closed_) return VI_ERROR_INV_OBJECT;
    handlers_.emplace_back(handler, userHandle);
    return VI_SUCCESS;
}

ViStatus SessionEvents::uninstall(ViHndlr handler, ViAddr userHandle)
{
    std::lock_guard lock(mutex_);
    if (handler == nullptr) {
        handlers_.clear();
        return VI_SUCCESS;
    }
    // Handler and user handle must both match. The same pair installed twice is removed one entry
    // at a time.
    auto it = std::find(handlers_.begin(), handlers_.end(), Handler{handler, userHandle});
    if (it == handlers_.end()) return VI_ERROR_INV_HNDLR_REF;
    handlers_.erase(it);
    return VI_SUCCESS;
}

ViStatus SessionEvents::wait(ViUInt32 timeoutMs, EventContext &out)
{
    std::unique_lock lock(mutex_);
    if (closed_) return VI_ERROR_INV_OBJECT;
    // Events left in the queue can still be fetched after a disable; the call is refused only when
    // there is nothing left to take.
    if (!queueOn_ && queue_.empty()) return VI_ERROR_NENABLED;
    const auto ready = [&] { return closed_ || !queue_.empty(); };
    if (timeoutMs == VI_TMO_INFINITE) cv_.wait(lock, ready);
    else cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // A close ends the wait with the status every call on a closed session
    // gets: the object is no longer there.
    if (closed_) return VI_ERROR_INV_OBJECT;
    if (queue_.empty()) return VI_ERROR_TMO;
    out = queue_.front();
    queue_.pop_front();
    return queue_.empty() ? VI_SUCCESS : VI_SUCCESS_QUEUE_NEMPTY;
}

ViStatus SessionEvents::wait(ViUInt32 timeoutMs, EventContext &out, const Poll &poll,
                             const std::function<ViUInt32()> &intervalMs)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == VI_TMO_INFINITE;
    const Clock::time_point until = forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    if (closed_) return VI_ERROR_INV_OBJECT;
    if (!queueOn_ && queue_.empty()) return VI_ERROR_NENABLED;
    // The first poll comes at once, so that a wait with no time (a look
    // whether a request stands) still asks the instrument.
    Clock::time_point nextPoll = Clock::time_point::min();
    for (;;) {
        if (closed_) return VI_ERROR_INV_OBJECT;
        if (!queue_.empty()) {
            out = queue_.front();
            queue_.pop_front();
            return queue_.empty() ? VI_SUCCESS : VI_SUCCESS_QUEUE_NEMPTY;
        }
        Clock::time_point now = Clock::now();
        if (now >= nextPoll) {
            // The poll may post an event itself, and post takes this mutex, so holding it here
            // would deadlock. Releasing it also lets close() get in while the poll talks to the
            // instrument.
            lock.unlock();
            const ViStatus st = poll();
            const ViUInt32 interval = intervalMs();
            lock.lock();
            now = Clock::now();
            nextPoll = now + std::chrono::milliseconds(interval);
            if (closed_) return VI_ERROR_INV_OBJECT;
            // An event found by the poll, or posted meanwhile, goes out before a lost connection
            // is reported.
            if (!queue_.empty()) continue;
            if (st == VI_ERROR_CONN_LOST || st == VI_ERROR_ABORT) return st;
        }
        // Tested after the poll, so a time-out of 0 polls once and then gives up.
        if (now >= until) return VI_ERROR_TMO;
        cv_.wait_until(lock, std::min(until, nextPoll));
    }
}

bool SessionEvents::enabled() const
{
    std::lock_guard lock(mutex_);
    return queueOn_ || handlerOn_ || suspended_;
}

ViStatus SessionEvents::setQueueLength(std::size_t length)
{
    if (length == 0) return VI_ERROR_NSUP_ATTR_STATE;
    std::lock_guard lock(mutex_);
    maxQueue_ = length;
    return VI_SUCCESS;
}

std::size_t SessionEvents::queueLength() const
{
    std::lock_guard lock(mutex_);
    return maxQueue_;
}

void SessionEvents::post(const EventContext &event)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // A full queue keeps the events it has: the oldest is what a
        // waiting caller asked for first.
        if (queueOn_ && queue_.size() < maxQueue_) queue_.push_back(event);
        // Both lists share the limit but fill separately: a full queue_ does not keep the event
        // from the handlers. While suspended, events gather here until enable turns the handlers
        // on.
        if ((handlerOn_ || suspended_) && pending_.size() < maxQueue_) pending_.push_back(event);
    }
    cv_.notify_all();
}

void SessionEvents::close()
{
    std::thread dispatcher;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
        pending_.clear();
        // Taking the thread out under the lock leaves one caller to end it; a second close finds
        // nothing to join. The join itself must come after the lock is released, because dispatch
        // needs the mutex to see closed_ and return.
        dispatcher.swap(dispatcher_);
    }
    cv_.notify_all();
    if (!dispatcher.joinable()) return;
    // A handler that closes its own session: the thread ends by itself
    // once the handler returns.
    if (dispatcher.get_id() == std::this_thread::get_id()) dispatcher.detach();
    else dispatcher.join();
}

void SessionEvents::dispatch()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return closed_ || (handlerOn_ && !pending_.empty()); });
        if (closed_) return;
        const EventContext event = pending_.front();
        pending_.pop_front();
        // A copy, so that handlers can be installed or uninstalled while this event is being
        // delivered; such a change counts from the next event on.
        const std::vector<Handler> handlers = handlers_;
        lock.unlock();
        deliver_(event, handlers);
        lock.lock();
    }
}

}  // namespace zemro::visa
