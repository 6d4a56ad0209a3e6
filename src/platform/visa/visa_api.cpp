// SPDX-License-Identifier: MIT
// The vi* operations: a handle table of resource managers and instrument
// sessions, and the C boundary (no exception crosses it).
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "find.h"
#include "instr_session.h"
#include "hislip_transport.h"
#include "io_trace.h"
#include "resource_name.h"
#include "status_codes.h"
#include "system_backend.h"
#include "tcp_transport.h"
#include "usbtmc_transport.h"
#include "visa_extensions.h"
#include "vxi11_transport.h"

namespace zemro::visa {
namespace {

struct ResourceManager {
    std::mutex mutex;
    std::vector<ViSession> sessions;  // opened through this manager, maybe closed since
    FindOptions find;                 // what viFindRsrc runs with (setFindOptions)
    std::string secureOptions;        // setManagerOptions, laid over the environment's
};

// An event context: what viWaitOnEvent hands out, and a handler is given.
struct EventObject {
    EventContext context;
};

// What viFindRsrc found and viFindNext has not handed out yet.
struct FindList {
    std::mutex mutex;
    std::vector<std::string> resources;
    std::size_t next = 0;
};

using Object = std::variant<std::shared_ptr<ResourceManager>, std::shared_ptr<InstrSession>, std::shared_ptr<EventObject>,
                            std::shared_ptr<FindList>>;

// Handles are never reused, so a stale handle stays invalid for good.  They
// start away from 0 and small numbers, which callers are likely to make up.
class HandleTable {
public:
    ViSession add(Object object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ViSession h = next_++;
        objects_.emplace(h, std::move(object));
        return h;
    }
    ViSession reserve()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return next_++;
    }
    void put(ViSession h, Object object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        objects_.emplace(h, std::move(object));
    }
    bool find(ViObject h, Object &out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(h);
        if (it == objects_.end()) return false;
        out = it->second;
        return true;
    }
    // Takes the object out of the table: from now on no new call finds it.
    bool take(ViObject h, Object &out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(h);
        if (it == objects_.end()) return false;
        out = std::move(it->second);
        objects_.erase(it);
        return true;
    }

private:
    std::mutex mutex_;
    std::unordered_map<ViObject, Object> objects_;
    ViSession next_ = 0x00010001;
};

HandleTable &table()
{
    static HandleTable *t = new HandleTable;  // never destroyed: sessions may close during exit
    return *t;
}

std::shared_ptr<InstrSession> findInstr(ViSession vi)
{
    Object o;
    if (!table().find(vi, o)) return nullptr;
    auto *s = std::get_if<std::shared_ptr<InstrSession>>(&o);
    return s ? *s : nullptr;
}

ViStatus closeInstr(ViSession vi, const std::shared_ptr<InstrSession> &s)
{
    // A wait for an event ends first, at once; then wake a thread that
    // waits on this session in another call, and wait for it to leave
    // before the connection goes away.
    if (s->events) s->events->close();
    s->abortTransport();
    s->stopPollThread();  // its poll, if one is under way, fails at once now
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->closeTransport();
    }
    if (trace::enabled()) trace::record(vi, "close", '-', nullptr, 0, VI_SUCCESS);
    return VI_SUCCESS;
}

template <typename F>
ViStatus guarded(F &&f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

template <typename F>
ViStatus withInstr(ViSession vi, F &&f) noexcept
{
    return guarded([&]() -> ViStatus {
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        std::lock_guard<std::mutex> lock(s->mutex);
        return f(*s);
    });
}

std::mutex gFactoryMutex;
TransportFactory gFactory;

TransportFactory transportFactory()
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    return gFactory;
}

// The last failed open of this thread and what the instrument said of it:
// a failed open leaves no session to ask, and the driver describes the
// failure later on the same thread, with no session.
struct OpenFailure {
    ViStatus status = VI_SUCCESS;
    std::string text;
};
OpenFailure &lastOpenFailure()
{
    thread_local OpenFailure failure;
    return failure;
}

// A session of the system's VISA library: our handle, its session.
ViStatus closeSystem(ViSession vi, const std::shared_ptr<system::Session> &s)
{
    const ViStatus st = s->close();
    if (trace::enabled()) trace::record(vi, "close", '-', nullptr, 0, st, "(system VISA)");
    return st;
}

ViEvent makeContext(const EventContext &event) { return table().add(std::make_shared<EventObject>(EventObject{event})); }
void dropContext(ViEvent event)
{
    Object gone;
    table().take(event, gone);
}

ViStatus openSystemSession(ViSession rmHandle, ResourceManager &rm, ViConstRsrc name, ViAccessMode mode,
                           ViUInt32 openTimeout, bool forced, ViPSession vi)
{
    system::setContextHooks(&makeContext, &dropContext);
    const ViSession handle = table().reserve();
    std::shared_ptr<system::Session> session;
    std::string why;
    const ViStatus st = system::open(handle, name, mode, openTimeout, forced, session, why);
    if (trace::enabled()) {
        const std::string note = session ? "(system VISA " + session->libraryPath() + ")" : "(system VISA)";
        trace::record(handle, "open", '-', name, std::strlen(name), st, note.c_str());
    }
    OpenFailure &failure = lastOpenFailure();
    failure.status = st < VI_SUCCESS ? st : VI_SUCCESS;
    failure.text = st < VI_SUCCESS ? printableDetail(why) : std::string();
    if (st < VI_SUCCESS) return st;
    {
        std::lock_guard<std::mutex> lock(rm.mutex);
        rm.sessions.push_back(handle);
    }
    Object o;
    if (!table().find(rmHandle, o)) {
        if (auto mine = system::take(handle)) closeSystem(handle, mine);
        return VI_ERROR_INV_OBJECT;
    }
    *vi = handle;
    return st;
}

ViStatus openSession(ViSession rmHandle, ViConstRsrc name, ViAccessMode mode, ViUInt32 openTimeout, ViPSession vi,
                     const char *options = nullptr, system::Backend asked = system::Backend::Automatic)
{
    if (vi != nullptr) *vi = VI_NULL;
    Object o;
    if (!table().find(rmHandle, o)) return VI_ERROR_INV_OBJECT;
    auto *rmp = std::get_if<std::shared_ptr<ResourceManager>>(&o);
    if (rmp == nullptr) return VI_ERROR_INV_OBJECT;
    if (vi == nullptr) return VI_ERROR_USER_BUF;
    if ((mode & ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) != 0 ||
        (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
        return VI_ERROR_INV_ACC_MODE;
    if (name == nullptr) return VI_ERROR_INV_RSRC_NAME;
    ResourceName rn;
    ViStatus st = parseResourceName(name, rn);
    // An in-process transport serves every resource (see below); otherwise
    // a resource of another interface, or any when asked, goes to the
    // system's VISA library.
    const bool inProcess = static_cast<bool>(transportFactory());
    if (asked == system::Backend::Automatic) asked = system::defaultBackend();
    if (!inProcess && system::servesOpen(asked, st))
        return openSystemSession(rmHandle, **rmp, name, mode, openTimeout, asked == system::Backend::System, vi);
    if (st < VI_SUCCESS) return st;
    // The environment, then the manager's options, then the session's own.
    TlsSettings tls = TlsSettings::fromEnvironment();
    {
        std::string managerOptions, why;
        {
            std::lock_guard<std::mutex> lock((*rmp)->mutex);
            managerOptions = (*rmp)->secureOptions;
        }
        if (!tls.apply(managerOptions, why) || (options && !tls.apply(options, why))) {
            OpenFailure &failure = lastOpenFailure();
            failure.status = VI_ERROR_INV_PARAMETER;
            failure.text = why;
            return VI_ERROR_INV_PARAMETER;
        }
    }

    const ViSession handle = table().reserve();
    const Deadline deadline =
        Deadline::after(openTimeout == VI_NULL ? kDefaultOpenTimeoutMs : openTimeout);
    std::unique_ptr<Transport> transport;
    std::string why;  // what the instrument said when it refused the session
    // An in-process transport, when set, serves every kind of resource, so
    // that nothing a fuzzed name says can reach the network.
    if (TransportFactory factory = transportFactory()) st = factory(rn, transport);
    else if (rn.kind == ResourceKind::Vxi11Instr) st = openVxi11Transport(rn, handle, deadline, transport);
    else if (rn.kind == ResourceKind::HislipInstr)
        st = openHislipTransport(rn, handle, false, deadline, transport, nullptr, &why, &tls);
    else if (rn.kind == ResourceKind::UsbtmcInstr) {
        st = openUsbtmcTransport(rn, transport, why);
        // A USB device the kernel's usbtmc driver does not hold may be the
        // system VISA library's (its own USB stack, or a RAW interface).
        if (st == VI_ERROR_RSRC_NFOUND && asked == system::Backend::Automatic)
            return openSystemSession(rmHandle, **rmp, name, mode, openTimeout, false, vi);
    } else st = openTcpTransport(rn.host, rn.port, deadline, transport);
    if (trace::enabled()) trace::record(handle, "open", '-', rn.canonical.data(), rn.canonical.size(), st);
    OpenFailure &failure = lastOpenFailure();
    failure.status = st < VI_SUCCESS ? st : VI_SUCCESS;
    failure.text = st < VI_SUCCESS ? printableDetail(why) : std::string();
    if (st < VI_SUCCESS) return st;
    auto session = std::make_shared<InstrSession>(handle, rmHandle, std::move(rn), std::move(transport));
    // A lock asked for with the access mode is taken within what is left of
    // the open time-out, before anyone can use the session.
    if (const ViAccessMode type = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK); type != VI_NO_LOCK) {
        const int left = deadline.pollTimeout();
        {
            std::lock_guard<std::mutex> lock(session->mutex);
            st = session->lock(type, left < 0 ? VI_TMO_INFINITE : static_cast<ViUInt32>(left), nullptr, nullptr);
        }
        if (st < VI_SUCCESS) {
            failure.status = st;
            failure.text = session->failureText();
            session->closeTransport();
            return st;
        }
    }
    session->events = std::make_shared<SessionEvents>(
        [handle](const EventContext &event, const std::vector<SessionEvents::Handler> &handlers) {
            // Each handler gets a context of its own, closed when it returns.
            for (const auto &[handler, userHandle] : handlers) {
                const ViEvent context = table().add(std::make_shared<EventObject>(EventObject{event}));
                handler(handle, event.type, context, userHandle);
                Object gone;
                table().take(context, gone);
            }
        });
    ResourceManager &rm = **rmp;
    {
        std::lock_guard<std::mutex> lock(rm.mutex);
        rm.sessions.push_back(handle);
    }
    table().put(handle, std::move(session));
    // The manager may have been closed while we connected: then this
    // session must not outlive it.
    if (!table().find(rmHandle, o)) {
        Object mine;
        if (table().take(handle, mine)) closeInstr(handle, std::get<std::shared_ptr<InstrSession>>(mine));
        return VI_ERROR_INV_OBJECT;
    }
    *vi = handle;
    return VI_SUCCESS;
}

}  // namespace

ViStatus abandonReply(ViSession vi)
{
    if (auto sys = system::find(vi)) return sys->abandonReply();
    return withInstr(vi, [&](InstrSession &s) {
        s.abandonReply();
        return VI_SUCCESS;
    });
}

ViStatus finishReply(ViSession vi)
{
    if (auto sys = system::find(vi)) return sys->finishReply();
    return withInstr(vi, [&](InstrSession &s) { return s.finishReply(); });
}

ViStatus lastScan(ViSession vi, ScanResult *result)
{
    if (result == nullptr) return VI_ERROR_USER_BUF;
    if (system::find(vi)) return VI_ERROR_NSUP_OPER;  // the library keeps no such record
    return withInstr(vi, [&](InstrSession &s) {
        const InstrSession::ScanOutcome &o = s.lastScan();
        result->matched = o.matched;
        result->restCount = static_cast<ViUInt32>(o.restCount);
        result->restKept = static_cast<ViUInt32>(o.restKept);
        std::memcpy(result->rest, o.rest, sizeof result->rest);
        return VI_SUCCESS;
    });
}

ViStatus setManagerOptions(ViSession rm, const char *options)
{
    return guarded([&]() -> ViStatus {
        Object o;
        if (!table().find(rm, o)) return VI_ERROR_INV_OBJECT;
        auto *manager = std::get_if<std::shared_ptr<ResourceManager>>(&o);
        if (manager == nullptr) return VI_ERROR_INV_OBJECT;
        TlsSettings check;
        std::string why;
        if (options != nullptr && !check.apply(options, why)) {
            OpenFailure &failure = lastOpenFailure();
            failure.status = VI_ERROR_INV_PARAMETER;
            failure.text = why;
            return VI_ERROR_INV_PARAMETER;
        }
        std::lock_guard<std::mutex> lock((*manager)->mutex);
        (*manager)->secureOptions = options ? options : "";
        return VI_SUCCESS;
    });
}

ViStatus openWithOptions(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, const char *options,
                         ViPSession vi, ViUInt16 backend)
{
    if (backend > static_cast<ViUInt16>(system::Backend::System)) return VI_ERROR_INV_PARAMETER;
    return guarded([&] { return openSession(rm, name, mode, timeout, vi, options, static_cast<system::Backend>(backend)); });
}

ViStatus settle(ViSession vi)
{
    if (system::find(vi)) return VI_SUCCESS;  // nothing to wait for: the library's clear keeps the order
    return withInstr(vi, [&](InstrSession &s) { return s.settle(); });
}

ViStatus setFindOptions(ViSession rm, const FindOptions &options)
{
    return guarded([&]() -> ViStatus {
        Object o;
        if (!table().find(rm, o) || !std::holds_alternative<std::shared_ptr<ResourceManager>>(o)) return VI_ERROR_INV_OBJECT;
        auto &manager = *std::get<std::shared_ptr<ResourceManager>>(o);
        std::lock_guard<std::mutex> lock(manager.mutex);
        manager.find = options;
        return VI_SUCCESS;
    });
}

ViStatus openWithBackend(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViUInt16 backend,
                         ViPSession vi)
{
    return openWithOptions(rm, name, mode, timeout, nullptr, vi, backend);
}

void setTransportFactory(TransportFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

}  // namespace zemro::visa

using namespace zemro::visa;

extern "C" {

ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi)
{
    return guarded([&]() -> ViStatus {
        if (vi == nullptr) return VI_ERROR_USER_BUF;
        *vi = table().add(std::make_shared<ResourceManager>());
        return VI_SUCCESS;
    });
}

ViStatus _VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    return guarded([&] { return openSession(sesn, name, mode, timeout, vi); });
}

ViStatus _VI_FUNC viClose(ViObject vi)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::take(vi)) return closeSystem(vi, sys);
        Object o;
        if (!table().take(vi, o)) return VI_ERROR_INV_OBJECT;
        if (auto *s = std::get_if<std::shared_ptr<InstrSession>>(&o)) return closeInstr(vi, *s);
        if (std::holds_alternative<std::shared_ptr<EventObject>>(o)) return VI_SUCCESS;
        if (std::holds_alternative<std::shared_ptr<FindList>>(o)) return VI_SUCCESS;
        auto &rm = *std::get<std::shared_ptr<ResourceManager>>(o);
        std::vector<ViSession> children;
        {
            std::lock_guard<std::mutex> lock(rm.mutex);
            children.swap(rm.sessions);
        }
        for (ViSession child : children) {
            Object c;
            if (auto sys = system::take(child)) closeSystem(child, sys);
            else if (table().take(child, c)) closeInstr(child, std::get<std::shared_ptr<InstrSession>>(c));
        }
        return VI_SUCCESS;
    });
}

ViStatus _VI_FUNC viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->setAttribute(attrName, attrValue);
        Object o;
        if (!table().find(vi, o)) return VI_ERROR_INV_OBJECT;
        if (auto *s = std::get_if<std::shared_ptr<InstrSession>>(&o)) {
            if (attrName == ZEMRO_ATTR_IO_BACKEND || attrName == ZEMRO_ATTR_IO_BACKEND_LIBRARY)
                return VI_ERROR_ATTR_READONLY;
            if (attrName == VI_ATTR_MAX_QUEUE_LENGTH) return (*s)->events->setQueueLength(static_cast<std::size_t>(attrValue));
            std::lock_guard<std::mutex> lock((*s)->mutex);
            return (*s)->setAttribute(attrName, attrValue);
        }
        return VI_ERROR_NSUP_ATTR;  // a resource manager has no settable attributes here
    });
}

ViStatus _VI_FUNC viGetAttribute(ViObject vi, ViAttr attrName, void *attrValue)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->getAttribute(attrName, attrValue);
        Object o;
        if (!table().find(vi, o)) return VI_ERROR_INV_OBJECT;
        if (auto *s = std::get_if<std::shared_ptr<InstrSession>>(&o)) {
            if (attrName == ZEMRO_ATTR_IO_BACKEND || attrName == ZEMRO_ATTR_IO_BACKEND_LIBRARY) {
                if (attrValue == nullptr) return VI_ERROR_USER_BUF;
                if (attrName == ZEMRO_ATTR_IO_BACKEND) *static_cast<ViUInt16 *>(attrValue) = ZEMRO_VAL_IO_BACKEND_OWN;
                else *static_cast<ViChar *>(attrValue) = '\0';
                return VI_SUCCESS;
            }
            if (attrName == VI_ATTR_MAX_QUEUE_LENGTH) {
                if (attrValue == nullptr) return VI_ERROR_USER_BUF;
                *static_cast<ViUInt32 *>(attrValue) = static_cast<ViUInt32>((*s)->events->queueLength());
                return VI_SUCCESS;
            }
            std::lock_guard<std::mutex> lock((*s)->mutex);
            return (*s)->getAttribute(attrName, attrValue);
        }
        if (auto *e = std::get_if<std::shared_ptr<EventObject>>(&o)) {
            if (attrValue == nullptr) return VI_ERROR_USER_BUF;
            if (attrName == VI_ATTR_EVENT_TYPE) {
                *static_cast<ViEventType *>(attrValue) = (*e)->context.type;
                return VI_SUCCESS;
            }
            if (attrName == VI_ATTR_STATUS) {
                *static_cast<ViStatus *>(attrValue) = (*e)->context.status;
                return VI_SUCCESS;
            }
        }
        return VI_ERROR_NSUP_ATTR;
    });
}

ViStatus _VI_FUNC viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (retCnt) *retCnt = 0;
    if (auto sys = system::find(vi)) {
        ViUInt32 got = 0;
        const ViStatus st = guarded([&] { return sys->read(buf, cnt, &got); });
        if (trace::enabled()) trace::record(vi, "read", '<', buf, got, st);
        if (retCnt) *retCnt = got;
        return st;
    }
    return withInstr(vi, [&](InstrSession &s) -> ViStatus {
        if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
        ViUInt32 got = 0;
        ViStatus st = s.read(buf, cnt, got);
        if (retCnt) *retCnt = got;
        return st;
    });
}

ViStatus _VI_FUNC viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    if (retCnt) *retCnt = 0;
    if (auto sys = system::find(vi)) {
        ViUInt32 sent = 0;
        const ViStatus st = guarded([&] { return sys->write(buf, cnt, &sent); });
        if (trace::enabled()) trace::record(vi, "write", '>', buf, sent, st);
        if (retCnt) *retCnt = sent;
        return st;
    }
    return withInstr(vi, [&](InstrSession &s) -> ViStatus {
        if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
        ViUInt32 sent = 0;
        ViStatus st = s.write(buf, cnt, sent);
        if (retCnt) *retCnt = sent;
        return st;
    });
}

ViStatus _VI_FUNC viClear(ViSession vi)
{
    if (auto sys = system::find(vi)) {
        const ViStatus st = guarded([&] { return sys->clear(); });
        if (trace::enabled()) trace::record(vi, "clear", '-', nullptr, 0, st, "(system VISA)");
        return st;
    }
    return withInstr(vi, [&](InstrSession &s) { return s.clear(); });
}

ViStatus _VI_FUNC viReadSTB(ViSession vi, ViPUInt16 status)
{
    if (auto sys = system::find(vi)) {
        const ViStatus st = guarded([&] { return sys->readStatusByte(status); });
        if (trace::enabled()) trace::record(vi, "readstb", '<', nullptr, 0, st, "(system VISA)");
        return st;
    }
    return withInstr(vi, [&](InstrSession &s) -> ViStatus {
        if (status == nullptr) return VI_ERROR_USER_BUF;
        return s.readStatusByte(*status);
    });
}

ViStatus _VI_FUNC viTerminate(ViObject vi, ViUInt16 degree, ViUInt32 jobId)
{
    // Deliberately without the session's mutex: the call to end holds it.
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->terminate(degree, jobId);
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        s->terminate();
        if (trace::enabled()) trace::record(vi, "terminate", '-', nullptr, 0, VI_SUCCESS);
        return VI_SUCCESS;
    });
}

ViStatus _VI_FUNC viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    if (auto sys = system::find(vi)) return guarded([&] { return sys->setBuf(mask, size); });
    return withInstr(vi, [&](InstrSession &s) { return s.setBuf(mask, size); });
}

ViStatus _VI_FUNC viFlush(ViSession vi, ViUInt16 mask)
{
    if (auto sys = system::find(vi)) return guarded([&] { return sys->flush(mask); });
    return withInstr(vi, [&](InstrSession &s) { return s.flush(mask); });
}

// The formatted I/O of a system VISA session is the library's own; kNotSystem
// (no status any library returns) says the session is one of ours.
static constexpr ViStatus kNotSystem = static_cast<ViStatus>(0x7FFFFFFF);

static ViStatus traceFormatted(ViSession vi, const char *op, ViConstString fmt, ViStatus st)
{
    if (trace::enabled()) trace::record(vi, op, '-', fmt, fmt ? std::strlen(fmt) : 0, st, "(system VISA)");
    return st;
}

static ViStatus forwardPrintf(ViSession vi, ViConstString fmt, va_list *ap)
{
    auto sys = system::find(vi);
    if (!sys) return kNotSystem;
    return traceFormatted(vi, "printf", fmt, guarded([&] { return sys->printf(fmt, ap); }));
}

static ViStatus forwardScanf(ViSession vi, ViConstString fmt, va_list *ap)
{
    auto sys = system::find(vi);
    if (!sys) return kNotSystem;
    return traceFormatted(vi, "scanf", fmt, guarded([&] { return sys->scanf(fmt, ap); }));
}

ViStatus _VI_FUNC viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params)
{
    va_list ap;
    va_copy(ap, params);
    ViStatus st = forwardPrintf(vi, writeFmt, &ap);
    if (st == kNotSystem) st = withInstr(vi, [&](InstrSession &s) { return s.printf(writeFmt, &ap, false); });
    va_end(ap);
    return st;
}

ViStatus _VI_FUNCC viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
    va_list ap;
    va_start(ap, writeFmt);
    ViStatus st = forwardPrintf(vi, writeFmt, &ap);
    if (st == kNotSystem) st = withInstr(vi, [&](InstrSession &s) { return s.printf(writeFmt, &ap, false); });
    va_end(ap);
    return st;
}

ViStatus _VI_FUNC viVScanf(ViSession vi, ViConstString readFmt, ViVAList params)
{
    va_list ap;
    va_copy(ap, params);
    ViStatus st = forwardScanf(vi, readFmt, &ap);
    if (st == kNotSystem) st = withInstr(vi, [&](InstrSession &s) { return s.scanf(readFmt, &ap); });
    va_end(ap);
    return st;
}

ViStatus _VI_FUNCC viScanf(ViSession vi, ViConstString readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus st = forwardScanf(vi, readFmt, &ap);
    if (st == kNotSystem) st = withInstr(vi, [&](InstrSession &s) { return s.scanf(readFmt, &ap); });
    va_end(ap);
    return st;
}

static ViStatus queryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, va_list *ap)
{
    if (auto sys = system::find(vi))
        return traceFormatted(vi, "queryf", writeFmt, guarded([&] { return sys->queryf(writeFmt, readFmt, ap); }));
    // One lock for both halves: no other thread's I/O can come between the
    // query and its reply.
    return withInstr(vi, [&](InstrSession &s) -> ViStatus {
        InstrSession::Operation op(s);  // one time-out for the query as a whole
        ViStatus st = s.printf(writeFmt, ap, true);
        if (st < VI_SUCCESS) return st;
        return s.scanf(readFmt, ap);
    });
}

ViStatus _VI_FUNC viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params)
{
    va_list ap;
    va_copy(ap, params);
    ViStatus st = queryf(vi, writeFmt, readFmt, &ap);
    va_end(ap);
    return st;
}

ViStatus _VI_FUNCC viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...)
{
    va_list ap;
    va_start(ap, readFmt);
    ViStatus st = queryf(vi, writeFmt, readFmt, &ap);
    va_end(ap);
    return st;
}

// ---- events: VI_EVENT_SERVICE_REQ, the one event type of these sessions ----------

// ---- locks --------------------------------------------------------------------------

ViStatus _VI_FUNC viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                         ViKeyId accessKey)
{
    if (auto sys = system::find(vi)) return guarded([&] { return sys->lock(lockType, timeout, requestedKey, accessKey); });
    return withInstr(vi, [&](InstrSession &s) { return s.lock(lockType, timeout, requestedKey, accessKey); });
}

ViStatus _VI_FUNC viUnlock(ViSession vi)
{
    if (auto sys = system::find(vi)) return guarded([&] { return sys->unlock(); });
    return withInstr(vi, [&](InstrSession &s) { return s.unlock(); });
}

static bool serviceRequestOrAll(ViEventType type) { return type == VI_EVENT_SERVICE_REQ || type == VI_ALL_ENABLED_EVENTS; }

ViStatus _VI_FUNC viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context)
{
    if (auto sys = system::find(vi)) return guarded([&] { return sys->enableEvent(eventType, mechanism, context); });
    return withInstr(vi, [&](InstrSession &s) -> ViStatus {
        if (eventType != VI_EVENT_SERVICE_REQ) return VI_ERROR_INV_EVENT;
        // The transport is asked first, so that an event type the
        // resource cannot produce is refused before anything is enabled.
        ViStatus st = s.enableServiceRequests();
        if (st < VI_SUCCESS) return st;
        bool first = false;
        st = s.events->enable(mechanism, first);
        // A handler has no wait to poll in: a thread of ours polls for it.
        if (st >= VI_SUCCESS && s.serviceRequestsPolled() && (mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) != 0)
            s.startPollThread();
        return st;
    });
}

ViStatus _VI_FUNC viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->disableEvent(eventType, mechanism);
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        if (!serviceRequestOrAll(eventType)) return VI_ERROR_INV_EVENT;
        // Under the session's lock, so that an enable cannot come between
        // the last mechanism's end and the switch at the instrument.
        std::lock_guard<std::mutex> lock(s->mutex);
        const ViStatus st = s->events->disable(mechanism);
        if (st < VI_SUCCESS || s->events->enabled()) return st;
        const ViStatus off = s->disableServiceRequests();
        return off < VI_SUCCESS ? off : st;
    });
}

ViStatus _VI_FUNC viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->discardEvents(eventType, mechanism);
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        if (!serviceRequestOrAll(eventType)) return VI_ERROR_INV_EVENT;
        return s->events->discard(mechanism);
    });
}

ViStatus _VI_FUNC viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                                ViPEvent outContext)
{
    if (outEventType) *outEventType = 0;
    if (outContext) *outContext = VI_NULL;
    // Without the session's mutex: the session's I/O goes on during a wait,
    // and a close ends it (VI_ERROR_INV_OBJECT, see session_events.h).
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) {
            EventContext event;
            const ViStatus st = sys->waitOnEvent(inEventType, timeout, event);
            if (st < VI_SUCCESS) return st;
            if (outEventType) *outEventType = event.type;
            if (outContext) *outContext = makeContext(event);
            return st;
        }
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        if (!serviceRequestOrAll(inEventType)) return VI_ERROR_INV_EVENT;
        EventContext event;
        ViStatus st;
        if (s->serviceRequestsPolled()) {
            // The waiting thread polls, whenever the session is free.
            st = s->events->wait(
                timeout, event,
                [&s]() -> ViStatus {
                    std::unique_lock<std::mutex> lock(s->mutex, std::try_to_lock);
                    return lock.owns_lock() ? s->pollServiceRequest() : VI_SUCCESS;
                },
                [&s] { return s->pollIntervalMs(); });
        } else {
            st = s->events->wait(timeout, event);
        }
        if (st < VI_SUCCESS) return st;
        if (outEventType) *outEventType = event.type;
        // No place for the context: it is closed at once, as if the caller
        // had closed it.
        if (outContext) *outContext = table().add(std::make_shared<EventObject>(EventObject{event}));
        return st;
    });
}

ViStatus _VI_FUNC viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->installHandler(eventType, handler, userHandle);
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        if (eventType != VI_EVENT_SERVICE_REQ) return VI_ERROR_INV_EVENT;
        return s->events->install(handler, userHandle);
    });
}

ViStatus _VI_FUNC viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    return guarded([&]() -> ViStatus {
        if (auto sys = system::find(vi)) return sys->uninstallHandler(eventType, handler, userHandle);
        auto s = findInstr(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        if (eventType != VI_EVENT_SERVICE_REQ) return VI_ERROR_INV_EVENT;
        return s->events->uninstall(handler, userHandle);
    });
}

ViStatus _VI_FUNC viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    if (desc == nullptr) return VI_ERROR_USER_BUF;
    if (auto sys = system::find(vi)) {
        // The library's own words for its session; ours where it has none.
        const ViStatus st = sys->statusDesc(status, desc);
        if (st >= VI_SUCCESS && st != VI_WARN_UNKNOWN_STATUS) return st;
    }
    // The caller's buffer is at least 256 bytes by convention; every text
    // in the table is shorter than that.
    const char *text = zemro::visa::statusText(status);
    if (text == nullptr) {
        std::snprintf(desc, 256, "Unknown status code 0x%08X.", static_cast<unsigned>(status));
        return VI_WARN_UNKNOWN_STATUS;
    }
    // An instrument session adds what its instrument said of its last
    // failure; any other object (or none) gives the plain text.
    return guarded([&]() -> ViStatus {
        if (auto s = findInstr(static_cast<ViSession>(vi))) {
            s->describe(status, text, desc);
            return VI_SUCCESS;
        }
        // With no session, the failure of this thread's last open, if it
        // is the one asked about and the instrument gave a reason.
        const OpenFailure &failure = lastOpenFailure();
        describeFailure(desc, status, text, failure.status, failure.text);
        return VI_SUCCESS;
    });
}

ViStatus _VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[])
{
    return guarded([&]() -> ViStatus {
        if (vi != nullptr) *vi = VI_NULL;
        if (retCnt != nullptr) *retCnt = 0;
        Object o;
        if (!table().find(sesn, o) || !std::holds_alternative<std::shared_ptr<ResourceManager>>(o))
            return VI_ERROR_INV_OBJECT;
        FindOptions options;
        {
            auto &manager = *std::get<std::shared_ptr<ResourceManager>>(o);
            std::lock_guard<std::mutex> lock(manager.mutex);
            options = manager.find;
        }
        options.identify = false;  // a list of names needs no answers
        FindOutcome outcome;
        if (const ViStatus s = findResources(expr, options, outcome); s < VI_SUCCESS) return s;
        if (outcome.resources.empty()) return VI_ERROR_RSRC_NFOUND;
        auto list = std::make_shared<FindList>();
        for (const FoundResource &r : outcome.resources) list->resources.push_back(r.resource);
        if (retCnt != nullptr) *retCnt = static_cast<ViUInt32>(list->resources.size());
        if (desc != nullptr) std::snprintf(desc, VI_FIND_BUFLEN, "%s", list->resources.front().c_str());
        list->next = 1;
        if (vi != nullptr) *vi = table().add(std::move(list));
        return VI_SUCCESS;
    });
}

ViStatus _VI_FUNC viFindNext(ViFindList vi, ViChar desc[])
{
    return guarded([&]() -> ViStatus {
        Object o;
        if (!table().find(vi, o) || !std::holds_alternative<std::shared_ptr<FindList>>(o)) return VI_ERROR_INV_OBJECT;
        if (desc == nullptr) return VI_ERROR_USER_BUF;
        auto &list = *std::get<std::shared_ptr<FindList>>(o);
        std::lock_guard<std::mutex> lock(list.mutex);
        if (list.next >= list.resources.size()) return VI_ERROR_RSRC_NFOUND;
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", list.resources[list.next++].c_str());
        return VI_SUCCESS;
    });
}

}  // extern "C"
