// SPDX-License-Identifier: MIT
// A stand-in for a vendor's VISA library, for the tests and benchmarks of
// the system backend: a shared object of ours that exports the VISA
// operations by the names and C signatures of our own visa.h.  Behind them
// is this project's own I/O layer, built once more into this object under
// other names (inner_names.h), so that a TCPIP resource reaches the
// emulator exactly as a session of ours would, only through dlopen.
//
// ZEMRO_FAKE_VISA_SCRIPT=FILE makes every resource (GPIB0::18::INSTR, ...)
// opened while FILE exists an instrument that answers from it instead (the
// file is read at each open), one step a line:
//   > BYTES    the next message the program must write (escapes \n \r \t \\ \xNN)
//   < BYTES    a response message, queued once the message before it came
//   stb N      the status byte that serial polls answer from then on
//   srq        a service request, told once the message before it came
//   # ...      a comment
// A message that is not the next one expected fails with VI_ERROR_IO.
// ZEMRO_FAKE_VISA_LOG=FILE appends the name of every operation called, one
// a line, so that tests can see what reached the library.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inner_names.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa.h"
#include "inner_names_undo.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace zemro::visa;

std::string unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == 'x' && i + 2 < text.size() + 1) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

struct Step {
    enum Kind { Expect,
                Reply,
                Stb,
                Srq } kind;
    std::string bytes;
    ViUInt16 stb = 0;
};

std::vector<Step> loadScript(const char *path)
{
    std::vector<Step> steps;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("> ", 0) == 0) steps.push_back({Step::Expect, unescape(line.substr(2))});
        else if (line.rfind("< ", 0) == 0) steps.push_back({Step::Reply, unescape(line.substr(2))});
        else if (line.rfind("stb ", 0) == 0)
            steps.push_back({Step::Stb, {}, static_cast<ViUInt16>(std::strtoul(line.c_str() + 4, nullptr, 0))});
        else if (line == "srq") steps.push_back({Step::Srq, {}});
    }
    return steps;
}

// One scripted instrument per session, each from the script's start.
class ScriptedTransport : public Transport {
public:
    explicit ScriptedTransport(std::vector<Step> steps) : steps_(std::move(steps)) { runUntilExpect(); }

    ViStatus write(const ViByte *data, std::size_t count, const Deadline &, std::size_t &sent) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent = count;
        written_.append(reinterpret_cast<const char *>(data), count);
        if (more_) return VI_SUCCESS;
        const std::string message = std::move(written_);
        written_.clear();
        if (next_ >= steps_.size() || steps_[next_].kind != Step::Expect || steps_[next_].bytes != message)
            return VI_ERROR_IO;
        ++next_;
        runUntilExpect();
        return VI_SUCCESS;
    }
    ViStatus read(ViByte *buf, std::size_t count, const Deadline &, std::size_t &got, bool &end) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        got = 0;
        end = false;
        if (replies_.empty()) return VI_ERROR_TMO;
        std::string &front = replies_.front();
        got = std::min(count, front.size());
        std::memcpy(buf, front.data(), got);
        front.erase(0, got);
        if (front.empty()) {
            end = true;
            replies_.pop_front();
        }
        return VI_SUCCESS;
    }
    bool framesMessages() const override { return true; }
    void continueMessage(bool on) override { more_ = on; }
    ViStatus clear(std::size_t &discarded) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        discarded = 0;
        for (const auto &r : replies_) discarded += r.size();
        replies_.clear();
        return VI_SUCCESS;
    }
    ViStatus readStatusByte(ViUInt16 &stb, const Deadline &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stb = stb_;
        return VI_SUCCESS;
    }
    ViStatus enableServiceRequests(ServiceRequestSink sink, const Deadline &) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = std::move(sink);
        return VI_SUCCESS;
    }
    void abort() override {}
    void close() override {}
    ViStatus setOption(ViAttr, bool) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus getOption(ViAttr, bool &) const override { return VI_ERROR_NSUP_ATTR; }
    const char *peerAddress() const override { return "script"; }

private:
    void runUntilExpect()
    {
        while (next_ < steps_.size() && steps_[next_].kind != Step::Expect) {
            const Step &s = steps_[next_++];
            if (s.kind == Step::Reply) replies_.push_back(s.bytes);
            else if (s.kind == Step::Stb) stb_ = s.stb;
            else if (s.kind == Step::Srq && sink_) sink_();
        }
    }

    std::mutex mutex_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::deque<std::string> replies_;
    std::string written_;
    bool more_ = false;
    ViUInt16 stb_ = 0;
    ServiceRequestSink sink_;
};

// The script in force for the next open: ZEMRO_FAKE_VISA_SCRIPT names a
// file, which is read at each open; while no such file exists, sessions go
// to the instruments their names say.
std::vector<Step> currentScript(bool &scripted)
{
    const char *path = std::getenv("ZEMRO_FAKE_VISA_SCRIPT");
    std::ifstream probe(path != nullptr ? path : "");
    scripted = path != nullptr && *path != '\0' && probe.good();
    return scripted ? loadScript(path) : std::vector<Step>{};
}

void note(const char *op)
{
    static FILE *log = [] {
        const char *path = std::getenv("ZEMRO_FAKE_VISA_LOG");
        return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    if (log == nullptr) return;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(log, "%s\n", op);
    std::fflush(log);
}

}  // namespace

FAKE_EXPORT ViStatus viOpenDefaultRM(ViPSession vi)
{
    note("viOpenDefaultRM");
    return zemroFake_viOpenDefaultRM(vi);
}

FAKE_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    note("viOpen");
    bool scripted = false;
    std::vector<Step> script = currentScript(scripted);
    if (!scripted) return zemroFake_viOpen(sesn, name, mode, timeout, vi);
    // A scripted instrument takes any name; the inner layer wants one it can
    // parse before its in-process transport takes over.  Opens are made one
    // at a time here, so the factory serves this one alone.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    setTransportFactory([&script](const ResourceName &, std::unique_ptr<Transport> &out) -> ViStatus {
        out = std::make_unique<ScriptedTransport>(std::move(script));
        return VI_SUCCESS;
    });
    const ViStatus st = zemroFake_viOpen(sesn, name != nullptr ? "TCPIP::127.0.0.1::1::SOCKET" : nullptr, mode, timeout, vi);
    setTransportFactory({});
    return st;
}

FAKE_EXPORT ViStatus viClose(ViObject vi)
{
    note("viClose");
    return zemroFake_viClose(vi);
}

FAKE_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attr, ViAttrState value)
{
    note("viSetAttribute");
    return zemroFake_viSetAttribute(vi, attr, value);
}

FAKE_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attr, void *value)
{
    note("viGetAttribute");
    return zemroFake_viGetAttribute(vi, attr, value);
}

FAKE_EXPORT ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    note("viStatusDesc");
    const ViStatus st = zemroFake_viStatusDesc(vi, status, desc);
    // Marked, so that a test can tell the library's words from ours.
    if (st >= VI_SUCCESS && st != VI_WARN_UNKNOWN_STATUS) {
        const std::string text = std::string("[fake VISA] ") + desc;
        std::snprintf(desc, 256, "%s", text.c_str());
    }
    return st;
}

FAKE_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    note("viRead");
    return zemroFake_viRead(vi, buf, cnt, retCnt);
}

FAKE_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    note("viWrite");
    return zemroFake_viWrite(vi, buf, cnt, retCnt);
}

FAKE_EXPORT ViStatus viClear(ViSession vi)
{
    note("viClear");
    return zemroFake_viClear(vi);
}

FAKE_EXPORT ViStatus viReadSTB(ViSession vi, ViPUInt16 status)
{
    note("viReadSTB");
    return zemroFake_viReadSTB(vi, status);
}

FAKE_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                            ViKeyId accessKey)
{
    note("viLock");
    return zemroFake_viLock(vi, lockType, timeout, requestedKey, accessKey);
}

FAKE_EXPORT ViStatus viUnlock(ViSession vi)
{
    note("viUnlock");
    return zemroFake_viUnlock(vi);
}

FAKE_EXPORT ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    note("viSetBuf");
    return zemroFake_viSetBuf(vi, mask, size);
}

FAKE_EXPORT ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    note("viFlush");
    return zemroFake_viFlush(vi, mask);
}

FAKE_EXPORT ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViUInt32 jobId)
{
    note("viTerminate");
    return zemroFake_viTerminate(vi, degree, jobId);
}

FAKE_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString fmt, ViVAList params)
{
    note("viVPrintf");
    return zemroFake_viVPrintf(vi, fmt, params);
}

FAKE_EXPORT ViStatus viPrintf(ViSession vi, ViConstString fmt, ...)
{
    note("viPrintf");
    va_list ap;
    va_start(ap, fmt);
    const ViStatus st = zemroFake_viVPrintf(vi, fmt, ap);
    va_end(ap);
    return st;
}

FAKE_EXPORT ViStatus viVScanf(ViSession vi, ViConstString fmt, ViVAList params)
{
    note("viVScanf");
    return zemroFake_viVScanf(vi, fmt, params);
}

FAKE_EXPORT ViStatus viScanf(ViSession vi, ViConstString fmt, ...)
{
    note("viScanf");
    va_list ap;
    va_start(ap, fmt);
    const ViStatus st = zemroFake_viVScanf(vi, fmt, ap);
    va_end(ap);
    return st;
}

FAKE_EXPORT ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params)
{
    note("viVQueryf");
    return zemroFake_viVQueryf(vi, writeFmt, readFmt, params);
}

FAKE_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...)
{
    note("viQueryf");
    va_list ap;
    va_start(ap, readFmt);
    const ViStatus st = zemroFake_viVQueryf(vi, writeFmt, readFmt, ap);
    va_end(ap);
    return st;
}

FAKE_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism, ViEventFilter context)
{
    note("viEnableEvent");
    return zemroFake_viEnableEvent(vi, type, mechanism, context);
}

FAKE_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism)
{
    note("viDisableEvent");
    return zemroFake_viDisableEvent(vi, type, mechanism);
}

FAKE_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType type, ViUInt16 mechanism)
{
    note("viDiscardEvents");
    return zemroFake_viDiscardEvents(vi, type, mechanism);
}

FAKE_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType type, ViUInt32 timeout, ViPEventType outType,
                                   ViPEvent outContext)
{
    note("viWaitOnEvent");
    return zemroFake_viWaitOnEvent(vi, type, timeout, outType, outContext);
}

FAKE_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType type, ViHndlr handler, ViAddr user)
{
    note("viInstallHandler");
    return zemroFake_viInstallHandler(vi, type, handler, user);
}

FAKE_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType type, ViHndlr handler, ViAddr user)
{
    note("viUninstallHandler");
    return zemroFake_viUninstallHandler(vi, type, handler, user);
}
