// SPDX-License-Identifier: MIT
#include "system_backend.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "session_events.h"
#include "visa_extensions.h"

namespace zemro::visa::system {

// The library's functions, each looked up once; null when it has none.
// Their types are those of our own declarations, which follow the
// published C signatures.
struct Session::Library {
    // The name as passed to dlopen, such as "libvisa.so", not a resolved path; it opens the error
    // texts and is what ZEMRO_ATTR_IO_BACKEND_LIBRARY reports.
    std::string path;
    void *dl = nullptr;
    // loadLibrary refuses a library that lacks openDefaultRM, open or close, so these three are
    // called unchecked. The other pointers may be null and need a test before each call.
    decltype(&::viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&::viOpen) open = nullptr;
    decltype(&::viClose) close = nullptr;
    decltype(&::viSetAttribute) setAttribute = nullptr;
    decltype(&::viGetAttribute) getAttribute = nullptr;
    decltype(&::viStatusDesc) statusDesc = nullptr;
    decltype(&::viRead) read = nullptr;
    decltype(&::viWrite) write = nullptr;
    decltype(&::viClear) clear = nullptr;
    decltype(&::viReadSTB) readSTB = nullptr;
    decltype(&::viSetBuf) setBuf = nullptr;
    decltype(&::viFlush) flush = nullptr;
    decltype(&::viTerminate) terminate = nullptr;
    decltype(&::viVPrintf) vprintf = nullptr;
    decltype(&::viVScanf) vscanf = nullptr;
    decltype(&::viVQueryf) vqueryf = nullptr;
    decltype(&::viEnableEvent) enableEvent = nullptr;
    decltype(&::viDisableEvent) disableEvent = nullptr;
    decltype(&::viDiscardEvents) discardEvents = nullptr;
    decltype(&::viWaitOnEvent) waitOnEvent = nullptr;
    decltype(&::viInstallHandler) installHandler = nullptr;
    decltype(&::viUninstallHandler) uninstallHandler = nullptr;
    ViStatus(_VI_FUNC *lock)(ViSession, ViAccessMode, ViUInt32, const ViChar *, ViChar *) = nullptr;
    ViStatus(_VI_FUNC *unlock)(ViSession) = nullptr;

    // The library's own resource manager, opened at its first session and
    // kept: closing it would close every session of the library's at once.
    std::mutex rmMutex;
    // Guarded by rmMutex while it is being opened; VI_NULL means not open yet, and a failed
    // attempt puts it back so that the next session tries again.
    ViSession rm = VI_NULL;
};

namespace {

// F is deduced from the member that receives the pointer, so the cast takes its type from there;
// nothing checks that the library's function really has that signature. A missing symbol leaves f
// null.
template <typename F>
void bind(void *dl, const char *name, F &f)
{
    f = reinterpret_cast<F>(::dlsym(dl, name));
}

std::unique_ptr<Session::Library> bindAll(void *dl, std::string path)
{
    auto lib = std::make_unique<Session::Library>();
    lib->path = std::move(path);
    lib->dl = dl;
    bind(dl, "viOpenDefaultRM", lib->openDefaultRM);
    bind(dl, "viOpen", lib->open);
    bind(dl, "viClose", lib->close);
    bind(dl, "viSetAttribute", lib->setAttribute);
    bind(dl, "viGetAttribute", lib->getAttribute);
    bind(dl, "viStatusDesc", lib->statusDesc);
    bind(dl, "viRead", lib->read);
    bind(dl, "viWrite", lib->write);
    bind(dl, "viClear", lib->clear);
    bind(dl, "viReadSTB", lib->readSTB);
    bind(dl, "viSetBuf", lib->setBuf);
    bind(dl, "viFlush", lib->flush);
    bind(dl, "viTerminate", lib->terminate);
    bind(dl, "viVPrintf", lib->vprintf);
    bind(dl, "viVScanf", lib->vscanf);
    bind(dl, "viVQueryf", lib->vqueryf);
    bind(dl, "viEnableEvent", lib->enableEvent);
    bind(dl, "viDisableEvent", lib->disableEvent);
    bind(dl, "viDiscardEvents", lib->discardEvents);
    bind(dl, "viWaitOnEvent", lib->waitOnEvent);
    bind(dl, "viInstallHandler", lib->installHandler);
    bind(dl, "viUninstallHandler", lib->uninstallHandler);
    bind(dl, "viLock", lib->lock);
    bind(dl, "viUnlock", lib->unlock);
    return lib;
}

// The names a VISA library goes by on Linux, tried in turn on the loader's
// path when ZEMRO_VISA_LIBRARY names none.
constexpr const char *kUsualNames[] = {"libvisa.so", "libvisa.so.0", "libvisa.so.7"};

// Returns the first usable library, or null with the reasons gathered in `why`. The environment is
// read on each call, so a changed ZEMRO_VISA_LIBRARY applies to sessions opened later, while open
// ones keep the library they have.
Session::Library *loadLibrary(std::string &why)
{
#ifdef ZEMRO_VISA_WITHOUT_SYSTEM_BACKEND
    // Built into a stand-in library itself: it must never load another.
    why = "this build has no system VISA backend";
    return nullptr;
#else
    static std::mutex mutex;
    // Sessions keep a reference to their Library, so entries must never be erased; the unique_ptr
    // keeps each one's address fixed as the map grows.
    static auto *loaded = new std::map<std::string, std::unique_ptr<Session::Library>>;  // never unloaded
    std::vector<std::string> names;
    const char *env = std::getenv("ZEMRO_VISA_LIBRARY");
    // A name from the environment replaces the usual ones: if it fails to load, they are not
    // tried. An empty value counts as unset.
    if (env != nullptr && *env != '\0') names.emplace_back(env);
    else names.assign(std::begin(kUsualNames), std::end(kUsualNames));
    // Held across dlopen and the insertion, so two threads opening their first sessions do not
    // both bind the same library.
    std::lock_guard<std::mutex> lock(mutex);
    std::string errors;
    for (const std::string &name : names) {
        if (auto it = loaded->find(name); it != loaded->end()) return it->second.get();
        // RTLD_NOW makes unresolved symbols fail here instead of at some later call. RTLD_LOCAL
        // keeps the library's vi* functions out of the global scope, where they would share their
        // names with ours.
        void *dl = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl == nullptr) {
            // dlerror also clears the message, so it is called once and its result kept; the name
            // stands in when there is none.
            const char *e = ::dlerror();
            if (!errors.empty()) errors += "; ";
            errors += e != nullptr ? e : name;
            continue;
        }
        auto lib = bindAll(dl, name);
        if (lib->openDefaultRM == nullptr || lib->open == nullptr || lib->close == nullptr) {
            // Not a VISA library at all: nothing could be opened through it.
            if (!errors.empty()) errors += "; ";
            errors += name + " has no viOpenDefaultRM, viOpen or viClose";
            continue;
        }
        Session::Library *raw = lib.get();
        loaded->emplace(name, std::move(lib));
        return raw;
    }
    why = "no system VISA library could be loaded (" + errors + ")";
    return nullptr;
#endif
}

// Guards gSessions, which maps our handles, not the library's, to sessions. gCount repeats the
// map's size so that find and take can return without the mutex while no system session exists.
std::mutex gMutex;
std::unordered_map<ViObject, std::shared_ptr<Session>> gSessions;
std::atomic<int> gCount{0};

// Set through setContextHooks and read by the trampoline, which copes with either being null.
std::atomic<ContextMaker> gMake{nullptr};
std::atomic<ContextDropper> gDrop{nullptr};

bool equalsIgnoreCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the end of the shorter string, so this is true only if both ended: "own"
    // against "owner" compares the terminator with 'e' and fails.
    return *a == *b;
}

}  // namespace

// An unset or unrecognised ZEMRO_VISA_BACKEND means Automatic; letter case does not matter.
Backend defaultBackend()
{
#ifdef ZEMRO_VISA_WITHOUT_SYSTEM_BACKEND
    return Backend::Own;
#endif
    const char *env = std::getenv("ZEMRO_VISA_BACKEND");
    if (env == nullptr) return Backend::Automatic;
    if (equalsIgnoreCase(env, "system")) return Backend::System;
    if (equalsIgnoreCase(env, "own")) return Backend::Own;
    return Backend::Automatic;
}

// Automatic turns to the system library only when our own open found no such resource. Any other
// result stands, for example VI_ERROR_RSRC_LOCKED, where the resource was found but is in use.
bool servesOpen(Backend asked, ViStatus ownStatus)
{
#ifdef ZEMRO_VISA_WITHOUT_SYSTEM_BACKEND
    return false;
#endif
    if (asked == Backend::System) return true;
    return asked == Backend::Automatic && ownStatus == VI_ERROR_RSRC_NFOUND;
}

void setContextHooks(ContextMaker make, ContextDropper drop)
{
    gMake.store(make);
    gDrop.store(drop);
}

// Opens `name` through the system library and registers the result under `handle`, our own number
// for it; the library's number stays inside the Session. `out` is set only on success, `why` only
// on failure.
ViStatus open(ViSession handle, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, bool forced,
              std::shared_ptr<Session> &out, std::string &why)
{
    Session::Library *lib = loadLibrary(why);
    // Unless the system backend was asked for outright, a missing library is reported as a
    // resource not found, the same status that led servesOpen to try it.
    if (lib == nullptr) return forced ? VI_ERROR_LIBRARY_NFOUND : VI_ERROR_RSRC_NFOUND;
    ViStatus st = VI_SUCCESS;
    {
        // Serialises the first opening of the resource manager. The mutex is released before
        // viOpen, so a slow connection does not hold up other opens.
        std::lock_guard<std::mutex> lock(lib->rmMutex);
        if (lib->rm == VI_NULL) st = lib->openDefaultRM(&lib->rm);
        if (st < VI_SUCCESS) {
            lib->rm = VI_NULL;
            why = lib->path + ": viOpenDefaultRM failed";
            return st;
        }
    }
    ViSession remote = VI_NULL;
    st = lib->open(lib->rm, name, mode, timeout, &remote);
    if (st < VI_SUCCESS) {
        // VISA descriptions take up to 256 bytes. The resource manager is asked because no session
        // exists that could describe its own failure.
        ViChar text[256] = "";
        if (lib->statusDesc != nullptr && lib->statusDesc(lib->rm, st, text) >= VI_SUCCESS)
            why = lib->path + ": " + text;
        else why = lib->path;
        return st;
    }
    auto session = std::make_shared<Session>(handle, *lib, remote, name);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gSessions[handle] = session;
        gCount.store(static_cast<int>(gSessions.size()));
    }
    out = std::move(session);
    // May be a positive completion code of the library's, which is passed on unchanged.
    return st;
}

// The returned shared_ptr keeps the session object alive during a call even if another thread
// takes it out of the table meanwhile.
std::shared_ptr<Session> find(ViObject vi)
{
    if (gCount.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gSessions.find(vi);
    return it == gSessions.end() ? nullptr : it->second;
}

// Removes the session from the table without closing it; that is left to the caller. Lookup and
// removal happen under one lock, so of two threads closing the same handle only one gets the
// session.
std::shared_ptr<Session> take(ViObject vi)
{
    if (gCount.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gSessions.find(vi);
    if (it == gSessions.end()) return nullptr;
    auto s = std::move(it->second);
    gSessions.erase(it);
    gCount.store(static_cast<int>(gSessions.size()));
    return s;
}

// A handler of the caller's, installed with the library through the
// trampoline, which hands it our session and a context of ours.
struct Session::HandlerRecord {
    // A plain pointer suffices, as the session owns its records through handlers_.
    Session *session;
    ViHndlr handler;
    ViAddr user;
};

struct Session::Handlers {
    // Guards records, and is held during the library's install and uninstall calls too.
    std::mutex mutex;
    std::vector<std::unique_ptr<HandlerRecord>> records;  // freed with the session, after the library's close
};

Session::Session(ViSession handle, const Library &lib, ViSession remote, std::string resource)
    : handle_(handle), lib_(lib), remote_(remote), resource_(std::move(resource)), handlers_(std::make_unique<Handlers>())
{
}

// Defined here because unique_ptr needs the complete Handlers type to delete it. It frees the
// records but does not close the library's session: close() has to come first, or the library
// could still call the trampoline with a freed record.
Session::~Session() = default;

const std::string &Session::libraryPath() const { return lib_.path; }

// Returns from the enclosing method, so it fits only methods that return ViStatus. `fn` names the
// Library pointer, not the Session method of the same name.
#define ZEMRO_NEED(fn) \
    if (lib_.fn == nullptr) return VI_ERROR_NSUP_OPER

ViStatus Session::close()
{
    return lib_.close(remote_);
}

// Tracks in replyOpen_ whether part of a reply may still be waiting. A 100-byte reply read 40
// bytes at a time gives VI_SUCCESS_MAX_CNT twice, leaving the flag set, and the last 20 bytes end
// with another status, which clears it. An error clears it as well.
ViStatus Session::read(ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    ZEMRO_NEED(read);
    const ViStatus st = lib_.read(remote_, buf, cnt, retCnt);
    replyOpen_ = st == VI_SUCCESS_MAX_CNT;
    return st;
}

ViStatus Session::write(ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    ZEMRO_NEED(write);
    // Cleared before the call, so it stays cleared even if the write fails.
    replyOpen_ = false;
    return lib_.write(remote_, buf, cnt, retCnt);
}

ViStatus Session::printf(ViConstString fmt, va_list *ap)
{
    ZEMRO_NEED(vprintf);
    replyOpen_ = false;
    // The library consumes the caller's argument list; after the call its position is
    // indeterminate, and the caller can only end it with va_end.
    return lib_.vprintf(remote_, fmt, *ap);
}

ViStatus Session::scanf(ViConstString fmt, va_list *ap)
{
    ZEMRO_NEED(vscanf);
    replyOpen_ = false;  // a formatted read flushes on access, to the message's end
    return lib_.vscanf(remote_, fmt, *ap);
}

ViStatus Session::queryf(ViConstString writeFmt, ViConstString readFmt, va_list *ap)
{
    ZEMRO_NEED(vqueryf);
    replyOpen_ = false;
    // One argument list serves both formats: the values to write come first, then the places to
    // store what is read.
    return lib_.vqueryf(remote_, writeFmt, readFmt, *ap);
}

ViStatus Session::clear()
{
    ZEMRO_NEED(clear);
    replyOpen_ = false;
    return lib_.clear(remote_);
}

// Leaves replyOpen_ alone: the status byte is polled apart from the message data, so an unfinished
// reply is still unfinished afterwards.
ViStatus Session::readStatusByte(ViPUInt16 stb)
{
    ZEMRO_NEED(readSTB);
    return lib_.readSTB(remote_, stb);
}

ViStatus Session::setAttribute(ViAttr attr, ViAttrState value)
{
    if (attr == ZEMRO_ATTR_IO_BACKEND) return VI_ERROR_ATTR_READONLY;
    ZEMRO_NEED(setAttribute);
    return lib_.setAttribute(remote_, attr, value);
}

// Our two own attributes are answered before the check for viGetAttribute, so they work even with
// a library that lacks it. For the rest, `value` must point to the type that belongs to the
// attribute.
ViStatus Session::getAttribute(ViAttr attr, void *value)
{
    if (attr == ZEMRO_ATTR_IO_BACKEND) {
        if (value == nullptr) return VI_ERROR_USER_BUF;
        *static_cast<ViUInt16 *>(value) = static_cast<ViUInt16>(Backend::System);
        return VI_SUCCESS;
    }
    if (attr == ZEMRO_ATTR_IO_BACKEND_LIBRARY) {
        if (value == nullptr) return VI_ERROR_USER_BUF;
        // The caller's buffer must hold 256 bytes; a longer name is cut to 255 characters and the
        // terminator.
        std::snprintf(static_cast<char *>(value), 256, "%s", lib_.path.c_str());
        return VI_SUCCESS;
    }
    ZEMRO_NEED(getAttribute);
    return lib_.getAttribute(remote_, attr, value);
}

ViStatus Session::setBuf(ViUInt16 mask, ViUInt32 size)
{
    ZEMRO_NEED(setBuf);
    return lib_.setBuf(remote_, mask, size);
}

ViStatus Session::flush(ViUInt16 mask)
{
    ZEMRO_NEED(flush);
    // Only the masks that touch the read side end a pending reply; flushing the write buffer alone
    // leaves it open.
    if (mask & (VI_READ_BUF | VI_READ_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) replyOpen_ = false;
    return lib_.flush(remote_, mask);
}

ViStatus Session::terminate(ViUInt16 degree, ViUInt32 jobId)
{
    ZEMRO_NEED(terminate);
    return lib_.terminate(remote_, degree, jobId);
}

ViStatus Session::enableEvent(ViEventType type, ViUInt16 mechanism, ViEventFilter context)
{
    ZEMRO_NEED(enableEvent);
    return lib_.enableEvent(remote_, type, mechanism, context);
}

ViStatus Session::disableEvent(ViEventType type, ViUInt16 mechanism)
{
    ZEMRO_NEED(disableEvent);
    return lib_.disableEvent(remote_, type, mechanism);
}

ViStatus Session::discardEvents(ViEventType type, ViUInt16 mechanism)
{
    ZEMRO_NEED(discardEvents);
    return lib_.discardEvents(remote_, type, mechanism);
}

// Copies what is needed out of the library's event context and closes that context here, so the
// caller never sees a handle of the library's. On failure `event` is left as it was.
ViStatus Session::waitOnEvent(ViEventType type, ViUInt32 timeout, EventContext &event)
{
    ZEMRO_NEED(waitOnEvent);
    ViEventType got = 0;
    ViEvent context = VI_NULL;
    const ViStatus st = lib_.waitOnEvent(remote_, type, timeout, &got, &context);
    if (st < VI_SUCCESS) return st;
    event.type = got;
    // Stays in place if the library returns no context or cannot report the attribute.
    event.status = VI_SUCCESS;
    if (context != VI_NULL) {
        if (lib_.getAttribute != nullptr) lib_.getAttribute(context, VI_ATTR_STATUS, &event.status);
        lib_.close(context);
    }
    return st;
}

// Called by the library in place of the caller's handler, with the record's address as `user`. It
// replaces the library's session, event and user value with ours before passing the call on. The
// library's event is only read, not closed.
ViStatus _VI_FUNCH Session::trampoline(ViSession, ViEventType type, ViEvent event, ViAddr user)
{
    auto *record = static_cast<HandlerRecord *>(user);
    EventContext ours;
    ours.type = type;
    if (record->session->lib_.getAttribute != nullptr)
        record->session->lib_.getAttribute(event, VI_ATTR_STATUS, &ours.status);
    const ContextMaker make = gMake.load();
    const ContextDropper drop = gDrop.load();
    // Without a maker the handler still runs, but with VI_NULL as its context.
    const ViEvent context = make != nullptr ? make(ours) : VI_NULL;
    const ViStatus st = record->handler(record->session->handle_, type, context, record->user);
    // The context lives only as long as the handler's call; a handler that keeps the handle for
    // later holds a dropped one.
    if (drop != nullptr && context != VI_NULL) drop(context);
    return st;
}

ViStatus Session::installHandler(ViEventType type, ViHndlr handler, ViAddr user)
{
    ZEMRO_NEED(installHandler);
    if (handler == nullptr) return VI_ERROR_INV_HNDLR_REF;
    std::lock_guard<std::mutex> lock(handlers_->mutex);
    auto record = std::make_unique<HandlerRecord>(HandlerRecord{this, handler, user});
    // The record's address goes to the library, so it must not move: the unique_ptr keeps it fixed
    // while the vector grows. If the library refuses, the record is freed on return.
    const ViStatus st = lib_.installHandler(remote_, type, &Session::trampoline, record.get());
    if (st >= VI_SUCCESS) handlers_->records.push_back(std::move(record));
    return st;
}

// The library knows an installation by the trampoline and the record's address, so the caller's
// handler and user value are first looked up among the records; a pair never installed gives
// VI_ERROR_INV_HNDLR_REF.
ViStatus Session::uninstallHandler(ViEventType type, ViHndlr handler, ViAddr user)
{
    ZEMRO_NEED(uninstallHandler);
    std::lock_guard<std::mutex> lock(handlers_->mutex);
    for (const auto &record : handlers_->records) {
        if (record->handler != handler || record->user != user) continue;
        // The record stays until close: the library may be running it.
        return lib_.uninstallHandler(remote_, type, &Session::trampoline, record.get());
    }
    return VI_ERROR_INV_HNDLR_REF;
}

// Without viStatusDesc, `desc` is left unwritten, so the caller has to supply a text itself on
// VI_WARN_UNKNOWN_STATUS.
ViStatus Session::statusDesc(ViStatus status, ViChar desc[])
{
    if (lib_.statusDesc == nullptr) return VI_WARN_UNKNOWN_STATUS;
    return lib_.statusDesc(remote_, status, desc);
}

// Arbitration is left to the library; ResourceLocks plays no part here.
ViStatus Session::lock(ViAccessMode mode, ViUInt32 timeout, const ViChar *requestedKey, ViChar *accessKey)
{
    ZEMRO_NEED(lock);
    return lib_.lock(remote_, mode, timeout, requestedKey, accessKey);
}

ViStatus Session::unlock()
{
    ZEMRO_NEED(unlock);
    return lib_.unlock(remote_);
}

// Reads and throws away the rest of a reply that an earlier read left unfinished. With nothing
// pending it returns at once without touching the library.
ViStatus Session::finishReply()
{
    if (!replyOpen_) return VI_SUCCESS;
    ZEMRO_NEED(read);
    // Bounded by the reply itself: each read waits at most the session's
    // time-out, and a message ends at END or, on a byte stream, at the
    // termination character, which is switched on for these reads.
    ViBoolean termchar = VI_TRUE;
    // True only if the termination character was off and has now been switched on, so the caller's
    // setting is put back only when it was changed. termchar starts as VI_TRUE, so a failed query
    // changes nothing.
    const bool restore = lib_.getAttribute != nullptr && lib_.setAttribute != nullptr &&
                         lib_.getAttribute(remote_, VI_ATTR_TERMCHAR_EN, &termchar) >= VI_SUCCESS && !termchar &&
                         lib_.setAttribute(remote_, VI_ATTR_TERMCHAR_EN, VI_TRUE) >= VI_SUCCESS;
    ViByte scratch[4096];
    ViStatus st = VI_SUCCESS_MAX_CNT;
    // Starts as VI_SUCCESS_MAX_CNT to enter the loop. With 10000 bytes left the reads bring 4096,
    // 4096 and 1808; the last falls short of the buffer and ends it, as does an error.
    while (st == VI_SUCCESS_MAX_CNT) {
        ViUInt32 got = 0;
        st = lib_.read(remote_, scratch, sizeof scratch, &got);
    }
    // Cleared after a failed read too, so the next call does not wait for the same reply again.
    replyOpen_ = false;
    if (restore) lib_.setAttribute(remote_, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    // Other success codes, such as VI_SUCCESS_TERM_CHAR, become plain VI_SUCCESS.
    return st < VI_SUCCESS ? st : VI_SUCCESS;
}

// Unlike finishReply, discards buffered input instead of reading to the end of the message. A
// library without viFlush is no error here: only the flag is cleared.
ViStatus Session::abandonReply()
{
    replyOpen_ = false;
    if (lib_.flush == nullptr) return VI_SUCCESS;
    return lib_.flush(remote_, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
}

#undef ZEMRO_NEED

}  // namespace zemro::visa::system
