// SPDX-License-Identifier: MIT
#include "hislip_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

// The message header codec is the client's, so both sides frame alike.
#include "hislip_protocol.h"
#include "listen_socket.h"
#include "tls_channel.h"

namespace zemro::sim {
namespace {

namespace hs = zemro::visa::hislip;

constexpr std::uint16_t kVendorId = ('Z' << 8) | 'K';
constexpr std::size_t kMaxText = 4096;  // error texts and the like, past which a message is refused

bool isV6(const std::string &address) { return address.find(':') != std::string::npos; }

// Plain, or through the connection's TLS session once it has one.
bool sendAll(int fd, iovec *iov, int count) { return channelSend(fd, iov, count); }

bool sendMessage(int fd, const hs::Header &h, std::string_view payload = {})
{
    std::uint8_t head[hs::kHeaderSize];
    hs::encodeHeader(h, head);
    iovec iov[2] = {{head, hs::kHeaderSize}, {const_cast<char *>(payload.data()), payload.size()}};
    return sendAll(fd, iov, payload.empty() ? 1 : 2);
}

bool recvExact(int fd, void *buf, std::size_t count)
{
    auto *p = static_cast<char *>(buf);
    while (count > 0) {
        ssize_t n = channelRecv(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool recvHeader(int fd, hs::Header &h, bool &badPrologue)
{
    std::uint8_t head[hs::kHeaderSize];
    badPrologue = false;
    if (!recvExact(fd, head, sizeof head)) return false;
    badPrologue = !hs::decodeHeader(head, h);
    return !badPrologue;
}

// The synchronous channel's input, buffered: a small message (header and
// payload) is one recv, not two.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd), buf_(64 * 1024) {}

    // False when the peer is gone, or (bad) the prologue is not "HS".
    bool header(hs::Header &h, bool &bad)
    {
        bad = false;
        while (len_ - pos_ < hs::kHeaderSize) {
            if (pos_ > 0) {
                std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
                len_ -= pos_;
                pos_ = 0;
            }
            if (!fill()) return false;
        }
        bad = !hs::decodeHeader(reinterpret_cast<const std::uint8_t *>(buf_.data() + pos_), h);
        pos_ += hs::kHeaderSize;
        return !bad;
    }

    bool payload(char *out, std::size_t count)
    {
        const std::size_t have = std::min(count, len_ - pos_);
        if (have > 0) std::memcpy(out, buf_.data() + pos_, have);  // an empty payload may have no memory
        pos_ += have;
        if (pos_ == len_) pos_ = len_ = 0;
        return recvExact(fd_, out + have, count - have);
    }

    // What was read beyond the last message: the first bytes of a TLS
    // handshake that follows StartTLS, which the TLS session must get.
    std::string_view takeBuffered()
    {
        const std::string_view rest(buf_.data() + pos_, len_ - pos_);
        pos_ = len_ = 0;
        return rest;
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t n = channelRecv(fd_, buf_.data() + len_, buf_.size() - len_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            len_ += static_cast<std::size_t>(n);
            return true;
        }
    }

    int fd_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
};

void fatal(int fd, std::uint8_t code, std::string_view text)
{
    sendMessage(fd, {hs::kFatalError, code, 0, text.size()}, text);
    ::shutdown(fd, SHUT_RDWR);
}

enum class Fault { None,
                   Fatal,
                   Error,
                   WrongId,
                   StaleId,
                   UnknownType,
                   Oversize };

struct Session {
    std::uint16_t id = 0;
    InstrumentLock::Owner owner = 0;  // its name for the instrument's lock
    std::uint16_t version = 0;        // agreed in Initialize
    // HiSLIP 2.0's secure connection: TLS runs on the channel.
    std::atomic<bool> asyncSecure{false}, syncSecure{false};
    std::mutex fdMutex;                                             // the descriptors below, while another thread shuts one down
    std::mutex sendMutex;                                           // replies, unsolicited bytes and acknowledgements never interleave
    std::mutex asyncSendMutex;                                      // the same on the asynchronous channel: answers and service requests
    bool asyncReady = false;                                        // AsyncInitializeResponse went out (under fdMutex)
    int syncFd = -1;                                                // of the synchronous thread's worker; -1 once it is done
    int asyncFd = -1;                                               // of the asynchronous thread's worker; -1 once it is done
    std::atomic<std::uint32_t> messageId{hs::kFirstMessageId - 2};  // of the last message received
    std::atomic<std::uint64_t> clientMax{~std::uint64_t{0}};

    // For the status byte: the id of the last message run to its end, and
    // whether a reply went out that the client has not said it read whole
    // (the RMT-delivered bit): "message available".
    std::mutex stateMutex;
    std::condition_variable processed;
    std::uint32_t processedId = hs::kFirstMessageId - 2;
    bool replyUnread = false;
    bool ended = false;  // the synchronous channel is done
    // Between AsyncDeviceClear and DeviceClearComplete the messages of the
    // synchronous channel not yet run are dropped, as the protocol lets a
    // server do: a command the client sent just before its clear is lost
    // unless the client made sure it had run.
    std::atomic<bool> clearing{false};

    void delivered(bool rmt)
    {
        if (!rmt) return;
        std::lock_guard lock(stateMutex);
        replyUnread = false;
    }
    void ran(std::uint32_t id)
    {
        {
            std::lock_guard lock(stateMutex);
            processedId = id;
        }
        processed.notify_all();
    }
};

// A connection's thread.  The descriptor is closed here, under the mutex,
// once the thread is done with it, so that stop() can shut down any of them
// (also one that never said which channel it is) without hitting a number
// that was closed and reused.
struct Worker {
    std::thread thread;
    std::mutex mutex;
    int fd = -1;
    std::atomic<bool> finished{false};

    void shutdown()
    {
        std::lock_guard lock(mutex);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
};

}  // namespace

// On the asynchronous channel answers and service requests come from
// different threads.
bool sendAsync(Session &s, int fd, const hs::Header &h, std::string_view payload = {})
{
    std::lock_guard lock(s.asyncSendMutex);
    return sendMessage(fd, h, payload);
}

struct HislipServer::Impl {
    explicit Impl(FramedHost &e) : emulator(e) {}

    FramedHost &emulator;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint16_t> port{0};
    std::thread acceptor;

    std::mutex workersMutex;
    std::list<Worker> workers;

    mutable std::mutex sessionsMutex;
    std::map<std::uint16_t, std::shared_ptr<Session>> sessions;
    std::uint16_t nextSession = 1;

    std::atomic<int> statusByte{-1};  // forced by setStatusByte; -1: the model's
    std::size_t srqListener = 0;
    std::atomic<std::uint32_t> lastId{0};
    std::atomic<bool> refuseVersion{false};
    std::atomic<std::uint16_t> maxVersion{hs::kProtocolVersion};
    std::atomic<bool> silent{false};
    std::atomic<Fault> fault{Fault::None};
    std::atomic<int> syncDelayMs{0};
    // TLS (EmulatorOptions::hislipTls): loaded at start, null without.
    std::unique_ptr<TlsServerContext> tls;
    std::atomic<HislipServer::TlsHandshakeFault> handshakeFault{HislipServer::TlsHandshakeFault::None};
    // The longest a handshake may take before the connection is given up.
    static constexpr int kHandshakeMs = 10000;

    bool secureOffered(const Session &s) const { return tls && s.version >= 0x0200; }
    bool secureRequired(const Session &s) const { return secureOffered(s) && emulator.hislipTls().required; }

    // AsyncStartTLS was answered with success: the handshake on this
    // channel, as the TLS server.  With a handshake fault the server reads
    // the client's first flight and then says nothing, or hangs up.
    bool serveHandshake(int fd, std::string_view early, const char *channel)
    {
        const auto fault = handshakeFault.load();
        if (fault != HislipServer::TlsHandshakeFault::None) {
            char hello[512];
            [[maybe_unused]] const ssize_t n = ::recv(fd, hello, sizeof hello, 0);
            if (fault == HislipServer::TlsHandshakeFault::Silent) {
                pollfd p{fd, POLLRDHUP, 0};
                ::poll(&p, 1, kHandshakeMs);
            }
            ::shutdown(fd, SHUT_RDWR);
            return false;
        }
        std::string why;
        if (startTls(fd, *tls, early, kHandshakeMs, why)) return true;
        {
            std::lock_guard lock(tlsFailureMutex);
            tlsFailure = std::string(channel) + " channel: " + why;
        }
        // The alert that says why is on its way: a close with the client's
        // next bytes unread would reset the connection and lose it.
        ::shutdown(fd, SHUT_WR);
        char drain[4096];
        for (int round = 0; round < 100; ++round) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 && stopping.load()) break;
            if (p.revents != 0 && ::recv(fd, drain, sizeof drain, MSG_DONTWAIT) <= 0) break;
        }
        ::shutdown(fd, SHUT_RDWR);
        return false;
    }
    std::mutex tlsFailureMutex;
    std::string tlsFailure;  // of the last handshake that failed
    std::mutex errorTextMutex;
    std::string errorText;  // of Fault::Error
    std::string failure;    // of the last start()

    // Joins the threads of connections that have ended, so that their
    // stacks and buffers go as soon as their clients do.
    void reapLocked()
    {
        bool joined = false;
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->finished.load()) {
                it->thread.join();
                it = workers.erase(it);
                joined = true;
            } else {
                ++it;
            }
        }
        if (joined) giveBackFreedMemory();
    }

    void spawn(int fd)
    {
        std::lock_guard lock(workersMutex);
        reapLocked();
        Worker &w = workers.emplace_back();
        w.fd = fd;
        w.thread = std::thread([this, fd, &w] {
            channel(fd);
            {
                std::lock_guard lock(w.mutex);
                forgetTls(fd);
                ::close(fd);
                w.fd = -1;
            }
            w.finished.store(true);
        });
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int r = ::poll(fds, 2, 100);
            if (stopping.load() || (r > 0 && fds[1].revents != 0)) break;
            if (r > 0 && (fds[0].revents & POLLIN) != 0) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                sendUnpacedToLoopback(fd);
                spawn(fd);
            }
            std::lock_guard lock(workersMutex);
            reapLocked();
        }
    }

    // A new connection: its first message says which channel it is.
    void channel(int fd)
    {
        hs::Header h;
        bool bad = false;
        if (recvHeader(fd, h, bad) && h.length <= kMaxText) {
            std::string payload(static_cast<std::size_t>(h.length), '\0');
            if (recvExact(fd, payload.data(), payload.size())) {
                if (h.type == hs::kInitialize) return syncChannel(fd, h);
                if (h.type == hs::kAsyncInitialize) return asyncChannel(fd, h);
                fatal(fd, hs::kFatalInvalidInit, "the first message must be Initialize or AsyncInitialize");
            }
        } else if (bad) {
            fatal(fd, hs::kFatalBadHeader, "not a HiSLIP header");
        }
    }

    // ---- the synchronous channel ------------------------------------------------------

    void syncChannel(int fd, const hs::Header &init)
    {
        if (refuseVersion.load()) {
            fatal(fd, hs::kFatalInvalidInit, "HiSLIP protocol version 2.0 is not supported");
            return;
        }
        // The session holds its client's place until its synchronous
        // channel ends.
        const ClientSlot slot = emulator.admitClient();
        if (!slot) {
            const std::string text = "the instrument serves at most " +
                                     std::to_string(emulator.maxClients()) + " clients at once";
            fatal(fd, hs::kFatalTooManyClients, text);
            return;
        }
        auto s = std::make_shared<Session>();
        s->syncFd = fd;
        s->owner = emulator.instrumentLock().newOwner();
        {
            std::lock_guard lock(sessionsMutex);
            if (stopping.load()) return;
            do s->id = nextSession++;
            while (s->id == 0 || sessions.count(s->id) != 0);
            sessions[s->id] = s;
        }
        // The lower of the two versions; synchronized mode.
        const std::uint32_t version = std::min<std::uint32_t>(init.param >> 16, maxVersion.load());
        s->version = static_cast<std::uint16_t>(version);
        const std::uint8_t control = secureRequired(*s) ? hs::kInitEncryptionMandatory : 0;
        if (sendMessage(fd, {hs::kInitializeResponse, control, (version << 16) | s->id, 0})) {
            auto conn = emulator.attachFramed(fd, [this, s](std::span<const std::string_view> parts) { reply(*s, parts); });
            syncLoop(*s, *conn);
        }
        {
            std::lock_guard lock(sessionsMutex);
            sessions.erase(s->id);
        }
        // Closing the connection releases its locks.
        emulator.instrumentLock().releaseAll(s->owner);
        {
            std::lock_guard lock(s->stateMutex);
            s->ended = true;
        }
        s->processed.notify_all();
        std::lock_guard sending(s->sendMutex);
        std::lock_guard lock(s->fdMutex);
        if (s->asyncFd >= 0) ::shutdown(s->asyncFd, SHUT_RDWR);
        s->syncFd = -1;
    }

    void syncLoop(Session &s, FramedConnection &conn)
    {
        std::vector<char> payload;
        Reader in(s.syncFd);
        for (;;) {
            hs::Header h;
            bool bad = false;
            if (!in.header(h, bad)) {
                if (bad) fatal(s.syncFd, hs::kFatalBadHeader, "not a HiSLIP header");
                return;
            }
            if (h.length > kMaxPayload) {
                fatal(s.syncFd, hs::kFatalBadHeader, "payload beyond the maximum message size");
                return;
            }
            payload.resize(static_cast<std::size_t>(h.length));
            if (!in.payload(payload.data(), payload.size())) return;
            if (const int ms = syncDelayMs.load(); ms > 0 && (h.type == hs::kData || h.type == hs::kDataEnd))
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (h.type == hs::kStartTLS) {
                // The bytes after StartTLS are the client's handshake.  (The
                // asynchronous channel's may still be finishing here: a TLS
                // 1.3 client is done before its server is.)
                std::lock_guard lock(s.sendMutex);
                if (!secureOffered(s) || s.syncSecure.load()) {
                    fatal(s.syncFd, hs::kFatalSecureConnection, "StartTLS is not expected now");
                    return;
                }
                if (!serveHandshake(s.syncFd, in.takeBuffered(), "synchronous")) return;
                s.syncSecure.store(true);
                continue;
            }
            if (secureRequired(s) && !s.syncSecure.load() && h.type != hs::kFatalError) {
                fatal(s.syncFd, hs::kFatalSecureConnection, "this instrument takes encrypted connections only");
                return;
            }
            switch (h.type) {
            case hs::kData:
            case hs::kDataEnd:
                if (!mayRun(s)) return;
                if (s.clearing.load()) break;
                s.messageId.store(h.param);
                lastId.store(h.param);
                s.delivered((h.control & 1) != 0);
                if (!conn.deliver(std::string_view(payload.data(), payload.size()), h.type == hs::kDataEnd)) return;
                if (h.type == hs::kDataEnd) s.ran(h.param);
                break;
            case hs::kDeviceClearComplete:
                s.clearing.store(false);
                s.messageId.store(hs::kFirstMessageId - 2);
                {
                    std::lock_guard lock(s.stateMutex);
                    s.replyUnread = false;
                }
                s.ran(hs::kFirstMessageId - 2);
                if (!silent.load()) {
                    std::lock_guard lock(s.sendMutex);
                    sendMessage(s.syncFd, {hs::kDeviceClearAcknowledge, h.control, 0, 0});
                }
                break;
            case hs::kFatalError: return;
            case hs::kError: break;
            case hs::kTrigger: s.messageId.store(h.param); break;
            default: {
                const std::string_view text = "unexpected message on the synchronous channel";
                std::lock_guard lock(s.sendMutex);
                sendMessage(s.syncFd, {hs::kError, hs::kErrorUnknownType, 0, text.size()}, text);
            }
            }
        }
    }

    // A reply of the instrument: one DataEnd, or Data pieces and a DataEnd
    // when the client takes less at a time.
    void reply(Session &s, std::span<const std::string_view> parts)
    {
        if (silent.load()) return;
        std::uint64_t total = 0;
        for (auto p : parts) total += p.size();
        const Fault f = fault.exchange(Fault::None);
        std::uint32_t id = s.messageId.load();
        std::lock_guard lock(s.sendMutex);
        const int fd = s.syncFd;
        if (fd < 0) return;
        {
            std::lock_guard state(s.stateMutex);
            s.replyUnread = true;
        }
        switch (f) {
        case Fault::None: break;
        case Fault::WrongId: id += 0x1000; break;
        case Fault::StaleId: id -= 2; break;
        case Fault::UnknownType: sendMessage(fd, {99, 0, id, 0}); return;
        case Fault::Error: {
            std::string text;
            {
                std::lock_guard textLock(errorTextMutex);
                text = errorText;
            }
            sendMessage(fd, {hs::kError, hs::kErrorUnidentified, 0, text.size()}, text);
            return;
        }
        case Fault::Oversize: {
            const std::uint64_t max = s.clientMax.load();
            sendMessage(fd, {hs::kDataEnd, 0, id, max == ~std::uint64_t{0} ? max : max + 1});
            return;
        }
        case Fault::Fatal: {
            const std::string_view first = parts.empty() ? std::string_view() : parts[0];
            sendMessage(fd, {hs::kData, 0, id, first.size() / 2}, first.substr(0, first.size() / 2));
            fatal(fd, hs::kFatalUnidentified, "the instrument broke off in the middle of a reply");
            return;
        }
        }
        std::uint64_t max = std::max<std::uint64_t>(s.clientMax.load(), 1);
        // A service request during the reply: raised between two of its
        // messages, once half of it has gone (in two halves at least).
        bool midway = total >= 2 && emulator.takeServiceRequestDuringReply(total);
        if (midway) max = std::min(max, (total + 1) / 2);
        std::size_t part = 0, offset = 0;
        std::uint64_t left = total;
        do {
            const std::uint64_t n = std::min(left, max);
            left -= n;
            std::uint8_t head[hs::kHeaderSize];
            hs::encodeHeader({left == 0 ? hs::kDataEnd : hs::kData, 0, id, n}, head);
            // A reply has a handful of parts; on the stack, no allocation per reply.
            iovec iov[16];
            int count = 0;
            iov[count++] = {head, hs::kHeaderSize};
            for (std::uint64_t need = n; need > 0;) {
                if (count == static_cast<int>(std::size(iov))) {
                    if (!sendAll(fd, iov, count)) return;
                    count = 0;
                }
                const std::string_view p = parts[part];
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(need, p.size() - offset));
                iov[count++] = {const_cast<char *>(p.data() + offset), take};
                need -= take;
                offset += take;
                if (offset == p.size()) ++part, offset = 0;
            }
            while (part < parts.size() && offset == parts[part].size()) ++part, offset = 0;
            if (!sendAll(fd, iov, count)) return;
            if (midway && left > 0 && total - left >= total / 2) {
                midway = false;
                emulator.requestServiceNow();
            }
        } while (left > 0);
    }

    // ---- the asynchronous channel -----------------------------------------------------

    void asyncChannel(int fd, const hs::Header &init)
    {
        std::shared_ptr<Session> s;
        {
            std::lock_guard lock(sessionsMutex);
            auto it = sessions.find(static_cast<std::uint16_t>(init.param & 0xffff));
            if (it != sessions.end()) s = it->second;
        }
        bool attached = false;
        if (s) {
            std::lock_guard lock(s->fdMutex);
            if (s->asyncFd < 0 && s->syncFd >= 0) {
                s->asyncFd = fd;
                attached = true;
            }
        }
        if (!attached) {
            fatal(fd, hs::kFatalInvalidInit, "AsyncInitialize names no open session");
            return;
        }
        // The synchronous channel goes on when this one ends: the client
        // finds out and closes the session.
        const std::uint8_t control = secureOffered(*s) ? hs::kAsyncInitSecure : 0;
        if (sendAsync(*s, fd, {hs::kAsyncInitializeResponse, control, kVendorId, 0})) {
            {
                std::lock_guard lock(s->fdMutex);
                s->asyncReady = true;
            }
            asyncLoop(*s, fd);
        }
        std::lock_guard lock(s->fdMutex);
        s->asyncFd = -1;
        s->asyncReady = false;
    }

    void asyncLoop(Session &s, int fd)
    {
        std::string payload;
        for (;;) {
            hs::Header h;
            bool bad = false;
            if (!recvHeader(fd, h, bad)) {
                if (bad) fatal(fd, hs::kFatalBadHeader, "not a HiSLIP header");
                return;
            }
            if (h.length > kMaxText) {
                fatal(fd, hs::kFatalBadHeader, "payload too large for the asynchronous channel");
                return;
            }
            payload.assign(static_cast<std::size_t>(h.length), '\0');
            if (!recvExact(fd, payload.data(), payload.size())) return;
            if (silent.load()) continue;
            if (h.type == hs::kAsyncStartTLS) {
                // The answer and the handshake go out before anything else
                // may: a service request must not land in the handshake.
                std::lock_guard lock(s.asyncSendMutex);
                if (!secureOffered(s) || s.asyncSecure.load()) {
                    if (!sendMessage(fd, {hs::kAsyncStartTLSResponse, hs::kTlsError, 0, 0})) return;
                    continue;
                }
                if (!sendMessage(fd, {hs::kAsyncStartTLSResponse, hs::kTlsSuccess, 0, 0})) return;
                if (!serveHandshake(fd, {}, "asynchronous")) return;
                s.asyncSecure.store(true);
                continue;
            }
            // Where the TLS start goes is read two ways: the maximum message
            // size may come before it.
            if (secureRequired(s) && !s.asyncSecure.load() && h.type != hs::kAsyncMaximumMessageSize &&
                h.type != hs::kFatalError) {
                fatal(fd, hs::kFatalSecureConnection, "this instrument takes encrypted connections only");
                return;
            }
            bool ok = true;
            switch (h.type) {
            case hs::kAsyncMaximumMessageSize: {
                if (payload.size() == 8) s.clientMax.store(hs::decodeU64(reinterpret_cast<const std::uint8_t *>(payload.data())));
                std::uint8_t size[8];
                hs::encodeU64(kMaxPayload, size);
                ok = sendAsync(s, fd, {hs::kAsyncMaximumMessageSizeResponse, 0, 0, 8},
                               std::string_view(reinterpret_cast<const char *>(size), 8));
                break;
            }
            case hs::kAsyncDeviceClear:
                s.clearing.store(true);
                ok = sendAsync(s, fd, {hs::kAsyncDeviceClearAcknowledge, 0, 0, 0});
                break;
            case hs::kAsyncStatusQuery:
                ok = sendAsync(s, fd, {hs::kAsyncStatusResponse, statusOf(s, h), 0, 0});
                break;
            case hs::kAsyncLock:
                ok = sendAsync(s, fd, {hs::kAsyncLockResponse, h.control == 1 ? lock(s, h.param, payload) : unlock(s, h.param), 0, 0});
                break;
            case hs::kAsyncLockInfo: {
                const InstrumentLock::Info info = emulator.instrumentLock().info();
                ok = sendAsync(s, fd, {hs::kAsyncLockInfoResponse, static_cast<std::uint8_t>(info.exclusive ? 1 : 0), static_cast<std::uint32_t>(info.holders), 0});
                break;
            }
            case hs::kAsyncRemoteLocalControl: ok = sendAsync(s, fd, {hs::kAsyncRemoteLocalResponse, 0, 0, 0}); break;
            case hs::kFatalError: return;
            case hs::kError: break;
            default: {
                const std::string_view text = "unexpected message on the asynchronous channel";
                ok = sendAsync(s, fd, {hs::kError, hs::kErrorUnknownType, 0, text.size()}, text);
            }
            }
            if (!ok) return;
        }
    }

    // The analyzer's status byte as a serial poll finds it: the message the
    // query names (the last the client sent) has run first, bounded in
    // time, so that a command just written counts; "message available" while
    // a reply is out that the client has not reported read whole, in this
    // query (RMT delivered) or a message before it.
    std::uint8_t statusOf(Session &s, const hs::Header &query)
    {
        {
            std::unique_lock lock(s.stateMutex);
            if ((query.control & 1) != 0) s.replyUnread = false;
            s.processed.wait_for(lock, std::chrono::seconds(2), [&] {
                return s.processedId == query.param || s.ended || stopping.load();
            });
        }
        if (const int forced = statusByte.load(); forced >= 0) return static_cast<std::uint8_t>(forced);
        int stb = emulator.statusByte();
        {
            std::lock_guard lock(s.stateMutex);
            if (s.replyUnread) stb |= 0x10;
        }
        return static_cast<std::uint8_t>(stb);
    }

    // The instrument requests service: every session whose asynchronous
    // channel is open is told, with the status byte (RQS set).
    void serviceRequest(int stb)
    {
        if (silent.load()) return;
        std::lock_guard lock(sessionsMutex);
        for (auto &[id, s] : sessions) {
            std::lock_guard fdLock(s->fdMutex);
            if (s->asyncFd >= 0 && s->asyncReady)
                sendAsync(*s, s->asyncFd, {hs::kAsyncServiceRequest, static_cast<std::uint8_t>(stb | 0x40), 0, 0});
        }
    }

    // Whether the session's client is gone, or the emulator stops: a wait
    // on the lock ends then.
    bool gone(Session &s)
    {
        if (stopping.load()) return true;
        {
            std::lock_guard lock(s.stateMutex);
            if (s.ended) return true;
        }
        pollfd p{s.syncFd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // Another client's exclusive lock holds this client's commands back
    // until it is released: HiSLIP has no way to refuse a message, and the
    // client's own time-out tells it how long it waits.  A device clear
    // meanwhile drops what was held back.  False when the session ends.
    bool mayRun(Session &s)
    {
        InstrumentLock &locks = emulator.instrumentLock();
        if (locks.waitForAccess(s.owner, std::chrono::milliseconds::zero(), nullptr)) return true;
        locks.waitForAccess(s.owner, InstrumentLock::kForever, [&] { return s.clearing.load() || gone(s); });
        return !gone(s);
    }

    // AsyncLock asking for a lock: the exclusive one with no name, the
    // shared one of the name given, waiting up to `ms`.  1 granted, 0 still
    // held by another, 3 the session holds it already.
    std::uint8_t lock(Session &s, std::uint32_t ms, const std::string &name)
    {
        InstrumentLock &locks = emulator.instrumentLock();
        const auto wait = ms == 0xFFFFFFFFu ? InstrumentLock::kForever : std::chrono::milliseconds(ms);
        const auto stop = [&] { return gone(s); };
        const InstrumentLock::Result r = name.empty() ? locks.lockExclusive(s.owner, wait, stop)
                                                      : locks.lockShared(s.owner, name, wait, stop);
        switch (r) {
        case InstrumentLock::Result::Granted: return 1;
        case InstrumentLock::Result::Failed: return 0;
        case InstrumentLock::Result::AlreadyHeld: break;
        }
        return 3;
    }

    // AsyncLock releasing: once the message `lastId` names has run (bounded
    // in time, as for a status query), so that what the client sent under
    // the lock is done under it.  1 the exclusive lock released, 2 a shared
    // one, 3 none was held.
    std::uint8_t unlock(Session &s, std::uint32_t lastId)
    {
        {
            std::unique_lock lock(s.stateMutex);
            s.processed.wait_for(lock, std::chrono::seconds(2), [&] {
                return s.processedId == lastId || s.ended || stopping.load();
            });
        }
        const int released = emulator.instrumentLock().release(s.owner);
        return released == 0 ? 3 : static_cast<std::uint8_t>(released);
    }
};

HislipServer::HislipServer(FramedHost &emulator) : impl_(std::make_unique<Impl>(emulator)) {}

HislipServer::~HislipServer() { stop(); }

bool HislipServer::start()
{
    Impl &d = *impl_;
    const std::string &address = d.emulator.bindAddress();
    const std::uint16_t asked = d.emulator.hislipPort();
    std::uint16_t bound = 0;
    d.failure.clear();
    const int fd = bindSocket(address, asked, SOCK_STREAM, &bound);
    if (fd < 0) {
        d.failure = listenFailure(address, asked, errno);
        return false;
    }
    if (::pipe2(d.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        d.failure = std::string("cannot start HiSLIP: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    d.tls.reset();
    if (const HislipTlsOptions &tls = d.emulator.hislipTls(); !tls.certFile.empty() || !tls.keyFile.empty()) {
        auto context = std::make_unique<TlsServerContext>();
        std::string why;
        if (tls.certFile.empty() || tls.keyFile.empty()) why = "TLS needs both a certificate and its key";
        else if (!context->load(tls, why)) why = "cannot serve HiSLIP with TLS: " + why;
        if (!why.empty()) {
            d.failure = why;
            ::close(fd);
            ::close(d.wake[0]);
            ::close(d.wake[1]);
            d.wake[0] = d.wake[1] = -1;
            return false;
        }
        d.tls = std::move(context);
    }
    d.port = bound;
    d.listenFd = fd;
    d.stopping = false;
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
    d.srqListener = d.emulator.listenForServiceRequests([&d](int stb) { d.serviceRequest(stb); });
    return true;
}

void HislipServer::stop()
{
    Impl &d = *impl_;
    if (d.listenFd < 0) return;
    d.emulator.stopListening(d.srqListener);
    d.stopping = true;
    const char byte = 'x';
    [[maybe_unused]] const ssize_t w = ::write(d.wake[1], &byte, 1);
    d.acceptor.join();
    // No connection is accepted any more: every thread ends once its socket
    // is shut down.
    std::list<Worker> workers;
    {
        std::lock_guard lock(d.workersMutex);
        workers.swap(d.workers);
    }
    for (auto &w : workers) w.shutdown();
    for (auto &w : workers) w.thread.join();
    ::close(d.listenFd);
    ::close(d.wake[0]);
    ::close(d.wake[1]);
    d.listenFd = d.wake[0] = d.wake[1] = -1;
}

std::string HislipServer::resource() const
{
    const std::string &host = impl_->emulator.bindAddress();
    return "TCPIP::" + (isV6(host) ? "[" + host + "]" : host) + "::hislip0," + std::to_string(port()) + "::INSTR";
}

std::string HislipServer::startFailure() const { return impl_->failure; }

std::uint16_t HislipServer::port() const { return impl_->port.load(); }
void HislipServer::setStatusByte(int stb) { impl_->statusByte = stb; }
void HislipServer::setRefuseVersion(bool on) { impl_->refuseVersion = on; }
void HislipServer::setProtocolVersion(std::uint16_t version) { impl_->maxVersion = version; }
void HislipServer::fatalInNextReply() { impl_->fault = Fault::Fatal; }
void HislipServer::wrongIdInNextReply() { impl_->fault = Fault::WrongId; }
void HislipServer::staleIdInNextReply() { impl_->fault = Fault::StaleId; }
void HislipServer::delaySyncMessages(std::chrono::milliseconds delay)
{
    impl_->syncDelayMs = static_cast<int>(delay.count());
}
void HislipServer::errorInNextReply(const std::string &text)
{
    {
        std::lock_guard lock(impl_->errorTextMutex);
        impl_->errorText = text;
    }
    impl_->fault = Fault::Error;
}
void HislipServer::unknownTypeInNextReply() { impl_->fault = Fault::UnknownType; }
void HislipServer::oversizeNextReply() { impl_->fault = Fault::Oversize; }
void HislipServer::setSilent(bool on) { impl_->silent = on; }
void HislipServer::setTlsHandshakeFault(TlsHandshakeFault fault) { impl_->handshakeFault = fault; }
std::string HislipServer::lastTlsFailure() const
{
    std::lock_guard lock(impl_->tlsFailureMutex);
    return impl_->tlsFailure;
}

void HislipServer::closeAsyncChannels()
{
    std::lock_guard lock(impl_->sessionsMutex);
    for (auto &[id, s] : impl_->sessions) {
        std::lock_guard sl(s->fdMutex);
        if (s->asyncFd >= 0) ::shutdown(s->asyncFd, SHUT_RDWR);
    }
}

std::uint32_t HislipServer::lastMessageId() const { return impl_->lastId.load(); }

std::size_t HislipServer::sessionCount() const
{
    std::lock_guard lock(impl_->sessionsMutex);
    return impl_->sessions.size();
}

}  // namespace zemro::sim
