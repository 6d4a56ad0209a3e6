// SPDX-License-Identifier: MIT
// The system's VISA library behind our own handles.  A session whose
// resource none of our transports serves (GPIB, ASRL, a USB device with no
// usbtmc node), or one the caller sends there on purpose, is opened through
// the VISA library installed on the machine, loaded at run time with
// dlopen: the path in ZEMRO_VISA_LIBRARY, else the usual names on the
// loader's path.  Its functions are looked up once per library; a missing
// one makes only the operations that need it fail with VI_ERROR_NSUP_OPER.
// Every vi* entry point of ours forwards to the library's function for such
// a session, so the formatted I/O, the buffers and the events are the
// library's own.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "visa.h"

namespace zemro::visa {

struct EventContext;

}  // namespace zemro::visa

namespace zemro::visa::system {

// Which implementation serves a session (ZEMRO_ATTR_IO_BACKEND's values).
enum class Backend : ViUInt16 { Automatic = 0,
                                Own = 1,
                                System = 2 };

// The choice when the caller made none: ZEMRO_VISA_BACKEND (own, system,
// auto), read at each open.
Backend defaultBackend();

// Whether an open with the request `asked` goes to the system library: a
// forced request, or Automatic for a resource ours refused as of another
// interface (`ownStatus` VI_ERROR_RSRC_NFOUND).
bool servesOpen(Backend asked, ViStatus ownStatus);

class Session;

// Opens `name` through the system library as our handle `handle`.  `forced`
// says whether the caller asked for the library (then a missing library is
// VI_ERROR_LIBRARY_NFOUND; otherwise VI_ERROR_RSRC_NFOUND, as before any
// library was tried).  `why` receives the library's description of a
// failure, or says that none was found.
ViStatus open(ViSession handle, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, bool forced,
              std::shared_ptr<Session> &out, std::string &why);

// The session of one of our handles, or null (at the cost of one atomic load
// while no such session is open).
std::shared_ptr<Session> find(ViObject vi);
// Takes the session out of the registry; null when it is not one of these.
std::shared_ptr<Session> take(ViObject vi);

// Our event contexts for events the library reported, made by the handle
// table of the vi* layer: the library's own context is closed at once.
using ContextMaker = ViEvent (*)(const EventContext &event);
using ContextDropper = void (*)(ViEvent event);
void setContextHooks(ContextMaker make, ContextDropper drop);

class Session {
public:
    struct Library;
    Session(ViSession handle, const Library &lib, ViSession remote, std::string resource);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    ViSession handle() const { return handle_; }
    const std::string &libraryPath() const;
    const std::string &resource() const { return resource_; }

    ViStatus close();
    ViStatus read(ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
    ViStatus write(ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
    ViStatus printf(ViConstString fmt, va_list *ap);
    ViStatus scanf(ViConstString fmt, va_list *ap);
    ViStatus queryf(ViConstString writeFmt, ViConstString readFmt, va_list *ap);
    ViStatus clear();
    ViStatus readStatusByte(ViPUInt16 stb);
    ViStatus setAttribute(ViAttr attr, ViAttrState value);
    ViStatus getAttribute(ViAttr attr, void *value);
    ViStatus setBuf(ViUInt16 mask, ViUInt32 size);
    ViStatus flush(ViUInt16 mask);
    ViStatus terminate(ViUInt16 degree, ViUInt32 jobId);
    ViStatus enableEvent(ViEventType type, ViUInt16 mechanism, ViEventFilter context);
    ViStatus disableEvent(ViEventType type, ViUInt16 mechanism);
    ViStatus discardEvents(ViEventType type, ViUInt16 mechanism);
    // The event's type and status; the library's context is closed here.
    ViStatus waitOnEvent(ViEventType type, ViUInt32 timeout, EventContext &event);
    ViStatus installHandler(ViEventType type, ViHndlr handler, ViAddr user);
    ViStatus uninstallHandler(ViEventType type, ViHndlr handler, ViAddr user);
    // The library's text for the status, VI_WARN_UNKNOWN_STATUS when it has
    // none (or no viStatusDesc).
    ViStatus statusDesc(ViStatus status, ViChar desc[]);
    // Locks where the library has them (viLock, viUnlock).
    ViStatus lock(ViAccessMode mode, ViUInt32 timeout, const ViChar *requestedKey, ViChar *accessKey);
    ViStatus unlock();

    // The extensions of visa_extensions.h, as far as a library of the
    // published operations allows: the rest of a reply a read left is read
    // and dropped; an abandoned reply's buffered bytes are discarded; a
    // settle has nothing to wait for.
    ViStatus finishReply();
    ViStatus abandonReply();

private:
    struct HandlerRecord;
    static ViStatus _VI_FUNCH trampoline(ViSession vi, ViEventType type, ViEvent event, ViAddr user);

    const ViSession handle_;
    const Library &lib_;
    const ViSession remote_;
    const std::string resource_;
    // Whether the last viRead stopped at its count inside a message.
    bool replyOpen_ = false;
    struct Handlers;
    std::unique_ptr<Handlers> handlers_;
};

}  // namespace zemro::visa::system
