// SPDX-License-Identifier: MIT
#include "vxi11_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/rpc.h>
// after rpc.h, which it needs
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "io_trace.h"
#include "tcp_transport.h"
#include "vxi11.h"

namespace zemro::visa {
namespace {

constexpr std::uint16_t kPortmapperPort = 111;
// Each call passes the time left of the operation as its I/O time-out, and
// the client waits for the answer until then and a little longer: 1/200 of
// the time left, within these bounds.  An instrument that honours the
// time-out answers "I/O timeout" inside that grace, so the link stays in
// step; one that does not answer at all costs the call at most the grace
// past its time-out (0.5% of it from one second on).  Writes too: an
// instrument takes bytes into its input buffer while a command (a "*WAI"
// for a long sweep) runs, so it answers a write at once or not at all.
constexpr ViUInt32 kMinGraceMs = 5;
constexpr ViUInt32 kMaxGraceMs = 50;
// A link with no time limit still gets an RPC time-out (a day) that the
// client library can represent.
constexpr ViUInt32 kInfiniteRpcMs = 86400000;
// Record-marking buffers of the portmapper's RPC client.
constexpr u_int kRpcBufferSize = 4 * 1024;
// A device_read asks for what the caller wants and this much more: the end
// of a block that the caller reads to the byte, or the whole of a typical
// reply (a 100 001-point trace) when the caller reads it in small pieces.
// Asking for more costs nothing here: the reply's data stays on the socket
// until the caller takes it, straight into its own memory.
constexpr std::size_t kReadAhead = 1024 * 1024;
// How much longer than its lock time-out device_lock's answer is waited for.
constexpr u_long kLockAnswerMs = 2000;
// destroy_link on close: the instrument may be gone, so close never waits long.
constexpr ViUInt32 kDestroyLinkMs = 500;

// Every I/O call waits for another link's lock up to its lock_timeout (the
// time left of the operation) rather than fail at once.
constexpr long kFlagWaitLock = 0x01;
constexpr long kFlagEnd = 0x08;
constexpr long kReasonEnd = 0x04;

std::atomic<long> gClientId{1};

// Milliseconds left of a deadline as VXI-11 carries them.
u_long remainingMs(const Deadline &deadline)
{
    int ms = deadline.pollTimeout();
    return ms < 0 ? 0xFFFFFFFFul : static_cast<u_long>(ms);
}

// The lock time-out of an I/O call with `ioMs` left: a tenth less (at most
// 200 ms), so that the instrument's "locked" comes before the client gives
// up on the call, however late its wait for the lock wakes.
u_long lockWaitMs(u_long ioMs)
{
    if (ioMs == 0xFFFFFFFFul) return ioMs;
    return ioMs - std::min<u_long>(ioMs / 10, 200);
}

// How long the client waits for the answer to a call given `ioMs`.
u_long rpcWaitMs(u_long ioMs)
{
    if (ioMs >= kInfiniteRpcMs) return kInfiniteRpcMs;
    return ioMs + std::clamp<u_long>(ioMs / 200, kMinGraceMs, kMaxGraceMs);
}

timeval rpcTimeout(u_long ioMs)
{
    u_long ms = rpcWaitMs(ioMs);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

ViStatus deviceError(long error)
{
    switch (error) {
    case 0: return VI_SUCCESS;
    case 11: return VI_ERROR_RSRC_LOCKED;
    case 15: return VI_ERROR_TMO;
    case 23: return VI_ERROR_ABORT;
    case 4:  // invalid link identifier: the instrument forgot our link
    case 6: return VI_ERROR_CONN_LOST;
    default: return VI_ERROR_IO;
    }
}

template <typename T>
xdrproc_t proc(bool_t (*f)(XDR *, T *))
{
    return reinterpret_cast<xdrproc_t>(f);
}

// The portmapper's RPC client (libtirpc) on a connected socket of ours, so
// that connecting obeys our deadline.
struct RpcClient {
    int fd = -1;
    CLIENT *client = nullptr;

    ~RpcClient() { release(); }
    void release()
    {
        if (client) clnt_destroy(client);
        if (fd >= 0) ::close(fd);
        client = nullptr;
        fd = -1;
    }

    ViStatus open(const std::string &host, std::uint16_t port, const Deadline &deadline, u_long program,
                  u_long version, std::string &peer)
    {
        ViStatus st = connectTcp(host, port, deadline, fd, peer);
        if (st < VI_SUCCESS) return st;
        // The RPC library writes with plain blocking writes; a send time-out
        // set before each call bounds them.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        netbuf raddr{len, len, &addr};
        client = clnt_vc_create(fd, &raddr, program, version, kRpcBufferSize, kRpcBufferSize);
        return client ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
    }

    clnt_stat call(u_long procedure, xdrproc_t args, const void *argp, xdrproc_t res, void *resp, u_long ioMs)
    {
        timeval tv = rpcTimeout(ioMs);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return clnt_call(client, procedure, args, const_cast<char *>(static_cast<const char *>(argp)), res,
                         static_cast<char *>(resp), tv);
    }
};

// How an RPC of the core channel went.
enum class CallError {
    None,
    TimedOut,      // no reply within the RPC's time: the stream may still carry it
    SendTimedOut,  // a call went out in part: the stream is spoilt
    Lost,          // the connection ended
    Garbled,       // a reply the protocol does not allow; the stream is in step again
};

// The core channel's RPCs over our own non-blocking socket.  Record marking
// and the call and reply headers (RFC 5531) are done here, the arguments and
// the small results by the routines rpcgen made from vxi11.x.  So a call
// goes out in one send with its data from the caller's memory, and a
// device_read's data comes off the socket straight into the caller's
// buffer, with every field of the reply still checked.
class CoreChannel {
public:
    int fd = -1;

    ~CoreChannel() { release(); }
    void release()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        pos_ = len_ = 0;
        markHave_ = 0;
    }

    ViStatus open(const std::string &host, std::uint16_t port, const Deadline &deadline, std::string &peer)
    {
        release();
        return connectTcp(host, port, deadline, fd, peer);
    }

    // A call waiting to go out: header and arguments coded, the data of a
    // device_write (sent from where it lies) after them.
    struct Call {
        std::array<char, 512> head;
        std::size_t length = 0;
        const void *data = nullptr;
        std::size_t dataLength = 0;
        std::uint32_t xid = 0;
    };

    // Codes a call of `procedure` with `encode` for its arguments.
    template <typename Encode>
    bool prepare(Call &call, u_long procedure, Encode &&encode)
    {
        call.xid = nextXid_++;
        XDR x;
        xdrmem_create(&x, call.head.data() + 4, static_cast<u_int>(call.head.size() - 4), XDR_ENCODE);
        u_int fields[] = {call.xid, 0 /* CALL */, 2 /* RPC version */, DEVICE_CORE, DEVICE_CORE_VERSION,
                          static_cast<u_int>(procedure), 0 /* AUTH_NONE */, 0, 0 /* AUTH_NONE */, 0};
        bool ok = true;
        for (u_int &f : fields) ok = ok && xdr_u_int(&x, &f);
        ok = ok && encode(&x);
        call.length = 4 + xdr_getpos(&x);
        xdr_destroy(&x);
        return ok;
    }

    // Sends the calls back to back, in one send when the socket takes it.
    CallError send(Call *calls, int count, const Deadline &deadline)
    {
        static const char pad[4] = {0, 0, 0, 0};
        iovec iov[3 * 2];
        int n = 0;
        for (int i = 0; i < count && i < 2; ++i) {
            Call &c = calls[i];
            std::size_t padding = (4 - c.dataLength % 4) % 4;
            std::uint32_t record = static_cast<std::uint32_t>(c.length - 4 + c.dataLength + padding) | 0x80000000u;
            for (int b = 0; b < 4; ++b) c.head[b] = static_cast<char>(record >> (24 - 8 * b));
            iov[n++] = {c.head.data(), c.length};
            if (c.dataLength > 0) iov[n++] = {const_cast<void *>(c.data), c.dataLength};
            if (padding > 0) iov[n++] = {const_cast<char *>(pad), padding};
        }
        iovec *at = iov;
        bool any = false;
        while (n > 0) {
            msghdr m{};
            m.msg_iov = at;
            m.msg_iovlen = static_cast<std::size_t>(n);
            ssize_t r = ::sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLOUT, 0};
                int pr = ::poll(&p, 1, deadline.pollTimeout());
                if (pr < 0 && errno == EINTR) continue;
                if (pr == 0) return any ? CallError::SendTimedOut : CallError::TimedOut;
                if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return CallError::Lost;
                continue;
            }
            if (r <= 0) return CallError::Lost;
            any = true;
            auto left = static_cast<std::size_t>(r);
            while (n > 0 && left >= at->iov_len) {
                left -= at->iov_len;
                ++at;
                --n;
            }
            if (n > 0) {
                at->iov_base = static_cast<char *>(at->iov_base) + left;
                at->iov_len -= left;
            }
        }
        return CallError::None;
    }

    // Reads the header of the reply to `xid` and checks it; a record that
    // answers another call (one given up on) is skipped.  The results
    // follow (take, finish).
    CallError beginReply(std::uint32_t xid, const Deadline &deadline)
    {
        for (int skipped = 0; skipped < 16; ++skipped) {
            fragLeft_ = 0;
            lastFragment_ = false;
            markHave_ = 0;
            std::uint32_t head[3];
            if (CallError e = takeWords(head, 3, deadline); e != CallError::None) return e;
            if (head[1] != 1 /* REPLY */) return garbled(deadline);
            if (head[0] != xid) {
                if (CallError e = finish(deadline); e != CallError::None) return e;
                continue;
            }
            if (head[2] != 0 /* MSG_ACCEPTED */) return garbled(deadline);
            std::uint32_t verifier[2];
            if (CallError e = takeWords(verifier, 2, deadline); e != CallError::None) return e;
            if (verifier[1] > 400) return garbled(deadline);
            char body[400];
            if (CallError e = take(body, (verifier[1] + 3) & ~3u, deadline); e != CallError::None) return e;
            std::uint32_t accepted;
            if (CallError e = takeWords(&accepted, 1, deadline); e != CallError::None) return e;
            if (accepted != 0 /* SUCCESS */) return garbled(deadline);
            return CallError::None;
        }
        return garbled(deadline);
    }

    // The rest of the reply's record, decoded by `decode`.
    template <typename T>
    CallError smallResult(bool_t (*decode)(XDR *, T *), T *result, const Deadline &deadline)
    {
        char body[256];
        std::size_t n = 0;
        while (!(fragLeft_ == 0 && lastFragment_)) {
            if (fragLeft_ == 0) {
                if (CallError e = nextFragment(deadline); e != CallError::None) return e;
                continue;
            }
            std::size_t k = std::min(fragLeft_, sizeof body - n);
            if (k == 0) return garbled(deadline);  // longer than any result of ours
            if (CallError e = raw(body + n, k, deadline); e != CallError::None) return e;
            fragLeft_ -= k;
            n += k;
        }
        XDR x;
        xdrmem_create(&x, body, static_cast<u_int>(n), XDR_DECODE);
        const bool ok = decode(&x, result);
        xdr_destroy(&x);
        return ok ? CallError::None : CallError::Garbled;
    }

    // `n` bytes of the reply's record; a record that ends first is garbled.
    CallError take(void *dst, std::size_t n, const Deadline &deadline)
    {
        auto *p = static_cast<char *>(dst);
        while (n > 0) {
            if (fragLeft_ == 0) {
                if (lastFragment_) return CallError::Garbled;
                if (CallError e = nextFragment(deadline); e != CallError::None) return e;
                continue;
            }
            std::size_t k = std::min(n, fragLeft_);
            if (CallError e = raw(p, k, deadline); e != CallError::None) return e;
            fragLeft_ -= k;
            p += k;
            n -= k;
        }
        return CallError::None;
    }

    // Up to `n` bytes of the reply's record, as many as arrive before the
    // deadline; `got` counts them.  TimedOut only when none came: a read cut
    // short by its deadline leaves the stream in step, since the caller knows
    // to the byte what of the record is still to come.
    CallError takeSome(void *dst, std::size_t n, const Deadline &deadline, std::size_t &got)
    {
        got = 0;
        auto *p = static_cast<char *>(dst);
        while (got < n) {
            if (fragLeft_ == 0) {
                if (lastFragment_) return CallError::Garbled;
                if (CallError e = nextFragment(deadline); e != CallError::None) return e;
                continue;
            }
            std::size_t k = std::min(n - got, fragLeft_), in = 0;
            CallError e = rawSome(p + got, k, deadline, in);
            fragLeft_ -= in;
            got += in;
            if (e == CallError::TimedOut && got > 0) return CallError::None;
            if (e != CallError::None) return e;
        }
        return CallError::None;
    }

    CallError takeWords(std::uint32_t *words, std::size_t count, const Deadline &deadline)
    {
        unsigned char b[16];
        if (CallError e = take(b, 4 * count, deadline); e != CallError::None) return e;
        for (std::size_t i = 0; i < count; ++i)
            words[i] = (std::uint32_t{b[4 * i]} << 24) | (b[4 * i + 1] << 16) | (b[4 * i + 2] << 8) | b[4 * i + 3];
        return CallError::None;
    }

    // Skips what is left of the reply's record.
    CallError finish(const Deadline &deadline)
    {
        char sink[4096];
        while (!(fragLeft_ == 0 && lastFragment_)) {
            if (fragLeft_ == 0) {
                if (CallError e = nextFragment(deadline); e != CallError::None) return e;
                continue;
            }
            std::size_t k = std::min(fragLeft_, sizeof sink);
            if (CallError e = raw(sink, k, deadline); e != CallError::None) return e;
            fragLeft_ -= k;
        }
        return CallError::None;
    }

    // After a beginReply that timed out: not a byte of the reply was taken,
    // so the stream is still in step (the reply may yet come, whole).
    bool untouched() const { return markHave_ == 0 && fragLeft_ == 0 && !lastFragment_ && pos_ == len_; }

    CallError garbled(const Deadline &deadline)
    {
        CallError e = finish(deadline);
        return e == CallError::None ? CallError::Garbled : e;
    }

private:
    // Resumable: a mark cut by takeSome's deadline is completed by the next take.
    CallError nextFragment(const Deadline &deadline)
    {
        std::size_t got = 0;
        CallError e = rawSome(mark_ + markHave_, 4 - markHave_, deadline, got);
        markHave_ += got;
        if (e != CallError::None) return e;
        markHave_ = 0;
        const unsigned char *mark = mark_;
        std::uint32_t h = (std::uint32_t{mark[0]} << 24) | (mark[1] << 16) | (mark[2] << 8) | mark[3];
        fragLeft_ = h & 0x7FFFFFFFu;
        lastFragment_ = (h & 0x80000000u) != 0;
        return CallError::None;
    }

    // Bytes off the stream: from what was read ahead, then (for a large
    // piece) straight into `dst`, else through the buffer.
    CallError raw(void *dst, std::size_t n, const Deadline &deadline)
    {
        std::size_t got = 0;
        return rawSome(dst, n, deadline, got);
    }

    // The same, saying how many bytes came when the deadline cut it short.
    CallError rawSome(void *dst, std::size_t n, const Deadline &deadline, std::size_t &got)
    {
        auto *p = static_cast<char *>(dst);
        got = 0;
        while (got < n) {
            if (pos_ < len_) {
                std::size_t k = std::min(n - got, len_ - pos_);
                std::memcpy(p + got, in_.data() + pos_, k);
                pos_ += k;
                got += k;
                continue;
            }
            const bool direct = n - got >= kDirect;
            if (!direct && in_.size() < kBuffer) in_.resize(kBuffer);
            ssize_t r = ::recv(fd, direct ? p + got : in_.data(), direct ? n - got : in_.size(), MSG_DONTWAIT);
            if (r > 0) {
                if (direct) {
                    got += static_cast<std::size_t>(r);
                } else {
                    pos_ = 0;
                    len_ = static_cast<std::size_t>(r);
                }
                continue;
            }
            if (r == 0) return CallError::Lost;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return CallError::Lost;
            pollfd pf{fd, POLLIN, 0};
            int pr = ::poll(&pf, 1, deadline.pollTimeout());
            if (pr < 0 && errno == EINTR) continue;
            if (pr < 0) return CallError::Lost;
            if (pr == 0) {
                if (!deadline.expired()) continue;  // poll's millisecond rounding woke us a little early
                return CallError::TimedOut;
            }
            if ((pf.revents & POLLIN) == 0) return CallError::Lost;
        }
        return CallError::None;
    }

    static constexpr std::size_t kBuffer = 64 * 1024;
    static constexpr std::size_t kDirect = 16 * 1024;
    std::vector<char> in_;
    std::size_t pos_ = 0, len_ = 0;
    std::size_t fragLeft_ = 0;
    bool lastFragment_ = true;
    unsigned char mark_[4] = {};
    std::size_t markHave_ = 0;
    std::uint32_t nextXid_ =
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint32_t>(::getpid() << 16);
};

// The client's side of the interrupt channel: an RPC server of program
// DEVICE_INTR on an ephemeral port of the address the core connection
// leaves from (one the instrument can reach), taking the instrument's
// device_intr_srq calls on a thread of its own.  The call is one-way; it is
// answered all the same with an empty reply, never waited on by us.
class IntrServer {
public:
    ~IntrServer() { stop(); }

    // Listens beside the core connection `coreFd`; `hostAddr` and `port`
    // learn where (create_intr_chan's fields).
    ViStatus start(int coreFd, std::string handle, std::function<void()> sink, u_long &hostAddr, u_short &port)
    {
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        if (::getsockname(coreFd, reinterpret_cast<sockaddr *>(&local), &len) != 0 || local.ss_family != AF_INET)
            return VI_ERROR_NSUP_OPER;  // an IPv6 address does not fit create_intr_chan's field
        sockaddr_in a = reinterpret_cast<sockaddr_in &>(local);
        a.sin_port = 0;
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listenFd_, 4) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            stop();
            return VI_ERROR_SYSTEM_ERROR;
        }
        len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len);
        hostAddr = ntohl(a.sin_addr.s_addr);
        port = ntohs(a.sin_port);
        handle_ = std::move(handle);
        sink_ = std::move(sink);
        thread_ = std::thread([this] { serve(); });
        return VI_SUCCESS;
    }

    void stop()
    {
        if (thread_.joinable()) {
            const char byte = 'x';
            [[maybe_unused]] const ssize_t w = ::write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (int *fd : {&listenFd_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

private:
    struct Peer {
        int fd;
        std::string in;
    };

    void serve()
    {
        std::vector<Peer> peers;
        for (;;) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
            for (const Peer &p : peers) fds.push_back({p.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents != 0) break;
            // Only the peers polled have an entry in fds; one accepted now is
            // looked at next time round.
            const std::size_t polled = peers.size();
            if ((fds[1].revents & POLLIN) != 0) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    peers.push_back({fd, {}});
                }
            }
            for (std::size_t i = polled; i-- > 0;) {
                if (fds[2 + i].revents == 0) continue;
                if (!take(peers[i])) {
                    ::close(peers[i].fd);
                    peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        for (const Peer &p : peers) ::close(p.fd);
    }

    // Reads what arrived and answers every whole record; false at the end.
    bool take(Peer &p)
    {
        char buf[4096];
        const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (n > 0) p.in.append(buf, static_cast<std::size_t>(n));
        if (p.in.size() > 64 * 1024) return false;  // no interrupt call is that long
        // Single-fragment records, as every call of this program is.
        while (p.in.size() >= 4) {
            const auto *m = reinterpret_cast<const unsigned char *>(p.in.data());
            const std::uint32_t mark = (std::uint32_t{m[0]} << 24) | (m[1] << 16) | (m[2] << 8) | m[3];
            const std::size_t length = mark & 0x7FFFFFFFu;
            if (p.in.size() < 4 + length) break;
            answer(p.fd, p.in.data() + 4, length);
            p.in.erase(0, 4 + length);
        }
        return true;
    }

    void answer(int fd, char *record, std::size_t length)
    {
        XDR x;
        xdrmem_create(&x, record, static_cast<u_int>(length), XDR_DECODE);
        u_int head[6] = {};  // xid, CALL, RPC version, program, version, procedure
        bool ok = true;
        for (u_int &w : head) ok = ok && xdr_u_int(&x, &w);
        for (int auth = 0; ok && auth < 2; ++auth) {  // credentials and verifier, skipped
            u_int flavor = 0, size = 0;
            ok = xdr_u_int(&x, &flavor) && xdr_u_int(&x, &size) && size <= 400;
            char body[400];
            ok = ok && (size == 0 || xdr_opaque(&x, body, size));
        }
        u_int accept = 3;  // PROC_UNAVAIL
        if (ok && head[1] == 0 && head[3] == DEVICE_INTR && head[4] == DEVICE_INTR_VERSION && head[5] == device_intr_srq) {
            Device_SrqParms parms{};
            if (xdr_Device_SrqParms(&x, &parms)) {
                accept = 0;
                // Ours, or an instrument that sends no handle back at all.
                const std::string got(parms.handle.handle_val, parms.handle.handle_len);
                if (got == handle_ || got.empty()) sink_();
            }
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_SrqParms), reinterpret_cast<char *>(&parms));
        } else if (ok && head[3] != DEVICE_INTR) {
            accept = 1;  // PROG_UNAVAIL
        }
        xdr_destroy(&x);
        if (!ok || head[1] != 0) return;
        unsigned char reply[28];
        const std::uint32_t words[7] = {0x80000000u | 24, head[0], 1 /* REPLY */, 0, 0, 0, accept};
        for (int i = 0; i < 7; ++i)
            for (int b = 0; b < 4; ++b) reply[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
        [[maybe_unused]] const ssize_t w = ::send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::string handle_;
    std::function<void()> sink_;
};

bool_t encodeNothing(XDR *, int *) { return TRUE; }

struct InCall {
    explicit InCall(std::atomic<bool> &f) : flag(f) { flag.store(true); }
    ~InCall() { flag.store(false); }
    std::atomic<bool> &flag;
};

class Vxi11Transport final : public Transport {
public:
    Vxi11Transport(ViSession session, std::string peer) : session_(session), peer_(std::move(peer)) {}
    ~Vxi11Transport() override { close(); }

    ViStatus connect(const ResourceName &name, const Deadline &deadline)
    {
        // Where the core channel listens: the portmapper knows.
        u_long port = 0;
        {
            RpcClient pm;
            std::string ignored;
            ViStatus st = pm.open(name.host, kPortmapperPort, deadline, PMAPPROG, PMAPVERS, ignored);
            if (st >= VI_SUCCESS) {
                pmap query{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
                clnt_stat cs = pm.call(PMAPPROC_GETPORT, proc(xdr_pmap), &query, proc(xdr_u_long), &port,
                                       remainingMs(deadline));
                st = cs == RPC_SUCCESS && port != 0 && port <= 0xFFFF ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
            }
            if (trace::enabled()) {
                char note[48];
                std::snprintf(note, sizeof note, "(port %lu)", port);
                trace::record(session_, "getport", '-', nullptr, 0, st, note);
            }
            if (st < VI_SUCCESS) return VI_ERROR_RSRC_NFOUND;
        }
        host_ = name.host;
        device_ = name.device;
        port_ = static_cast<std::uint16_t>(port);
        return link(deadline);
    }

    // Connects to the core channel and makes a link.
    ViStatus link(const Deadline &deadline)
    {
        wakeFd_.store(-1);
        core_.release();
        linked_ = false;
        pending_.active = false;
        incoming_ = {};
        ViStatus st = core_.open(host_, port_, deadline, peer_);
        if (st < VI_SUCCESS) return VI_ERROR_RSRC_NFOUND;

        Create_LinkParms parms{};
        parms.clientId = gClientId.fetch_add(1);
        parms.lockDevice = FALSE;
        parms.lock_timeout = remainingMs(deadline);
        parms.device = const_cast<char *>(device_.c_str());
        Create_LinkResp resp{};
        CallError e = call(create_link, xdr_Create_LinkParms, &parms, xdr_Create_LinkResp, &resp, remainingMs(deadline));
        if (e != CallError::None) st = VI_ERROR_RSRC_NFOUND;
        else if (resp.error == 11) st = VI_ERROR_RSRC_LOCKED;
        else if (resp.error != 0) st = VI_ERROR_RSRC_NFOUND;
        if (trace::enabled()) {
            char note[96];
            std::snprintf(note, sizeof note, "(error %ld, lid %ld, maxRecvSize %lu)", static_cast<long>(resp.error),
                          static_cast<long>(resp.lid), static_cast<unsigned long>(resp.maxRecvSize));
            trace::record(session_, "create_link", '>', device_.data(), device_.size(), st, note);
        }
        if (st < VI_SUCCESS) return st;
        link_ = resp.lid;
        linked_ = true;
        wakeFd_.store(core_.fd);
        // The smallest size the protocol allows, should an instrument say less.
        maxRecv_ = std::max<u_long>(resp.maxRecvSize, 1024);
        return VI_SUCCESS;
    }

    ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline, std::size_t &sent) override
    {
        sent = 0;
        const bool query = replyFollows_;
        replyFollows_ = false;
        InCall busy(inCall_);
        settleReplies(deadline);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        // Pieces no larger than the instrument takes; only the last one ends
        // the message.  A piece taken in part is sent on from where it stopped.
        for (int idle = 0; idle < 3;) {
            std::size_t n = std::min<std::size_t>(count - sent, maxRecv_);
            bool last = sent + n == count;
            bool end = last && !continued_;
            Device_Link lid = link_;
            u_long io = remainingMs(deadline), lock = lockWaitMs(io);
            Device_Flags flags = (end ? kFlagEnd : 0) | kFlagWaitLock;
            u_int length = static_cast<u_int>(n);
            CoreChannel::Call c;
            // The data goes out from the caller's memory, after the fields.
            core_.prepare(c, device_write, [&](XDR *x) {
                return xdr_Device_Link(x, &lid) && xdr_u_long(x, &io) && xdr_u_long(x, &lock) &&
                       xdr_Device_Flags(x, &flags) && xdr_u_int(x, &length);
            });
            c.data = data + sent;
            c.dataLength = n;
            // A query's reply is asked for in the same send: the instrument
            // runs the command, answers the write and then the read, and the
            // query costs one round trip instead of two.
            CoreChannel::Call calls[2] = {c, {}};
            const bool ask = end && query && pos_ == len_ && !aheadEnd_;
            if (ask) prepareRead(calls[1], requestFor(0), io);
            Device_WriteResp resp{};
            const Deadline rpc = rpcDeadline(io);
            CallError e = core_.send(calls, ask ? 2 : 1, rpc);
            if (ask && e == CallError::None) pending_ = {true, calls[1].xid, rpcDeadline(io), requestFor(0), false};
            if (e == CallError::None) e = core_.beginReply(c.xid, rpc);
            if (e == CallError::None) e = core_.smallResult(xdr_Device_WriteResp, &resp, rpc);
            ViStatus st = e != CallError::None ? failure(e) : deviceError(resp.error);
            std::size_t took = st >= VI_SUCCESS ? std::min<std::size_t>(resp.size, n) : 0;
            if (trace::enabled())
                trace::record(session_, "device_write", '>', nullptr, took, st, end ? "(END)" : nullptr);
            if (pending_.active && (st < VI_SUCCESS || took < n)) {
                // The read went out for a command that did not arrive whole.
                // A refused write: the reply it waits for will not come, so
                // the link is made anew rather than wait its time-out.  A
                // piece taken in part: the read ends on its own (the
                // instrument's time-out, or a reply) before the rest goes.
                if (st < VI_SUCCESS) {
                    pending_.active = false;
                    relink_ = true;
                } else {
                    settleReplies(deadline);
                    if (ViStatus u = usable(deadline); u < VI_SUCCESS) return u;
                }
            }
            if (st < VI_SUCCESS) return st;
            sent += took;
            if (sent == count) return VI_SUCCESS;
            idle = took == 0 ? idle + 1 : 0;
        }
        return VI_ERROR_IO;  // the instrument keeps taking nothing
    }

    ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end) override
    {
        got = 0;
        end = false;
        if (pos_ < len_ || aheadEnd_) {
            // What another call took off the socket before this read.
            got = std::min(count, len_ - pos_);
            std::memcpy(buf, ahead_.data() + pos_, got);
            pos_ += got;
            end = pos_ == len_ && aheadEnd_;
            if (end) aheadEnd_ = false;
            if (pos_ == len_) pos_ = len_ = 0;
            return VI_SUCCESS;
        }
        InCall busy(inCall_);
        for (int calls = 0; calls < 3; ++calls) {
            if (incoming_.active) return takeIncoming(buf, count, deadline, got, end);
            if (pending_.active) {
                // The reply asked for with the query's command, or asked
                // for on while the last one was being taken.
                if (ViStatus st = openPending(rpcDeadline(remainingMs(deadline))); st < VI_SUCCESS) return st;
            } else {
                if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
                if (count == 0) return VI_SUCCESS;
                const u_int request = requestFor(count);
                const u_long io = remainingMs(deadline);
                CoreChannel::Call c;
                prepareRead(c, request, io);
                const Deadline rpc = rpcDeadline(io);
                CallError e = core_.send(&c, 1, rpc);
                ViStatus st = e != CallError::None ? failure(e) : openReply(c.xid, request, rpc);
                if (st < VI_SUCCESS) return st;
            }
            if (!incoming_.active && incoming_.end) {  // no data but the end: the reply ends here
                end = true;
                return VI_SUCCESS;
            }
        }
        return VI_ERROR_IO;  // the instrument keeps answering nothing
    }

    ViStatus clear(std::size_t &discarded) override
    {
        InCall busy(inCall_);
        const Deadline deadline = Deadline::after(kClearMs);
        settleReplies(deadline);
        discarded = len_ - pos_;
        pos_ = len_ = 0;
        aheadEnd_ = false;
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        Device_GenericParms parms{};
        parms.lid = link_;
        parms.flags = kFlagWaitLock;
        parms.io_timeout = kClearMs;
        parms.lock_timeout = lockWaitMs(kClearMs);
        Device_Error resp{};
        CallError e = call(device_clear, xdr_Device_GenericParms, &parms, xdr_Device_Error, &resp, parms.io_timeout);
        ViStatus st = e != CallError::None ? failure(e) : deviceError(resp.error);
        if (trace::enabled()) trace::record(session_, "device_clear", '-', nullptr, 0, st);
        return st;
    }

    ViStatus readStatusByte(ViUInt16 &stb, const Deadline &deadline) override
    {
        // A serial poll runs beside the data: what was read ahead stays.
        InCall busy(inCall_);
        settleReplies(deadline);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        Device_GenericParms parms{};
        parms.lid = link_;
        parms.flags = kFlagWaitLock;
        parms.io_timeout = remainingMs(deadline);
        parms.lock_timeout = lockWaitMs(parms.io_timeout);
        Device_ReadStbResp resp{};
        CallError e =
            call(device_readstb, xdr_Device_GenericParms, &parms, xdr_Device_ReadStbResp, &resp, parms.io_timeout);
        ViStatus st = e != CallError::None ? failure(e) : deviceError(resp.error);
        if (trace::enabled()) {
            char note[24] = "";
            if (st >= VI_SUCCESS) std::snprintf(note, sizeof note, "(stb 0x%02X)", static_cast<unsigned>(resp.stb));
            trace::record(session_, "device_readstb", '<', nullptr, 0, st, note);
        }
        if (st >= VI_SUCCESS) stb = resp.stb;
        return st;
    }

    // The interrupt channel is opened once and stays until close; a link
    // made anew (after a time-out) asks for it again.
    ViStatus enableServiceRequests(ServiceRequestSink sink, const Deadline &deadline) override
    {
        InCall busy(inCall_);
        settleReplies(deadline);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        if (!intr_) {
            char handle[40];
            std::snprintf(handle, sizeof handle, "zemro-%08lX", static_cast<unsigned long>(session_));
            handle_ = handle;
            auto server = std::make_unique<IntrServer>();
            ViStatus st = server->start(core_.fd, handle_, std::move(sink), intrAddr_, intrPort_);
            if (st < VI_SUCCESS) return st;
            intr_ = std::move(server);
        }
        return askForServiceRequests(deadline);
    }

    // The interrupt channel stays (close takes it down); only the link's
    // requests are switched off, and a link made anew does not ask again.
    ViStatus disableServiceRequests(const Deadline &deadline) override
    {
        if (!srqOn_) return VI_SUCCESS;
        InCall busy(inCall_);
        settleReplies(deadline);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        ViStatus st = enableSrq(false, remainingMs(deadline));
        if (st >= VI_SUCCESS) srqOn_ = false;
        return st;
    }

    // VXI-11 has one lock, exclusive, per link: a shared lock is this
    // process's affair (see session_locks.h).
    ViStatus lockInstrument(bool exclusive, const std::string &, ViUInt32 timeoutMs) override
    {
        if (!exclusive) return VI_ERROR_NSUP_OPER;
        InCall busy(inCall_);
        // Replies still due and a link made anew get time of their own, also
        // for a lock that is only to be had at once.
        const Deadline deadline = Deadline::after(std::max<ViUInt32>(timeoutMs, kClearMs));
        settleReplies(deadline);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        const ViStatus st = takeLock(timeoutMs == VI_TMO_INFINITE ? 0xFFFFFFFFul : timeoutMs);
        locked_ = st >= VI_SUCCESS;
        return st;
    }

    ViStatus unlockInstrument(bool exclusive, const Deadline &deadline) override
    {
        if (!exclusive) return VI_ERROR_NSUP_OPER;
        InCall busy(inCall_);
        settleReplies(deadline);
        locked_ = false;
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        Device_Link lid = link_;
        Device_Error resp{};
        CallError e = call(device_unlock, xdr_Device_Link, &lid, xdr_Device_Error, &resp, remainingMs(deadline));
        const ViStatus st = e != CallError::None ? failure(e)
                            : resp.error == 12   ? VI_ERROR_SESN_NLOCKED
                                                 : deviceError(resp.error);
        if (trace::enabled()) trace::record(session_, "device_unlock", '-', nullptr, 0, st);
        return st;
    }

    std::string failureText() const override { return error_; }

    void continueMessage(bool on) override { continued_ = on; }
    bool framesMessages() const override { return true; }
    void replyFollows() override { replyFollows_ = true; }

    void abort() override
    {
        // Only a call in progress needs waking; otherwise the link stays
        // whole, so that close still takes it down properly, and the next
        // call fails at once.  (The caller sets its flag before it looks at
        // ours, so one of us always sees the other.)
        aborted_.store(true);
        int fd = wakeFd_.load();
        if (inCall_.load() && !closed_.load() && fd >= 0) {
            shut_.store(true);
            ::shutdown(fd, SHUT_RDWR);
        }
    }

    void close() override
    {
        if (closed_.exchange(true)) return;
        if (incoming_.active && !broken_ && !relink_ && !shut_.load()) {
            // The rest of a reply being taken stands before destroy_link's answer.
            if (core_.finish(Deadline::after(kDestroyLinkMs)) != CallError::None) relink_ = true;
            incoming_.active = false;
        }
        if (channelMade_ && linked_ && !broken_ && !relink_ && !shut_.load()) {
            if (srqOn_) enableSrq(false, kDestroyLinkMs - kMinGraceMs);
            int nothing = 0;
            Device_Error resp{};
            CallError e = call(destroy_intr_chan, encodeNothing, &nothing, xdr_Device_Error, &resp, kDestroyLinkMs - kMinGraceMs);
            if (trace::enabled())
                trace::record(session_, "destroy_intr_chan", '-', nullptr, 0,
                              e != CallError::None ? failure(e) : deviceError(resp.error));
        }
        if (intr_) intr_->stop();
        if (linked_ && !broken_ && !relink_ && !shut_.load()) {
            Device_Link lid = link_;
            Device_Error resp{};
            CallError e = call(destroy_link, xdr_Device_Link, &lid, xdr_Device_Error, &resp, kDestroyLinkMs - kMinGraceMs);
            if (trace::enabled())
                trace::record(session_, "destroy_link", '-', nullptr, 0,
                              e != CallError::None ? failure(e) : deviceError(resp.error));
        }
        linked_ = false;
        wakeFd_.store(-1);
        core_.release();
    }

    ViStatus setOption(ViAttr, bool) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus getOption(ViAttr, bool &) const override { return VI_ERROR_NSUP_ATTR; }
    const char *peerAddress() const override { return peer_.c_str(); }

private:
    static constexpr ViUInt32 kClearMs = 2000;

    ViStatus usable(const Deadline &deadline)
    {
        if (broken_ || closed_.load() || aborted_.load()) return VI_ERROR_CONN_LOST;
        if (!relink_) return linked_ ? VI_SUCCESS : VI_ERROR_CONN_LOST;
        // After an RPC time-out the client library's record stream may take
        // the next reply for the rest of the late one: a new connection and
        // link are the only sure way on.  The instrument drops the old link
        // with its connection.
        relink_ = false;
        ViStatus st = link(deadline);
        if (st >= VI_SUCCESS && srqOn_) st = askForServiceRequests(deadline);
        // The old link's lock goes with its connection: the new link takes
        // it again, waiting while the instrument lets the old one go, or the
        // session is done, since its caller counts on the lock.
        if (st >= VI_SUCCESS && locked_ && takeLock(remainingMs(deadline)) < VI_SUCCESS) {
            locked_ = false;
            error_ = "the link was made anew after a time-out and could not take the instrument's lock again";
            st = VI_ERROR_CONN_LOST;
        }
        if (st < VI_SUCCESS) broken_ = true;
        return st < VI_SUCCESS ? VI_ERROR_CONN_LOST : VI_SUCCESS;
    }

    ViStatus failure(CallError e)
    {
        switch (e) {
        case CallError::TimedOut:
            relink_ = true;
            return VI_ERROR_TMO;
        case CallError::SendTimedOut:
            // Part of a record went out: the stream is spoilt.
            broken_ = true;
            return VI_ERROR_TMO;
        case CallError::Lost:
            broken_ = true;
            return VI_ERROR_CONN_LOST;
        default:
            // A reply the protocol does not allow (RPC or XDR error): the
            // instrument is talking, but not sense.
            return VI_ERROR_IO;
        }
    }

    // create_intr_chan (one already there will do) and device_enable_srq.
    ViStatus askForServiceRequests(const Deadline &deadline)
    {
        Device_RemoteFunc where{intrAddr_, intrPort_, DEVICE_INTR, DEVICE_INTR_VERSION, DEVICE_TCP};
        Device_Error resp{};
        CallError e = call(create_intr_chan, xdr_Device_RemoteFunc, &where, xdr_Device_Error, &resp, remainingMs(deadline));
        ViStatus st = e != CallError::None ? failure(e) : resp.error == 29 ? VI_SUCCESS
                                                                           : deviceError(resp.error);
        if (trace::enabled()) {
            char note[48];
            std::snprintf(note, sizeof note, "(port %u, error %ld)", static_cast<unsigned>(intrPort_), static_cast<long>(resp.error));
            trace::record(session_, "create_intr_chan", '-', nullptr, 0, st, note);
        }
        if (st < VI_SUCCESS) return st;
        channelMade_ = true;
        st = enableSrq(true, remainingMs(deadline));
        srqOn_ = st >= VI_SUCCESS;
        return st;
    }

    ViStatus enableSrq(bool on, u_long ms)
    {
        Device_EnableSrqParms parms{};
        parms.lid = link_;
        parms.enable = on ? TRUE : FALSE;
        parms.handle.handle_len = static_cast<u_int>(handle_.size());
        parms.handle.handle_val = handle_.data();
        Device_Error resp{};
        CallError e = call(device_enable_srq, xdr_Device_EnableSrqParms, &parms, xdr_Device_Error, &resp, ms);
        ViStatus st = e != CallError::None ? failure(e) : deviceError(resp.error);
        if (trace::enabled())
            trace::record(session_, "device_enable_srq", '>', reinterpret_cast<const ViByte *>(handle_.data()), handle_.size(), st,
                          on ? "(on)" : "(off)");
        return st;
    }

    // device_lock with waitlock: up to `ms` for another link to let go.
    ViStatus takeLock(u_long ms)
    {
        Device_LockParms parms{};
        parms.lid = link_;
        parms.flags = kFlagWaitLock;
        parms.lock_timeout = ms;
        Device_Error resp{};
        // The answer may come at the end of the wait: the client waits longer.
        const u_long answerMs = ms >= kInfiniteRpcMs ? ms : ms + kLockAnswerMs;
        CallError e = call(device_lock, xdr_Device_LockParms, &parms, xdr_Device_Error, &resp, answerMs);
        const ViStatus st = e != CallError::None ? failure(e) : deviceError(resp.error);
        if (trace::enabled()) {
            char note[48];
            std::snprintf(note, sizeof note, "(error %ld, %lu ms)", static_cast<long>(resp.error), ms);
            trace::record(session_, "device_lock", '-', nullptr, 0, st, note);
        }
        return st;
    }

    static Deadline rpcDeadline(u_long ioMs) { return Deadline::after(static_cast<ViUInt32>(rpcWaitMs(ioMs))); }

    // One call with a small result, within the RPC's time.
    template <typename Args, typename Res>
    CallError call(u_long procedure, bool_t (*encode)(XDR *, Args *), Args *args, bool_t (*decode)(XDR *, Res *),
                   Res *result, u_long ioMs)
    {
        CoreChannel::Call c;
        if (!core_.prepare(c, procedure, [&](XDR *x) { return encode(x, args); })) return CallError::Garbled;
        const Deadline rpc = rpcDeadline(ioMs);
        CallError e = core_.send(&c, 1, rpc);
        if (e == CallError::None) e = core_.beginReply(c.xid, rpc);
        if (e == CallError::None) e = core_.smallResult(decode, result, rpc);
        return e;
    }

    void prepareRead(CoreChannel::Call &c, u_int requestSize, u_long io)
    {
        Device_ReadParms parms{};
        parms.lid = link_;
        parms.requestSize = requestSize;
        parms.io_timeout = io;
        parms.lock_timeout = lockWaitMs(io);
        parms.flags = kFlagWaitLock;  // the session finds termination characters itself
        parms.termChar = '\n';
        core_.prepare(c, device_read, [&](XDR *x) { return xdr_Device_ReadParms(x, &parms); });
    }

    // What a device_read asks for when the caller wants `count` bytes.
    static u_int requestFor(std::size_t count)
    {
        return static_cast<u_int>(std::min<std::size_t>(count + kReadAhead, 0x7FFFFFFF));
    }

    // Reads the header of the device_read reply to `xid` (asked for
    // `request` bytes); its data then stays on the socket for takeIncoming.
    ViStatus openReply(std::uint32_t xid, u_int request, const Deadline &rpc)
    {
        incoming_ = {};
        ReadResult r;
        CallError e = core_.beginReply(xid, rpc);
        if (e == CallError::TimedOut && core_.untouched()) {
            // No answer yet (an instrument busy with a long command may not
            // look at the call before the time-out): the link is in step, and
            // the next read waits for this same reply rather than lose it.
            pending_ = {true, xid, rpc, request, true};
            traceRead(VI_ERROR_TMO, r);
            return VI_ERROR_TMO;
        }
        std::uint32_t head[3];
        if (e == CallError::None) e = core_.takeWords(head, 3, rpc);
        if (e == CallError::None) {
            r.error = static_cast<std::int32_t>(head[0]);
            r.reason = static_cast<std::int32_t>(head[1]);
            r.length = head[2];
            if (head[2] > request) e = core_.garbled(rpc);  // more than was asked for
            else if (r.error != 0) e = core_.finish(rpc);   // whatever came with an error is no reply
        }
        ViStatus st = e != CallError::None ? failure(e) : deviceError(r.error);
        traceRead(st, r);
        if (st < VI_SUCCESS) return st;
        incoming_ = {true, r.length, (4 - r.length % 4) % 4, (r.reason & kReasonEnd) != 0};
        if (r.length == 0) return closeIncoming(rpc);
        return VI_SUCCESS;
    }

    // `rpc`: how long a reply given up on by an earlier call is waited for now.
    ViStatus openPending(const Deadline &rpc)
    {
        pending_.active = false;
        if (broken_ || relink_) return VI_ERROR_CONN_LOST;
        return openReply(pending_.xid, pending_.request, pending_.late ? rpc : pending_.rpc);
    }

    // The padding and the end of the record of a reply whose data is all
    // taken.  `incoming_.end` stays for the caller to see.
    ViStatus closeIncoming(const Deadline &deadline)
    {
        incoming_.active = false;
        char pad[4];
        CallError e = core_.take(pad, incoming_.padding, deadline);
        if (e == CallError::None) e = core_.finish(deadline);
        return e != CallError::None ? failure(e) : VI_SUCCESS;
    }

    // The session's share of the reply being taken: straight into its
    // memory, as much as comes before the deadline.  When the caller wants
    // more than this reply holds and the message goes on, the next
    // device_read goes out before this one's data is taken, so the
    // instrument sends the rest right behind it.
    ViStatus takeIncoming(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end)
    {
        if (count > incoming_.left && !incoming_.end && !pending_.active && !broken_ && !relink_) {
            const std::size_t more = count - incoming_.left;
            const u_long io = remainingMs(deadline);
            CoreChannel::Call c;
            prepareRead(c, requestFor(more), io);
            const Deadline rpc = rpcDeadline(io);
            if (CallError e = core_.send(&c, 1, rpc); e != CallError::None) return failure(e);
            pending_ = {true, c.xid, rpc, requestFor(more), false};
        }
        const std::size_t n = std::min(count, incoming_.left);
        CallError e = core_.takeSome(buf, n, deadline, got);
        incoming_.left -= got;
        if (e == CallError::TimedOut) return VI_ERROR_TMO;  // nothing came; the rest is still to come, in step
        if (e != CallError::None) {
            incoming_.active = false;
            return failure(e);
        }
        if (incoming_.left > 0) return VI_SUCCESS;
        ViStatus st = closeIncoming(rpcDeadline(remainingMs(deadline)));
        end = st >= VI_SUCCESS && incoming_.end;
        return st;
    }

    // Takes every reply still due on the socket (the one being taken, one
    // asked for ahead) into the read-ahead buffer, so that another call can
    // go out; the session reads the data from there.  A stream that cannot
    // be brought in step is made anew at the next call.
    void settleReplies(const Deadline &deadline)
    {
        for (int replies = 0; replies < 3 && (incoming_.active || pending_.active); ++replies) {
            if (!incoming_.active) {
                // A reply given up on by an earlier call gets a short look:
                // this call is not to spend its time on it.
                if (openPending(rpcDeadline(0)) < VI_SUCCESS) {
                    // A reply still not come is given up: skipped by its xid
                    // when it does.
                    pending_.active = false;
                    return;
                }
                if (!incoming_.active) {
                    aheadEnd_ = aheadEnd_ || incoming_.end;
                    continue;
                }
            }
            if (pos_ == len_) pos_ = len_ = 0;
            if (ahead_.size() < len_ + incoming_.left) ahead_.resize(len_ + incoming_.left);
            const Deadline rpc = rpcDeadline(remainingMs(deadline));
            while (incoming_.active) {
                std::size_t got = 0;
                bool end = false;
                ViStatus st = takeIncoming(ahead_.data() + len_, incoming_.left, rpc, got, end);
                len_ += got;
                if (st < VI_SUCCESS) {
                    if (incoming_.active) {  // timed out with the record open
                        incoming_.active = false;
                        relink_ = true;
                    }
                    return;
                }
                aheadEnd_ = aheadEnd_ || end;
            }
        }
    }

    struct ReadResult {
        long error = 0;
        long reason = 0;
        u_int length = 0;
    };

    void traceRead(ViStatus st, const ReadResult &r) const
    {
        if (!trace::enabled()) return;
        char note[32];
        std::snprintf(note, sizeof note, "(reason 0x%lX)", st >= VI_SUCCESS ? r.reason : 0L);
        trace::record(session_, "device_read", '<', nullptr, st >= VI_SUCCESS ? r.length : 0, st, note);
    }

    const ViSession session_;
    std::string peer_, host_, device_;
    std::uint16_t port_ = 0;
    bool relink_ = false;     // the next call first connects and links anew
    bool continued_ = false;  // the writes are pieces of one message: no END
    CoreChannel core_;
    Device_Link link_ = 0;
    bool linked_ = false;
    bool broken_ = false;
    u_long maxRecv_ = 1024;
    std::vector<ViByte> ahead_;
    std::size_t pos_ = 0, len_ = 0;
    bool aheadEnd_ = false;
    bool replyFollows_ = false;  // the next write ends a query
    // A read asked for with a query's command or ahead of the reply being
    // taken, its reply not begun yet.
    struct Pending {
        bool active = false;
        std::uint32_t xid = 0;
        Deadline rpc = Deadline::infinite();
        u_int request = 0;
        bool late = false;  // its call timed out: waited for within the next call's time
    } pending_;
    // The device_read reply being taken: its header read, `left` bytes of
    // its data (then `padding`) still on the socket.
    struct Incoming {
        bool active = false;
        std::size_t left = 0;
        std::size_t padding = 0;
        bool end = false;  // the reply ends the message
    } incoming_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> inCall_{false};  // a write, read or clear is under way
    std::atomic<bool> shut_{false};    // abort() shut the socket down
    std::atomic<int> wakeFd_{-1};      // the socket abort() shuts down, read without the session's lock
    // Service requests: the interrupt channel's server and what
    // create_intr_chan and device_enable_srq told the instrument.
    std::unique_ptr<IntrServer> intr_;
    u_long intrAddr_ = 0;
    u_short intrPort_ = 0;
    std::string handle_;
    bool srqOn_ = false;
    bool channelMade_ = false;  // create_intr_chan succeeded: close destroys the channel
    bool locked_ = false;       // the link holds the instrument's lock
    std::string error_;         // why the session is done, when we know
};

}  // namespace

ViStatus openVxi11Transport(const ResourceName &name, ViSession session, const Deadline &deadline,
                            std::unique_ptr<Transport> &out)
{
    auto t = std::make_unique<Vxi11Transport>(session, std::string());
    ViStatus st = t->connect(name, deadline);
    if (st < VI_SUCCESS) return st;
    out = std::move(t);
    return VI_SUCCESS;
}

}  // namespace zemro::visa
