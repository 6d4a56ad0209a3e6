// SPDX-License-Identifier: MIT
#include "hislip_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "instr_session.h"
#include "io_trace.h"
#include "tcp_transport.h"
#include "tls_stream.h"

namespace zemro::visa {
namespace {

using namespace hislip;

// The largest payload we take in one message; a header announcing more is a
// protocol violation.  Replies are streamed, so this bounds nothing we hold.
constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 30;
// Reads of at least this much go straight into the caller's memory.
constexpr std::size_t kBufferSize = 64 * 1024;
// The error texts kept of a message; the rest is skipped.
constexpr std::size_t kMaxText = 1024;
// A clear without a deadline of its own (called on the bare transport) gets
// the library's default I/O time-out.
constexpr ViUInt32 kClearTimeoutMs = kDefaultTimeoutMs;
constexpr std::uint16_t kVendorId = ('Z' << 8) | 'M';

const char *typeName(std::uint8_t type)
{
    static const char *const kNames[] = {
        "Initialize", "InitializeResponse", "FatalError", "Error", "AsyncLock", "AsyncLockResponse", "Data",
        "DataEnd", "DeviceClearComplete", "DeviceClearAcknowledge", "AsyncRemoteLocalControl",
        "AsyncRemoteLocalResponse", "Trigger", "Interrupted", "AsyncInterrupted", "AsyncMaximumMessageSize",
        "AsyncMaximumMessageSizeResponse", "AsyncInitialize", "AsyncInitializeResponse", "AsyncDeviceClear",
        "AsyncServiceRequest", "AsyncStatusQuery", "AsyncStatusResponse", "AsyncDeviceClearAcknowledge",
        "AsyncLockInfo", "AsyncLockInfoResponse", "GetDescriptors", "GetDescriptorsResponse", "StartTLS",
        "AsyncStartTLS", "AsyncStartTLSResponse", "EndTLS", "AsyncEndTLS", "AsyncEndTLSResponse"};
    return type < std::size(kNames) ? kNames[type] : "unknown";
}

// Waits for `events` on a channel (and, when `other` is given, for input on
// it too); returns the revents of the channel, or -2 when `other` has input
// first, 0 on time-out, -1 on error.  Input a TLS session holds already
// counts as input: poll() would not see it.
int waitFor(ChannelStream &channel, short events, ChannelStream *other, const Deadline &deadline)
{
    for (;;) {
        if ((events & POLLIN) != 0 && channel.hasBuffered()) return POLLIN;
        if (other != nullptr && other->hasBuffered()) return -2;
        pollfd p[2] = {{channel.fd(), channel.waitEvents(events), 0}, {other ? other->fd() : -1, POLLIN, 0}};
        int r = ::poll(p, other ? 2 : 1, deadline.pollTimeout());
        if (r > 0) {
            if (p[0].revents != 0) return p[0].revents;
            return -2;
        }
        if (r == 0) {
            if (deadline.expired()) return 0;
            continue;
        }
        if (errno != EINTR) return -1;
    }
}

class HislipTransport final : public Transport, public HislipControl {
public:
    explicit HislipTransport(ViSession session) : session_(session), in_(kBufferSize) {}
    ~HislipTransport() override { close(); }

    ViStatus open(const ResourceName &name, bool exclusive, const TlsSettings &tls, const Deadline &deadline)
    {
        tls_ = tls;
        ViStatus st = connectTcp(name.host, name.port, deadline, syncFd_, peer_);
        if (st < VI_SUCCESS) return st;
        sync_.attach(syncFd_);
        // The sub-address is the device name without the port.
        const std::string sub = name.device.substr(0, name.device.find(','));
        st = sendMessage(syncFd_, {kInitialize, 0, (std::uint32_t{kProtocolVersion} << 16) | kVendorId, sub.size()},
                         sub.data(), deadline);
        Header h;
        std::string text;
        if (st >= VI_SUCCESS) st = readSyncHeader(h, deadline, false);
        if (st < VI_SUCCESS) return openFailed(st);
        if (h.type != kInitializeResponse) {
            readSyncText(h.length, text, deadline);
            return refused(h, text);
        }
        if (readSyncText(h.length, text, deadline) < VI_SUCCESS) return openFailed(VI_ERROR_IO);
        const unsigned major = h.param >> 24;
        if (major < 1 || major > 2) {
            error_ = "the instrument answers with HiSLIP version " + std::to_string(major) + "." +
                     std::to_string((h.param >> 16) & 0xff) + ", which this library does not speak";
            return openFailed(VI_ERROR_RSRC_NFOUND);
        }
        sessionId_ = static_cast<std::uint16_t>(h.param & 0xffff);
        overlap_ = (h.control & kInitOverlap) != 0;
        // The secure-connection bits mean something only once 2.0 was agreed.
        const bool v2 = (h.param >> 16) >= 0x0200;
        const bool mustEncrypt = v2 && (h.control & (kInitEncryptionMandatory | kInitInitialEncryption)) != 0;
        version_ = static_cast<std::uint16_t>(h.param >> 16);

        std::string asyncPeer;
        st = connectTcp(name.host, name.port, deadline, asyncFd_, asyncPeer);
        if (st < VI_SUCCESS) return openFailed(st);
        async_.attach(asyncFd_);
        st = sendMessage(asyncFd_, {kAsyncInitialize, 0, sessionId_, 0}, nullptr, deadline);
        if (st >= VI_SUCCESS) st = readAsync(h, text, deadline);
        if (st < VI_SUCCESS) return openFailed(st);
        if (h.type != kAsyncInitializeResponse) return refused(h, text);
        const bool offered = v2 && (h.control & kAsyncInitSecure) != 0;

        // Encryption when the server offers it and the caller does not
        // refuse it; never a quiet fall back to plain text when the caller
        // asked for it or the server demands it.
        bool encrypt = offered && tls_.encrypt != TlsSettings::Encrypt::Off;
        if (mustEncrypt && !encrypt) {
            error_ = offered ? "the instrument requires an encrypted connection, and Encrypt=0 refuses one"
                             : "the instrument requires an encrypted connection but does not offer one";
            return openFailed(VI_ERROR_RSRC_NFOUND);
        }
        if (tls_.encrypt == TlsSettings::Encrypt::On && !offered) {
            char ver[16];
            std::snprintf(ver, sizeof ver, "%u.%u", version_ >> 8, version_ & 0xff);
            error_ = std::string("Encrypt=1 asks for an encrypted connection, and the instrument (HiSLIP ") + ver +
                     ") offers none";
            return openFailed(VI_ERROR_RSRC_NFOUND);
        }
        // Where the TLS start goes is read two ways: before anything else
        // (the default), or after the maximum message size (TlsAfterMaxSize).
        if (encrypt && !tls_.tlsAfterMaxSize) {
            st = startTls(name.host, deadline);
            if (st < VI_SUCCESS) return openFailed(st);
        }

        std::uint8_t size[8];
        encodeU64(kMaxPayload, size);
        st = sendMessage(asyncFd_, {kAsyncMaximumMessageSize, 0, 0, 8}, size, deadline);
        if (st >= VI_SUCCESS) st = readAsync(h, text, deadline);
        if (st < VI_SUCCESS) return openFailed(st);
        if (h.type != kAsyncMaximumMessageSizeResponse || text.size() != 8) return refused(h, text);
        // A server that takes less than a header's worth of payload cannot be talked to sensibly.
        serverMax_ = std::max<std::uint64_t>(decodeU64(reinterpret_cast<const std::uint8_t *>(text.data())), 256);
        if (encrypt && tls_.tlsAfterMaxSize) {
            st = startTls(name.host, deadline);
            if (st < VI_SUCCESS) return openFailed(st);
        }

        if (exclusive) {
            int ms = deadline.pollTimeout();
            st = sendMessage(asyncFd_, {kAsyncLock, 1, ms < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms), 0},
                             nullptr, deadline);
            if (st >= VI_SUCCESS) st = readAsync(h, text, deadline);
            if (st < VI_SUCCESS) return openFailed(st);
            if (h.type != kAsyncLockResponse) return refused(h, text);
            if (h.control != 1) {
                error_ = "the instrument's exclusive lock is held by another client";
                return openFailed(VI_ERROR_RSRC_LOCKED);
            }
        }
        return VI_SUCCESS;
    }

    // AsyncStartTLS, the handshake on the asynchronous channel, StartTLS and
    // the handshake on the synchronous one.  A handshake that fails leaves
    // the two ends out of step: the caller closes both.
    ViStatus startTls(const std::string &host, const Deadline &deadline)
    {
        tlsContext_ = std::make_unique<TlsClientContext>();
        std::string why;
        if (!tlsContext_->load(tls_, why)) {
            error_ = why;
            return VI_ERROR_RSRC_NFOUND;
        }
        std::uint8_t lastReceived[4];
        for (int i = 0; i < 4; ++i) lastReceived[i] = static_cast<std::uint8_t>(kNoMessageId >> (24 - 8 * i));
        Header h;
        std::string text;
        for (int attempt = 0;; ++attempt) {
            const std::uint32_t last = sentSinceClear_ == 0 ? kNoMessageId : lastSentId();
            ViStatus st = sendMessage(asyncFd_, {kAsyncStartTLS, static_cast<std::uint8_t>(rmtPending_ ? 1 : 0), last, 4},
                                      lastReceived, deadline);
            if (st >= VI_SUCCESS) st = readAsync(h, text, deadline);
            if (st < VI_SUCCESS) return st;
            if (h.type != kAsyncStartTLSResponse) {
                error_ = std::string("the instrument answered AsyncStartTLS with ") + typeName(h.type);
                return VI_ERROR_RSRC_NFOUND;
            }
            if (h.control == kTlsSuccess) break;
            // Busy: data of ours unread, which cannot be the case while
            // opening; a few tries and it is an error.
            if (h.control != kTlsBusy || attempt == 3 || deadline.expired()) {
                error_ = "the instrument refused to start TLS (AsyncStartTLSResponse " + std::to_string(h.control) + ")";
                return VI_ERROR_RSRC_NFOUND;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ViStatus st = async_.startClient(*tlsContext_, host, deadline, why);
        if (st >= VI_SUCCESS) {
            st = sendMessage(syncFd_, {kStartTLS, 0, 0, 0}, nullptr, deadline);
            if (st >= VI_SUCCESS) st = sync_.startClient(*tlsContext_, host, deadline, why);
            else why = error_;
        }
        if (st < VI_SUCCESS) {
            broken_ = true;
            error_ = "TLS: " + why;
            return st == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
        }
        if (trace::enabled()) {
            const TlsInfo i = sync_.info();
            const std::string note = "secure connection: " + i.version + " " + i.cipher + ", peer " + i.peerSubject;
            trace::record(session_, "hislip", '-', nullptr, 0, VI_SUCCESS, note.c_str());
        }
        return VI_SUCCESS;
    }

    ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline, std::size_t &sent) override
    {
        sent = 0;
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        error_.clear();
        if (count == 0) return VI_SUCCESS;
        // Service requests, and the end of the asynchronous channel, are
        // taken before a new message goes out, so that a session whose
        // control channel is gone fails at once rather than at a clear.
        if (inputWaits(async_)) {
            ViStatus st = asyncUnasked(deadline);
            if (st < VI_SUCCESS) return st;
        }
        // A full formatted-output buffer is a piece of a message, not its
        // end.  A message left open is ended before the next read.
        const bool ends = !continuing_;
        while (sent < count) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - sent, serverMax_));
            const bool last = sent + n == count;
            ViStatus st = sendData(last && ends ? kDataEnd : kData, data + sent, n, deadline);
            if (st < VI_SUCCESS) return st;
            sent += n;
        }
        openMessage_ = !ends;
        return VI_SUCCESS;
    }

    ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end) override
    {
        got = 0;
        end = false;
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        error_.clear();
        if (openMessage_) {
            ViStatus st = sendData(kDataEnd, nullptr, 0, deadline);
            if (st < VI_SUCCESS) return st;
            openMessage_ = false;
        }
        if (count == 0) return VI_SUCCESS;
        ViStatus st = remaining_ == 0 ? awaitData(deadline, end) : VI_SUCCESS;
        if (st == VI_ERROR_TMO && remaining_ == 0) st = lockedOut(st);
        if (st < VI_SUCCESS || end) return st;
        st = takeData(buf, static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining_)), deadline, got);
        if (st < VI_SUCCESS) return st;
        remaining_ -= got;
        if (remaining_ == 0 && endsMessage_) {
            end = true;
            rmtPending_ = true;
        }
        return VI_SUCCESS;
    }

    void continueMessage(bool on) override { continuing_ = on; }
    bool framesMessages() const override { return true; }

    ViStatus clear(std::size_t &discarded) override
    {
        return clearWithin(discarded, Deadline::after(kClearTimeoutMs));
    }

    ViStatus clearWithin(std::size_t &discarded, const Deadline &deadline) override
    {
        discarded = 0;
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        error_.clear();
        std::lock_guard lock(asyncMutex_);
        ViStatus st = sendMessage(asyncFd_, {kAsyncDeviceClear, 0, 0, 0}, nullptr, deadline);
        if (st < VI_SUCCESS) return st;
        // Replies in progress may fill the synchronous channel while the
        // instrument acknowledges: they are taken apart and dropped meanwhile.
        Header h;
        std::string text;
        for (;;) {
            int ev = waitFor(async_, POLLIN, &sync_, deadline);
            if (ev == 0) return timedOut("the instrument did not acknowledge the device clear");
            if (ev == -1) return VI_ERROR_IO;
            if (ev == -2) {
                st = dropSync(discarded, false, deadline);
                if (st < VI_SUCCESS) return st;
                continue;
            }
            st = readAsync(h, text, deadline);
            if (st < VI_SUCCESS) return st;
            if (h.type == kAsyncDeviceClearAcknowledge) break;
        }
        st = sendMessage(syncFd_, {kDeviceClearComplete, h.control, 0, 0}, nullptr, deadline);
        if (st >= VI_SUCCESS) st = dropSync(discarded, true, deadline);
        if (st == VI_ERROR_TMO) return timedOut("the instrument did not finish the device clear");
        if (st < VI_SUCCESS) return st;
        nextId_ = kFirstMessageId;
        sentSinceClear_ = 0;
        openMessage_ = rmtPending_ = false;
        error_.clear();
        return VI_SUCCESS;
    }

    ViStatus readStatusByte(ViUInt16 &stb, const Deadline &deadline) override { return statusByte(deadline, stb); }

    // AsyncStatusQuery names the last message sent, and the server answers
    // it once that message has run: after the answer, an AsyncDeviceClear
    // can no longer make the server drop it.
    ViStatus settle(const Deadline &deadline) override
    {
        if (sentSinceClear_ == 0) return VI_SUCCESS;
        ViUInt16 stb = 0;
        return statusByte(deadline, stb);
    }

    ViStatus statusByte(const Deadline &deadline, ViUInt16 &stb) override
    {
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        std::lock_guard lock(asyncMutex_);
        error_.clear();
        // The response carries nothing to match it with: one that comes late
        // for an earlier query that timed out must not answer this one.
        // What is waiting now is taken (a late answer dropped, a fault seen).
        for (int round = 0; round < 64; ++round) {
            if (!inputWaits(async_)) break;
            ViStatus st = asyncUnasked(deadline);
            if (st < VI_SUCCESS) return st;
        }
        ViStatus st = sendMessage(asyncFd_, {kAsyncStatusQuery, static_cast<std::uint8_t>(rmtPending_ ? 1 : 0), lastSentId(), 0},
                                  nullptr, deadline);
        rmtPending_ = false;
        Header h;
        std::string text;
        for (int round = 0; st >= VI_SUCCESS && round < 64; ++round) {
            st = readAsync(h, text, deadline);
            if (st < VI_SUCCESS) break;
            if (h.type == kAsyncStatusResponse) {
                stb = h.control;
                return VI_SUCCESS;
            }
        }
        return st < VI_SUCCESS ? st : VI_ERROR_IO;
    }

    // AsyncServiceRequest comes unasked on the asynchronous channel.  While
    // no call of the session is under way, a thread of ours takes it; during
    // a call the call itself does (readAsync), and holds the channel
    // (asyncMutex_) across each exchange so that the thread never takes an
    // answer the call waits for.
    ViStatus enableServiceRequests(ServiceRequestSink sink, const Deadline &) override
    {
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        if (monitor_.joinable()) return VI_SUCCESS;
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return VI_ERROR_SYSTEM_ERROR;
        {
            std::lock_guard lock(asyncMutex_);
            sink_ = std::move(sink);
        }
        monitor_ = std::thread([this] { watchAsync(); });
        return VI_SUCCESS;
    }

    // AsyncLock: the exclusive lock with no name, the shared one with its
    // name as the payload; the instrument waits up to `timeoutMs` for it, so
    // our wait for its answer is longer than that.
    ViStatus lockInstrument(bool exclusive, const std::string &key, ViUInt32 timeoutMs) override
    {
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        std::lock_guard lock(asyncMutex_);
        error_.clear();
        const Deadline deadline =
            timeoutMs >= VI_TMO_INFINITE - kLockGraceMs ? Deadline::infinite() : Deadline::after(timeoutMs + kLockGraceMs);
        const std::string payload = exclusive ? std::string() : key;
        ViStatus st = sendMessage(asyncFd_, {kAsyncLock, 1, timeoutMs, payload.size()}, payload.data(), deadline);
        Header h;
        if (st >= VI_SUCCESS) st = awaitAsync(kAsyncLockResponse, h, deadline);
        if (st < VI_SUCCESS) return st;
        switch (h.control) {
        case 1:
            if (exclusive) exclusiveHeld_ = true;
            return VI_SUCCESS;
        case 0:
            error_ = exclusive ? "another client holds a lock on the instrument"
                               : "another client holds the instrument's exclusive lock or its shared lock under another name";
            return VI_ERROR_RSRC_LOCKED;
        default:
            error_ = "the instrument refused the lock request (AsyncLockResponse " + std::to_string(h.control) + ")";
            return VI_ERROR_IO;
        }
    }

    // The release names the last message sent, and the instrument lets go
    // once that has run.
    ViStatus unlockInstrument(bool exclusive, const Deadline &deadline) override
    {
        if (exclusive) exclusiveHeld_ = false;
        if (broken_ || closed_) return VI_ERROR_CONN_LOST;
        std::lock_guard lock(asyncMutex_);
        error_.clear();
        ViStatus st = sendMessage(asyncFd_, {kAsyncLock, 0, lastSentId(), 0}, nullptr, deadline);
        Header h;
        if (st >= VI_SUCCESS) st = awaitAsync(kAsyncLockResponse, h, deadline);
        if (st < VI_SUCCESS) return st;
        if (h.control == 1 || h.control == 2) return VI_SUCCESS;
        error_ = "the instrument says this client held no lock";
        return VI_ERROR_SESN_NLOCKED;
    }

    bool instrumentKeepsLocks() const override { return true; }

    std::string lastError() const override { return error_; }
    std::string failureText() const override { return error_; }
    std::uint16_t sessionId() const override { return sessionId_; }
    std::uint64_t serverMaximumMessageSize() const override { return serverMax_; }
    TlsInfo security() const override { return sync_.info(); }

    void abort() override
    {
        if (closed_.load()) return;
        if (syncFd_ >= 0) ::shutdown(syncFd_, SHUT_RDWR);
        if (asyncFd_ >= 0) ::shutdown(asyncFd_, SHUT_RDWR);
    }

    void close() override
    {
        if (closed_.exchange(true)) return;
        if (monitor_.joinable()) {
            const char byte = 'x';
            [[maybe_unused]] const ssize_t w = ::write(wake_[1], &byte, 1);
            monitor_.join();
            ::close(wake_[0]);
            ::close(wake_[1]);
        }
        sync_.closeNotify();
        async_.closeNotify();
        if (syncFd_ >= 0) ::close(syncFd_);
        if (asyncFd_ >= 0) ::close(asyncFd_);
    }

    ViStatus setOption(ViAttr, bool) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus getOption(ViAttr, bool &) const override { return VI_ERROR_NSUP_ATTR; }
    const char *peerAddress() const override { return peer_.c_str(); }

private:
    // How much longer than the lock time-out we wait for AsyncLockResponse.
    static constexpr ViUInt32 kLockGraceMs = 2000;
    // How long a look at the instrument's locks may take after a time-out.
    static constexpr ViUInt32 kLockInfoMs = 500;

    std::uint32_t lastSentId() const { return nextId_ - 2; }

    // The asynchronous message of `type` (the answer to a request just
    // sent); service requests are told and others passed over meanwhile.
    ViStatus awaitAsync(std::uint8_t type, Header &h, const Deadline &deadline)
    {
        std::string text;
        for (int round = 0; round < 64; ++round) {
            ViStatus st = readAsync(h, text, deadline);
            if (st < VI_SUCCESS) return st;
            if (h.type == type) return VI_SUCCESS;
        }
        return VI_ERROR_IO;
    }

    // A read that timed out while another client holds the exclusive lock:
    // the instrument holds our commands back until it is released, so the
    // caller learns that, not a bare time-out.  AsyncLockInfo says whether
    // such a lock is held; when it is ours, or the look fails, the time-out
    // stays.
    ViStatus lockedOut(ViStatus timedOut)
    {
        if (broken_ || closed_) return timedOut;
        std::lock_guard lock(asyncMutex_);
        const Deadline deadline = Deadline::after(kLockInfoMs);
        Header h;
        if (sendMessage(asyncFd_, {kAsyncLockInfo, 0, 0, 0}, nullptr, deadline) < VI_SUCCESS ||
            awaitAsync(kAsyncLockInfoResponse, h, deadline) < VI_SUCCESS)
            return timedOut;
        if (h.control != 1 || exclusiveHeld_) return timedOut;
        error_ = "another client holds the instrument's exclusive lock; the instrument runs this client's commands "
                 "once it is released";
        return VI_ERROR_RSRC_LOCKED;
    }

    void notifyServiceRequest()
    {
        if (sink_) sink_();
    }

    // Sleeps up to `ms`; false when the transport closes meanwhile.
    bool nap(int ms)
    {
        pollfd p{wake_[0], POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

    // The thread that takes service requests between calls.  What it cannot
    // take (an error, a fatal error, the channel's end) is left for the
    // session's next call, which reports it as it always did.
    void watchAsync()
    {
        for (;;) {
            pollfd p[2] = {{wake_[0], POLLIN, 0}, {asyncFd_, POLLIN, 0}};
            const int r = async_.hasBuffered() ? 1 : ::poll(p, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || p[0].revents != 0) return;
            std::unique_lock lock(asyncMutex_);
            if (!inputWaits(async_)) continue;  // a call took it meanwhile
            std::uint8_t head[kHeaderSize];
            const ssize_t n = async_.recvSome(head, kHeaderSize, true);
            if (n == 0) return;  // the channel has ended: the next call finds out
            Header h;
            const bool whole = n == static_cast<ssize_t>(kHeaderSize) && decodeHeader(head, h) && h.length == 0;
            if (whole && (h.type == kAsyncServiceRequest || h.type == kAsyncStatusResponse)) {
                // A late status answer is dropped, as the next serial poll would.
                [[maybe_unused]] const ssize_t k = async_.recvSome(head, kHeaderSize);
                if (trace::enabled()) traceMessage('<', h, VI_SUCCESS);
                if (h.type == kAsyncServiceRequest) notifyServiceRequest();
                continue;
            }
            lock.unlock();
            if (!nap(n > 0 && n < static_cast<ssize_t>(kHeaderSize) ? 1 : 5)) return;
        }
    }

    // Synchronized mode: a reply carries the id of the message it answers,
    // this one or an earlier one whose reply was abandoned (the session
    // drops those itself, as on a socket).  Anything else is out of step.
    bool answersUs(std::uint32_t id) const
    {
        const std::uint32_t back = lastSentId() - id;
        return back % 2 == 0 && back / 2 < sentSinceClear_;
    }

    // Reads messages from the synchronous channel until one brings data of
    // the reply: on VI_SUCCESS remaining_ counts its bytes, or `end` says an
    // empty DataEnd ended the reply.
    ViStatus awaitData(const Deadline &deadline, bool &end)
    {
        while (remaining_ == 0) {
            Header h;
            ViStatus st = readSyncHeader(h, deadline, true);
            if (st < VI_SUCCESS) return st;
            if (h.type == kData || h.type == kDataEnd) {
                if (h.length > kMaxPayload)
                    return violation(kFatalBadHeader, "a reply announces " + std::to_string(h.length) +
                                                          " bytes, beyond the negotiated maximum of " +
                                                          std::to_string(kMaxPayload));
                if (!answersUs(h.param)) {
                    std::string skipped;
                    st = readSyncText(h.length, skipped, deadline);
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "a reply with message id 0x%08X answers no message sent (the last was 0x%08X)",
                                  static_cast<unsigned>(h.param), static_cast<unsigned>(lastSentId()));
                    error_ = text;
                    if (trace::enabled()) trace::record(session_, "hislip", '-', nullptr, 0, VI_ERROR_IO, text);
                    return st < VI_SUCCESS ? st : VI_ERROR_IO;
                }
                remaining_ = h.length;
                endsMessage_ = h.type == kDataEnd;
                if (remaining_ == 0 && endsMessage_) {
                    // An empty DataEnd still ends the reply its Data began.
                    rmtPending_ = true;
                    end = true;
                    return VI_SUCCESS;
                }
                continue;
            }
            std::string text;
            st = readSyncText(h.length, text, deadline);
            if (h.type == kFatalError) return fatalFromPeer(h, text);
            if (st < VI_SUCCESS) return st;
            if (h.type == kError) {
                error_ = "the instrument reports HiSLIP error " + std::to_string(h.control) + ": " + text;
                if (trace::enabled()) trace::record(session_, "hislip", '-', nullptr, 0, VI_ERROR_IO, error_.c_str());
                return VI_ERROR_IO;
            }
            if (!knownType(h.type)) {
                error_ = "the instrument sent a message of unknown type " + std::to_string(h.type);
                sendMessage(syncFd_, {kError, kErrorUnknownType, 0, error_.size()}, error_.data(), deadline);
                return VI_ERROR_IO;
            }
            // Anything else on this channel (Interrupted, a late clear
            // acknowledgement) carries nothing for the reader.
        }
        return VI_SUCCESS;
    }

    // Up to `want` bytes of the data message being read, from the read
    // buffer, or straight into the caller's memory when that is large.
    ViStatus takeData(ViByte *buf, std::size_t want, const Deadline &deadline, std::size_t &got)
    {
        if (inPos_ < inLen_) {
            got = std::min(want, inLen_ - inPos_);
            std::memcpy(buf, in_.data() + inPos_, got);
            inPos_ += got;
        } else if (want >= kBufferSize) {
            ViStatus st = recvSome(buf, want, deadline, got);
            if (st < VI_SUCCESS) return st;
        } else {
            ViStatus st = fill(deadline, true);
            if (st < VI_SUCCESS) return st;
            got = std::min(want, inLen_ - inPos_);
            std::memcpy(buf, in_.data() + inPos_, got);
            inPos_ += got;
        }
        return VI_SUCCESS;
    }

    ViStatus sendData(std::uint8_t type, const ViByte *data, std::size_t n, const Deadline &deadline)
    {
        const Header h{type, static_cast<std::uint8_t>(rmtPending_ ? 1 : 0), nextId_, n};
        ViStatus st = sendMessage(syncFd_, h, data, deadline);
        if (st < VI_SUCCESS) return st;
        rmtPending_ = false;
        // Every Data and DataEnd takes an id of its own, not only the end of
        // a message: the server answers with the id of the DataEnd it ran.
        nextId_ += 2;
        if (sentSinceClear_ < 0x40000000u) ++sentSinceClear_;
        return VI_SUCCESS;
    }

    // One message, header and payload in as few sends as the kernel allows.
    ViStatus sendMessage(int fd, const Header &h, const void *payload, const Deadline &deadline)
    {
        std::uint8_t head[kHeaderSize];
        encodeHeader(h, head);
        iovec iov[2] = {{head, kHeaderSize}, {const_cast<void *>(payload), static_cast<std::size_t>(h.length)}};
        int parts = h.length > 0 ? 2 : 1;
        std::size_t total = kHeaderSize + static_cast<std::size_t>(h.length), done = 0;
        ViStatus st = VI_SUCCESS;
        while (done < total) {
            ssize_t n = streamOf(fd).sendSome(iov, parts);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                std::size_t k = static_cast<std::size_t>(n);
                while (k > 0 && parts > 0) {
                    std::size_t take = std::min(k, iov[0].iov_len);
                    iov[0].iov_base = static_cast<std::uint8_t *>(iov[0].iov_base) + take;
                    iov[0].iov_len -= take;
                    k -= take;
                    if (iov[0].iov_len == 0 && parts == 2) {
                        iov[0] = iov[1];
                        parts = 1;
                    } else if (iov[0].iov_len == 0) {
                        parts = 0;
                    }
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int ev = waitFor(streamOf(fd), POLLOUT, nullptr, deadline);
                if (ev == 0) {
                    st = VI_ERROR_TMO;
                    break;
                }
                if (ev > 0 && (ev & (POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
            }
            st = lost(fd);
            break;
        }
        if (st == VI_ERROR_TMO && done > 0) {
            // Half a frame went out: the channel can never be in step again.
            broken_ = true;
            error_ = "a message was cut short by the time-out; the session must be reopened";
        }
        if (trace::enabled()) traceMessage('>', h, st);
        return st;
    }

    void traceMessage(char dir, const Header &h, ViStatus st)
    {
        char note[96];
        const bool id = h.type == kData || h.type == kDataEnd || h.type == kTrigger;
        std::snprintf(note, sizeof note, "%s %s=0x%08X control=%u len=%llu", typeName(h.type), id ? "id" : "param",
                      static_cast<unsigned>(h.param), static_cast<unsigned>(h.control),
                      static_cast<unsigned long long>(h.length));
        trace::record(session_, "hislip", dir, nullptr, static_cast<std::size_t>(h.length), st, note);
    }

    ViStatus lost(int fd)
    {
        broken_ = true;
        const std::string tls = streamOf(fd).tlsError();
        if (!tls.empty())
            error_ = std::string("TLS on the ") + (fd == asyncFd_ ? "asynchronous" : "synchronous") +
                     " channel failed: " + tls;
        else if (error_.empty() || fd == asyncFd_)
            error_ = fd == asyncFd_ ? "the instrument closed the asynchronous channel"
                                    : "the instrument closed the synchronous channel";
        return VI_ERROR_CONN_LOST;
    }

    ChannelStream &streamOf(int fd) { return fd == asyncFd_ ? async_ : sync_; }

    // Input waits on the channel now, in the socket or inside its TLS session.
    static bool inputWaits(ChannelStream &channel)
    {
        if (channel.hasBuffered()) return true;
        pollfd p{channel.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    ViStatus timedOut(const char *what)
    {
        error_ = what;
        return VI_ERROR_TMO;
    }

    // ---- the synchronous channel: buffered -----------------------------------------------

    // Reads what has arrived (at least one byte) into the buffer.  With
    // `watchAsync` an asynchronous channel that closes ends the wait.
    ViStatus fill(const Deadline &deadline, bool watchAsync)
    {
        makeRoom();
        std::size_t got = 0;
        // With nothing at all waiting, the next message is most likely a
        // reply still on its way: waiting first saves a recv that would
        // only say so.
        const bool waitFirst = inLen_ == 0 && remaining_ == 0;
        ViStatus st = recvSome(in_.data() + inLen_, in_.size() - inLen_, deadline, got, watchAsync, waitFirst);
        inLen_ += got;
        return st;
    }

    // Only ever called with less than a header waiting, which then moves to
    // the front: there is always room behind it.
    void makeRoom()
    {
        if (inPos_ == inLen_) inPos_ = inLen_ = 0;
        if (inPos_ > 0 && inLen_ - inPos_ < kHeaderSize) {
            std::memmove(in_.data(), in_.data() + inPos_, inLen_ - inPos_);
            inLen_ -= inPos_;
            inPos_ = 0;
        }
    }

    ViStatus recvSome(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got,
                      bool watchAsync = true, bool waitFirst = false)
    {
        got = 0;
        for (;;) {
            if (!waitFirst) {
                ssize_t n = sync_.recvSome(buf, count);
                if (n > 0) {
                    got = static_cast<std::size_t>(n);
                    return VI_SUCCESS;
                }
                if (n == 0) return lost(syncFd_);
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return lost(syncFd_);
            }
            waitFirst = false;
            int ev = waitFor(sync_, POLLIN, watchAsync ? &async_ : nullptr, deadline);
            if (ev == 0) return VI_ERROR_TMO;
            if (ev == -1) return VI_ERROR_IO;
            if (ev == -2) {
                ViStatus st = asyncUnasked(deadline);
                if (st < VI_SUCCESS) return st;
            }
        }
    }

    // A message on the asynchronous channel nobody asked for: a service
    // request, or the channel's end.
    ViStatus asyncUnasked(const Deadline &deadline)
    {
        std::lock_guard lock(asyncMutex_);
        // The service-request thread may have taken it meanwhile.
        if (monitor_.joinable() && !inputWaits(async_)) return VI_SUCCESS;
        Header h;
        std::string text;
        return readAsync(h, text, deadline, false);
    }

    ViStatus readSyncHeader(Header &h, const Deadline &deadline, bool watchAsync)
    {
        while (inLen_ - inPos_ < kHeaderSize) {
            ViStatus st = fill(deadline, watchAsync);
            if (st < VI_SUCCESS) return st;
        }
        if (!decodeHeader(in_.data() + inPos_, h))
            return violation(kFatalBadHeader, "the instrument sent a header without the HiSLIP prologue");
        inPos_ += kHeaderSize;
        if (trace::enabled()) traceMessage('<', h, VI_SUCCESS);
        return VI_SUCCESS;
    }

    // The payload of a message as text (kept up to kMaxText bytes).
    ViStatus readSyncText(std::uint64_t length, std::string &text, const Deadline &deadline)
    {
        text.clear();
        if (length > kMaxPayload) return violation(kFatalBadHeader, "a message announces a payload beyond the maximum");
        while (length > 0) {
            if (inPos_ == inLen_) {
                ViStatus st = fill(deadline, false);
                if (st < VI_SUCCESS) return st;
            }
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, inLen_ - inPos_));
            if (text.size() < kMaxText)
                text.append(reinterpret_cast<const char *>(in_.data() + inPos_), std::min(n, kMaxText - text.size()));
            inPos_ += n;
            length -= n;
        }
        return VI_SUCCESS;
    }

    // Drops synchronous input: what has arrived by now, or (untilAck) up to
    // and including DeviceClearAcknowledge.
    ViStatus dropSync(std::size_t &discarded, bool untilAck, const Deadline &deadline)
    {
        for (;;) {
            while (inPos_ < inLen_) {
                if (remaining_ > 0) {
                    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, inLen_ - inPos_));
                    inPos_ += n;
                    remaining_ -= n;
                    discarded += n;
                    continue;
                }
                if (inLen_ - inPos_ < kHeaderSize) break;
                Header h;
                if (!decodeHeader(in_.data() + inPos_, h))
                    return violation(kFatalBadHeader, "the instrument sent a header without the HiSLIP prologue");
                inPos_ += kHeaderSize;
                if (trace::enabled()) traceMessage('<', h, VI_SUCCESS);
                if (h.length > kMaxPayload)
                    return violation(kFatalBadHeader, "a message announces a payload beyond the maximum");
                remaining_ = h.length;
                if (h.type == kFatalError) {
                    std::string text;
                    remaining_ = 0;
                    readSyncText(h.length, text, deadline);
                    return fatalFromPeer(h, text);
                }
                if (untilAck && h.type == kDeviceClearAcknowledge) {
                    remaining_ = 0;
                    inPos_ = inLen_ = 0;  // nothing may follow it that belongs to the past
                    return VI_SUCCESS;
                }
            }
            if (!untilAck) {
                // Only what is there now; no wait.
                makeRoom();
                ssize_t n = sync_.recvSome(in_.data() + inLen_, in_.size() - inLen_);
                if (n == 0) return lost(syncFd_);
                if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? VI_SUCCESS : lost(syncFd_);
                inLen_ += static_cast<std::size_t>(n);
                continue;
            }
            ViStatus st = fill(deadline, false);
            if (st < VI_SUCCESS) return st;
        }
    }

    // ---- the asynchronous channel: one message at a time, unbuffered ---------------------

    ViStatus recvExact(void *buf, std::size_t count, const Deadline &deadline)
    {
        auto *p = static_cast<std::uint8_t *>(buf);
        std::size_t got = 0;
        while (got < count) {
            ssize_t n = async_.recvSome(p + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) return lost(asyncFd_);
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return lost(asyncFd_);
            int ev = waitFor(async_, POLLIN, nullptr, deadline);
            if (ev == 0) return VI_ERROR_TMO;
            if (ev < 0) return VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }

    // The next asynchronous message; FatalError and Error become statuses.
    // The next asynchronous message but service requests, which are told
    // and passed over (with `skipRequests` false one is the message read).
    ViStatus readAsync(Header &h, std::string &text, const Deadline &deadline, bool skipRequests = true)
    {
        for (;;) {
            ViStatus st = readAsyncMessage(h, text, deadline);
            if (st < VI_SUCCESS || h.type != kAsyncServiceRequest) return st;
            notifyServiceRequest();
            if (!skipRequests) return st;
        }
    }

    ViStatus readAsyncMessage(Header &h, std::string &text, const Deadline &deadline)
    {
        std::uint8_t head[kHeaderSize];
        ViStatus st = recvExact(head, kHeaderSize, deadline);
        if (st < VI_SUCCESS) return st;
        if (!decodeHeader(head, h))
            return violation(kFatalBadHeader, "the instrument sent a header without the HiSLIP prologue");
        if (trace::enabled()) traceMessage('<', h, VI_SUCCESS);
        if (h.length > kMaxText)
            return violation(kFatalBadHeader, "an asynchronous message announces " + std::to_string(h.length) + " bytes");
        text.assign(static_cast<std::size_t>(h.length), '\0');
        if (h.length > 0) {
            st = recvExact(text.data(), text.size(), deadline);
            if (st < VI_SUCCESS) return st;
        }
        if (h.type == kFatalError) return fatalFromPeer(h, text);
        if (h.type == kError) {
            error_ = "the instrument reports HiSLIP error " + std::to_string(h.control) + ": " + text;
            return VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }

    // ---- faults ---------------------------------------------------------------------------

    ViStatus fatalFromPeer(const Header &h, const std::string &text)
    {
        broken_ = true;
        error_ = "the instrument ended the session with HiSLIP fatal error " + std::to_string(h.control) + ": " + text;
        if (trace::enabled()) trace::record(session_, "hislip", '-', nullptr, 0, VI_ERROR_CONN_LOST, error_.c_str());
        return VI_ERROR_CONN_LOST;
    }

    // We break off: the peer is told why, and the session is done.
    ViStatus violation(std::uint8_t code, const std::string &text)
    {
        if (!broken_) {
            broken_ = true;
            error_ = text;
            std::uint8_t head[kHeaderSize];
            encodeHeader({kFatalError, code, 0, text.size()}, head);
            iovec iov[2] = {{head, kHeaderSize}, {const_cast<char *>(text.data()), text.size()}};
            [[maybe_unused]] ssize_t n = sync_.sendSome(iov, 2);
            if (trace::enabled()) trace::record(session_, "hislip", '>', nullptr, 0, VI_ERROR_IO, text.c_str());
        }
        return VI_ERROR_IO;
    }

    ViStatus refused(const Header &h, const std::string &text)
    {
        if (h.type == kFatalError || h.type == kError)
            error_ = "the instrument refused the session (HiSLIP " + std::string(typeName(h.type)) + " " +
                     std::to_string(h.control) + "): " + text;
        else
            error_ = std::string("the instrument answered the opening with ") + typeName(h.type);
        return openFailed(VI_ERROR_RSRC_NFOUND);
    }

    ViStatus openFailed(ViStatus st)
    {
        if (trace::enabled() && !error_.empty()) trace::record(session_, "hislip", '-', nullptr, 0, st, error_.c_str());
        return st;
    }

    const ViSession session_;
    std::string peer_;
    int syncFd_ = -1, asyncFd_ = -1;
    // The bytes of each channel, plain or under TLS.
    ChannelStream sync_, async_;
    TlsSettings tls_;
    std::unique_ptr<TlsClientContext> tlsContext_;
    std::vector<ViByte> in_;
    std::size_t inPos_ = 0, inLen_ = 0;
    std::uint64_t remaining_ = 0;  // payload bytes of the current Data/DataEnd still to come
    bool endsMessage_ = false;     // the current payload is a DataEnd's
    std::uint16_t sessionId_ = 0;
    bool overlap_ = false;
    std::uint16_t version_ = 0;  // the one agreed
    std::uint64_t serverMax_ = 256;
    std::uint32_t nextId_ = kFirstMessageId;
    std::uint32_t sentSinceClear_ = 0;
    bool openMessage_ = false;  // Data went out without its DataEnd
    bool continuing_ = false;   // the writes are pieces of one message
    bool rmtPending_ = false;   // a whole reply was delivered since the last message went out
    bool broken_ = false;
    bool exclusiveHeld_ = false;  // this client holds the instrument's exclusive lock
    std::string error_;
    std::atomic<bool> closed_{false};
    // Service requests (enableServiceRequests): the sink, the thread that
    // takes them between calls, and the channel's lock, recursive since a
    // serial poll first takes what is waiting through asyncUnasked.
    std::recursive_mutex asyncMutex_;
    ServiceRequestSink sink_;
    std::thread monitor_;
    int wake_[2] = {-1, -1};
};

}  // namespace

ViStatus openHislipTransport(const ResourceName &name, ViSession session, bool exclusive, const Deadline &deadline,
                             std::unique_ptr<Transport> &out, HislipControl **control, std::string *why,
                             const TlsSettings *tls)
{
    auto t = std::make_unique<HislipTransport>(session);
    ViStatus st = t->open(name, exclusive, tls ? *tls : TlsSettings::fromEnvironment(), deadline);
    if (st < VI_SUCCESS) {
        if (why) *why = t->lastError();
        return st;
    }
    if (control) *control = t.get();
    out = std::move(t);
    return VI_SUCCESS;
}

}  // namespace zemro::visa
