// SPDX-License-Identifier: MIT
// A session's events (VI_EVENT_SERVICE_REQ): the queue viWaitOnEvent takes
// from and the handlers, called on a thread of this library's own so that
// the transport that noticed the event never runs a caller's code.  It has
// its own lock, not the session's: a wait must not hold up the session's
// I/O, and a close must be able to end a wait at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "visa.h"

namespace zemro::visa {

// What an event context answers (VI_ATTR_EVENT_TYPE, VI_ATTR_STATUS).
struct EventContext {
    ViEventType type = VI_EVENT_SERVICE_REQ;
    ViStatus status = VI_SUCCESS;
};

// Made with std::make_shared: the handler thread keeps it alive while a
// handler runs, also one that closes its own session.
class SessionEvents : public std::enable_shared_from_this<SessionEvents> {
public:
    // The length of the queue, as VI_ATTR_MAX_QUEUE_LENGTH has it by default.
    static constexpr std::size_t kDefaultQueueLength = 50;
    using Handler = std::pair<ViHndlr, ViAddr>;
    // Calls the handlers for one event (with a context handle of its own),
    // on the handler thread.
    using Deliver = std::function<void(const EventContext &, const std::vector<Handler> &)>;

    explicit SessionEvents(Deliver deliver);
    ~SessionEvents();
    SessionEvents(const SessionEvents &) = delete;
    SessionEvents &operator=(const SessionEvents &) = delete;

    // viEnableEvent / viDisableEvent / viDiscardEvents for one event type;
    // `first` learns whether the event was enabled for no mechanism before.
    ViStatus enable(ViUInt16 mechanism, bool &first);
    ViStatus disable(ViUInt16 mechanism);
    ViStatus discard(ViUInt16 mechanism);
    ViStatus install(ViHndlr handler, ViAddr userHandle);
    // A null handler uninstalls every handler of the session.
    ViStatus uninstall(ViHndlr handler, ViAddr userHandle);
    // The next queued event within `timeoutMs`: VI_ERROR_TMO when none came,
    // VI_ERROR_NENABLED when the queue is not enabled, VI_ERROR_INV_OBJECT
    // when the session closed meanwhile.
    ViStatus wait(ViUInt32 timeoutMs, EventContext &out);
    // The same for a session whose events come from polling: `poll` is
    // called without this lock, once at the start and then every
    // `intervalMs()` until an event or the time-out comes.  A poll that
    // answers VI_ERROR_CONN_LOST or VI_ERROR_ABORT ends the wait with it:
    // no request can come any more.
    using Poll = std::function<ViStatus()>;
    ViStatus wait(ViUInt32 timeoutMs, EventContext &out, const Poll &poll, const std::function<ViUInt32()> &intervalMs);
    // Whether any mechanism is enabled (the queue, the handlers, or the
    // handlers suspended).
    bool enabled() const;
    ViStatus setQueueLength(std::size_t length);
    std::size_t queueLength() const;

    // An event happened; from any thread, never blocking for long.
    void post(const EventContext &event);
    // The session closes: every wait ends now, no handler runs any more.
    void close();

private:
    void dispatch();

    const Deliver deliver_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool queueOn_ = false;
    bool handlerOn_ = false;
    bool suspended_ = false;  // VI_SUSPEND_HNDLR: events wait for the handlers
    bool closed_ = false;
    std::size_t maxQueue_ = kDefaultQueueLength;
    std::deque<EventContext> queue_;    // for viWaitOnEvent
    std::deque<EventContext> pending_;  // for the handlers
    std::vector<Handler> handlers_;
    std::thread dispatcher_;
};

}  // namespace zemro::visa
