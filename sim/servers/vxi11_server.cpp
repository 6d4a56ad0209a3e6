// SPDX-License-Identifier: MIT
#include "vxi11_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>
#include <thread>

#include "listen_socket.h"
#include "onc_rpc.h"
#include "portmapper.h"
#include "vxi11.h"

namespace zemro::sim {

using rpc::Accept;
using rpc::buildReply;
using rpc::Call;
using rpc::decodeCall;
using rpc::marked;
using rpc::pollWithWake;
using rpc::RecordReader;
using rpc::sendAllv;
using rpc::sendRecord;
using rpc::withArgs;

namespace {

constexpr std::uint32_t kDefaultMaxRecvSize = 256 * 1024;
// writes() keeps the most recent pieces only, so long runs stay in bounded memory.
constexpr std::size_t kWritesKept = 4096;

constexpr long kErrNone = 0, kErrNotAccessible = 3, kErrInvalidLink = 4, kErrParameter = 5, kErrNoChannel = 6,
               kErrNotSupported = 8, kErrOutOfResources = 9, kErrLocked = 11, kErrNoLock = 12, kErrTimeout = 15,
               kErrChannelExists = 29;
constexpr long kFlagWaitLock = 0x01;
// How long create_intr_chan waits to reach the client's interrupt listener.
constexpr int kIntrConnectMs = 1000;
constexpr long kFlagTermCharSet = 0x80;
constexpr long kReasonReqCnt = 0x01, kReasonChr = 0x02, kReasonEnd = 0x04;
// Reads and serial polls with no time limit still look at the stop flag this often.
constexpr std::chrono::milliseconds kStopCheck{100};
// A core connection refused for want of a client place is told so at its
// create_link; one that stays silent this long is closed unasked.
constexpr int kRefusedWaitMs = 2000;
// How long the connection waits for a command it has just handed to its
// link's runner before it reads the next call: most commands take
// microseconds, and then a query's write and read are answered in one send.
constexpr std::chrono::milliseconds kBriefRun{20};
// How long a thread of a link stays awake for work about to come (see spinWhile).
constexpr std::chrono::microseconds kSpin{200};

}  // namespace

// ---- one link: a connection of the emulator --------------------------------------

namespace {

// A response message as the instrument gave it, sent from where it lies.
struct Reply {
    std::string_view parts[4];
    std::size_t count = 0;
    std::size_t size = 0;
    ReplyOwner owner;
};

// The views of `n` bytes of `r` from `from` on, appended to `out` (at most
// four, since a reply has at most four parts).
std::size_t viewsOf(const Reply &r, std::size_t from, std::size_t n, std::string_view *out)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < r.count && n > 0; ++i) {
        std::string_view p = r.parts[i];
        if (from >= p.size()) {
            from -= p.size();
            continue;
        }
        p = p.substr(from, n);
        from = 0;
        n -= p.size();
        out[k++] = p;
    }
    return k;
}

// One link.  Its commands run in order on a thread of the link's own (started
// with its first command), so the connection goes on taking calls while one
// runs, as an instrument takes bytes into its input buffer during a long
// command: a device_write after a "*WAI" is answered at once, not when the
// sweep ends.  The connection thread still waits a little for a command just
// handed over (kBriefRun), so a quick one has run before the next call is
// looked at, as when the connection ran it itself.
struct Link {
    std::unique_ptr<FramedConnection> framed;
    InstrumentLock::Owner owner = 0;  // its name for the instrument's lock
    std::mutex mutex;                 // the output: unsolicited bytes come from other threads
    std::condition_variable cv;
    std::deque<Reply> output;  // response messages
    std::size_t outPos = 0;    // of output.front()
    bool ended = false;        // the instrument hung up

    // Hands a write's bytes to the runner, behind those not yet run.
    void hand(std::string bytes, bool end)
    {
        std::lock_guard lock(runMutex);
        if (!runner.joinable()) runner = std::thread([this] { run(); });
        queue.push_back({std::move(bytes), end});
        work.fetch_add(1);
        runCv.notify_all();
    }

    // True once every command handed over has run, within `wait`; `stop`
    // is looked at now and then when there is no limit.
    template <typename Stop>
    bool caughtUp(std::optional<std::chrono::steady_clock::duration> wait, Stop &&stop)
    {
        const auto until = std::chrono::steady_clock::now() + wait.value_or(std::chrono::steady_clock::duration{});
        // A quick command has run before a sleeping thread would have been
        // woken: on a busy host that wake-up costs more than the command.
        spinWhile([&] { return work.load() != 0; });
        std::unique_lock lock(runMutex);
        while (!queue.empty() || running) {
            if (stop()) return false;
            auto now = std::chrono::steady_clock::now();
            if (wait && now >= until) return false;
            runCv.wait_for(lock, wait ? std::min<std::chrono::steady_clock::duration>(until - now, kStopCheck) : kStopCheck);
        }
        return true;
    }

    // device_clear: commands not yet run are dropped.  One running is not
    // waited for (a "*WAI" may last a sweep); whatever it answers is dropped
    // when it ends, so no reply from before the clear is read after it.
    void clear()
    {
        std::lock_guard run(runMutex);
        work.fetch_sub(static_cast<int>(queue.size()));
        queue.clear();
        if (running) clearedWhileRunning = true;
        std::lock_guard lock(mutex);
        output.clear();
        outPos = 0;
    }

    // Stops the runner (after the command it is running) before the
    // connection it runs on goes, and the socket it names is closed.
    void finish()
    {
        {
            std::lock_guard lock(runMutex);
            quit = true;
            quitting = true;
            work.fetch_sub(static_cast<int>(queue.size()));
            queue.clear();
            runCv.notify_all();
        }
        if (runner.joinable()) runner.join();
        framed.reset();
    }

private:
    void run()
    {
        std::unique_lock lock(runMutex);
        for (;;) {
            if (queue.empty() && !quit) {
                // A query's write follows its command's write by one round
                // trip of the client's: wait for it awake a little first.
                lock.unlock();
                spinWhile([&] { return work.load() == 0 && !quitting.load(); });
                lock.lock();
            }
            runCv.wait(lock, [&] { return quit || !queue.empty(); });
            if (quit) return;
            auto [bytes, end] = std::move(queue.front());
            queue.pop_front();
            running = true;
            clearedWhileRunning = false;
            lock.unlock();
            const bool on = framed->deliver(bytes, end);
            lock.lock();
            {
                std::lock_guard out(mutex);
                if (!on) ended = true;
                if (clearedWhileRunning) {
                    output.clear();
                    outPos = 0;
                }
                cv.notify_all();
            }
            running = false;
            work.fetch_sub(1);
            runCv.notify_all();
        }
    }

    // Calls `busy` until it is false or kSpin has passed, giving the core
    // up between calls.
    template <typename Busy>
    static void spinWhile(Busy &&busy)
    {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        while (busy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }

    std::mutex runMutex;  // before `mutex` when both are held
    std::condition_variable runCv;
    std::deque<std::pair<std::string, bool>> queue;  // bytes and END, not yet run
    std::atomic<int> work{0};                        // commands queued or running, read without the lock
    std::atomic<bool> quitting{false};
    bool running = false;
    bool clearedWhileRunning = false;
    bool quit = false;
    std::thread runner;
};

}  // namespace

namespace {

// A core connection's interrupt channel: the client's RPC server the
// instrument calls device_intr_srq on, and the links that enabled service
// requests with their handles.
struct IntrChannel {
    std::mutex mutex;
    int fd = -1;
    std::map<long, std::string> handles;  // lid -> the handle of its device_enable_srq
    std::uint32_t xid = 1;

    ~IntrChannel() { close(); }
    void close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // One device_intr_srq per link that asked.  The call is one-way: a
    // client's empty reply is read and dropped the next time, never waited
    // for, and a client that does not take the call loses it rather than
    // hold up the instrument.
    void requestService()
    {
        if (fd < 0) return;
        char drop[256];
        while (::recv(fd, drop, sizeof drop, MSG_DONTWAIT) > 0) {
        }
        for (auto &[lid, handle] : handles) {
            char record[128];
            XDR x;
            xdrmem_create(&x, record + 4, sizeof record - 4, XDR_ENCODE);
            u_int fields[] = {xid++, 0 /* CALL */, 2, DEVICE_INTR, DEVICE_INTR_VERSION, device_intr_srq, 0, 0, 0, 0};
            bool ok = true;
            for (u_int &f : fields) ok = ok && xdr_u_int(&x, &f);
            Device_SrqParms p{};
            p.handle.handle_len = static_cast<u_int>(handle.size());
            p.handle.handle_val = handle.data();
            ok = ok && xdr_Device_SrqParms(&x, &p);
            const u_int length = xdr_getpos(&x);
            xdr_destroy(&x);
            if (!ok) continue;
            const std::uint32_t mark = length | rpc::kLastFragment;
            for (int b = 0; b < 4; ++b) record[b] = static_cast<char>(mark >> (24 - 8 * b));
            [[maybe_unused]] const ssize_t n = ::send(fd, record, length + 4, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
    }
};

// Connects to the client's interrupt listener; -1 when it cannot be reached.
int connectIntr(u_long hostAddr, u_short hostPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(hostAddr));
    a.sin_port = htons(hostPort);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    if (::poll(&p, 1, kIntrConnectMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

struct Vxi11Server::Impl {
    explicit Impl(FramedHost &e) : emulator(e) {}

    // ---- service requests --------------------------------------------------------
    mutable std::mutex intrMutex;
    std::vector<std::shared_ptr<IntrChannel>> intrChannels;  // one per core connection
    std::size_t srqListener = 0;

    void serviceRequest(int)
    {
        std::lock_guard lock(intrMutex);
        for (auto &c : intrChannels) {
            std::lock_guard channel(c->mutex);
            c->requestService();
        }
    }

    FramedHost &emulator;
    std::string address;

    int coreFd = -1, pmTcpFd = -1, pmUdpFd = -1;
    int wake[2] = {-1, -1};
    std::uint16_t port = 0;
    bool ownPortmapper = false;
    bool registered = false;
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    struct Conn {
        int fd;
        ClientSlot slot;  // a core connection's client place; empty: refused (see serveCore)
        std::thread thread;
        std::atomic<bool> done{false};
    };
    mutable std::mutex connsMutex;
    std::vector<std::unique_ptr<Conn>> conns;

    mutable std::mutex knobMutex;
    bool noPort = false, refuseLink = false, refuseIntr = false, swallowReads = false, swallowWrites = false, dropRead = false;
    std::optional<bool> spoil;               // true: RPC error, false: XDR error
    std::optional<std::string> replacement;  // the next reply's bytes (replaceNextReply)
    std::uint32_t replacementProcedure = 0;
    bool replacementOwnXid = false;
    std::uint32_t maxRecv = kDefaultMaxRecvSize;
    std::string failure;  // of the last start()
    std::vector<WritePiece> writes;
    std::atomic<long> nextLink{1};
    std::atomic<std::size_t> links{0};

    // ---- the portmapper ---------------------------------------------------------

    // Where the portmapper says the core channel is, as of now.
    CoreChannel coreChannel() const
    {
        std::lock_guard lock(knobMutex);
        return {port, coreFd, noPort};
    }

    void servePortmapper(Conn &c)
    {
        std::string record, reply;
        RecordReader in(c.fd, wake[0]);
        while (!stopping.load() && in.next(record)) {
            if (!portmapperReply(record.data(), record.size(), coreChannel(), reply) || !sendRecord(c.fd, reply)) break;
        }
        // Reaped like a core connection: the socket is closed and the
        // thread joined once the client has gone.
        ::shutdown(c.fd, SHUT_RDWR);
    }

    void answerUdp()
    {
        char datagram[1024];
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(pmUdpFd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0) return;
        std::string reply;
        if (portmapperReply(datagram, static_cast<std::size_t>(n), coreChannel(), reply))
            ::sendto(pmUdpFd, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), len);
    }

    // ---- the core channel -----------------------------------------------------------

    std::shared_ptr<Link> openLink(int fd)
    {
        auto link = std::make_shared<Link>();
        link->owner = emulator.instrumentLock().newOwner();
        std::weak_ptr<Link> weak = link;
        link->framed = emulator.attachFramed(
            fd, OwnedReplySink([weak](std::span<const std::string_view> parts, ReplyOwner owner) {
                auto l = weak.lock();
                if (!l) return;
                Reply r;
                for (std::string_view p : parts) {
                    if (r.count == std::size(r.parts) || p.empty()) continue;
                    r.parts[r.count++] = p;
                    r.size += p.size();
                }
                if (r.size == 0) return;
                r.owner = std::move(owner);
                std::lock_guard lock(l->mutex);
                l->output.push_back(std::move(r));
                l->cv.notify_all();
            }));
        ++links;
        return link;
    }

    // device_read: waits up to the call's time-out for a response and takes
    // what fits of it: `data` views it where it lies, `held` keeps it alive
    // until the reply has gone out (an 8 MB reply is never copied).
    long takeOutput(Link &link, const Device_ReadParms &p, Reply &held, long &reason)
    {
        reason = 0;
        held = Reply{};
        const bool forever = p.io_timeout == 0xFFFFFFFFul;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : p.io_timeout);
        std::unique_lock lock(link.mutex);
        while (link.output.empty()) {
            if (stopping.load() || link.ended) return kErrTimeout;
            auto now = std::chrono::steady_clock::now();
            if (!forever && now >= until) return kErrTimeout;
            link.cv.wait_for(lock, forever ? kStopCheck : std::min<std::chrono::steady_clock::duration>(until - now, kStopCheck));
        }
        const Reply &front = link.output.front();
        std::size_t n = std::min<std::size_t>(front.size - link.outPos, p.requestSize);
        held.count = viewsOf(front, link.outPos, n, held.parts);
        if (p.flags & kFlagTermCharSet) {
            std::size_t at = 0;
            for (std::size_t i = 0; i < held.count; ++i) {
                std::string_view &v = held.parts[i];
                if (const void *t = std::memchr(v.data(), static_cast<unsigned char>(p.termChar), v.size())) {
                    v = v.substr(0, static_cast<std::size_t>(static_cast<const char *>(t) - v.data()) + 1);
                    n = at + v.size();
                    held.count = i + 1;
                    reason |= kReasonChr;
                    break;
                }
                at += v.size();
            }
        }
        held.size = n;
        held.owner = front.owner;
        link.outPos += n;
        if (link.outPos == front.size) {
            reason |= kReasonEnd;
            link.output.pop_front();
            link.outPos = 0;
        } else if (!(reason & kReasonChr)) {
            reason |= kReasonReqCnt;
        }
        return kErrNone;
    }

    // Serves one core connection until the client or the instrument ends it.
    class CoreSession;
    void serveCore(Conn &c);

    void reap(bool all)
    {
        std::lock_guard lock(connsMutex);
        bool joined = false;
        for (auto it = conns.begin(); it != conns.end();) {
            if (all || (*it)->done.load()) {
                (*it)->thread.join();
                ::close((*it)->fd);
                it = conns.erase(it);
                joined = true;
            } else {
                ++it;
            }
        }
        if (joined) giveBackFreedMemory();
    }

    void acceptOn(int listenFd, bool core)
    {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (core) sendUnpacedToLoopback(fd);  // a device_read answers with a whole trace
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        // A portmapper connection is no client: it asks one question and goes.
        if (core) conn->slot = emulator.admitClient();
        Conn *raw = conn.get();
        std::lock_guard lock(connsMutex);
        conn->thread = std::thread([this, raw, core] {
            core ? serveCore(*raw) : servePortmapper(*raw);
            // Only now, with everything the connection held freed.
            raw->done.store(true);
        });
        conns.push_back(std::move(conn));
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd fds[4] = {{wake[0], POLLIN, 0}, {coreFd, POLLIN, 0}, {pmTcpFd, POLLIN, 0}, {pmUdpFd, POLLIN, 0}};
            const int r = ::poll(fds, ownPortmapper ? 4 : 2, 100);
            if (stopping.load() || (r > 0 && fds[0].revents != 0)) break;
            if (r > 0 && (fds[1].revents & POLLIN)) acceptOn(coreFd, true);
            if (r > 0 && ownPortmapper && (fds[2].revents & POLLIN)) acceptOn(pmTcpFd, false);
            if (r > 0 && ownPortmapper && (fds[3].revents & POLLIN)) answerUdp();
            reap(false);
        }
    }

    // A socket on the emulator's address; -1 when it cannot be bound.
    int bindSocket(int type, std::uint16_t onPort) { return zemro::sim::bindSocket(address, onPort, type); }

    void closeListeners()
    {
        for (int *fd : {&coreFd, &pmTcpFd, &pmUdpFd, &wake[0], &wake[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }
};

// ---- the core channel: one connection's calls ------------------------------------

// One core connection: its links, the write whose command runs next, and a
// write's answer held back to go out with the next call's.
class Vxi11Server::Impl::CoreSession {
public:
    CoreSession(Impl &server, Conn &conn)
        : server_(server), conn_(conn), in_(conn.fd, server.wake[0]), refused_(!conn.slot),
          intr_(std::make_shared<IntrChannel>())
    {
        std::lock_guard lock(server_.intrMutex);
        server_.intrChannels.push_back(intr_);
    }

    void serve()
    {
        while (open_ && !server_.stopping.load() && admitted() && in_.next(record_))
            if (!serveCall()) break;
        end();
    }

private:
    // The switches that spoil one call's reply (spoilNextReply,
    // replaceNextReply), taken as the call arrives.
    struct Faults {
        std::optional<bool> spoil;  // true: RPC error, false: XDR error
        std::optional<std::string> replacement;
        bool ownXid = false;
    };
    // What goes out for one call besides the reply header.
    struct Answer {
        std::string_view body[4];  // device_read's data, where it lies
        std::size_t bodyParts = 0;
        std::size_t cut = std::string::npos;  // dropNextRead
        bool requestMidway = false;           // requestServiceDuringNextReply: half the data, a request, the rest
        bool send = true;                     // false: the call gets no reply at all
    };

    // Without a client place the connection serves only until it has been
    // told so (create_link, error 9), or for a little while.
    bool admitted()
    {
        return !refused_ || in_.buffered() || pollWithWake(conn_.fd, POLLIN, server_.wake[0], kRefusedWaitMs);
    }

    // One call answered; false when it cannot be read and the connection ends.
    bool serveCall()
    {
        XDR x;
        xdrmem_create(&x, record_.data(), static_cast<u_int>(record_.size()), XDR_DECODE);
        Call call;
        if (!decodeCall(&x, call)) {
            xdr_destroy(&x);
            return false;
        }
        Faults faults = takeFaults(call.msg.rm_call.cb_proc);
        if (faults.spoil && *faults.spoil) {
            xdr_destroy(&x);
            buildReply(reply_, call.xid, Accept::GarbageArgs, 0, [](XDR *) {});
            open_ = sendRecord(conn_.fd, reply_, {}, std::string::npos, deferred_);
            deferred_.clear();
            return true;
        }
        Answer answer;
        const bool decoded = dispatch(&x, call, answer);
        xdr_destroy(&x);
        if (!decoded) buildReply(reply_, call.xid, Accept::GarbageArgs, 0, [](XDR *) {});
        send(call, faults, answer);
        noteHangUp();
        return true;
    }

    Faults takeFaults(rpcproc_t procedure)
    {
        Faults faults;
        std::lock_guard lock(server_.knobMutex);
        faults.spoil.swap(server_.spoil);
        if (server_.replacement && procedure == server_.replacementProcedure) {
            faults.replacement.swap(server_.replacement);
            faults.ownXid = server_.replacementOwnXid;
        }
        return faults;
    }

    // Builds the reply to a call; false when its arguments cannot be decoded.
    bool dispatch(XDR *x, const Call &call, Answer &answer)
    {
        if (call.msg.rm_call.cb_prog != DEVICE_CORE) return acceptOnly(call, Accept::ProgUnavail);
        if (call.msg.rm_call.cb_vers != DEVICE_CORE_VERSION) return acceptOnly(call, Accept::ProgMismatch);
        const rpcproc_t procedure = call.msg.rm_call.cb_proc;
        switch (procedure) {
        case 0: return acceptOnly(call, Accept::Success);
        case create_link: return withArgs(x, xdr_Create_LinkParms, [&](Create_LinkParms &) { onCreateLink(call); });
        case device_write:
            return withArgs(x, xdr_Device_WriteParms, [&](Device_WriteParms &p) { onWrite(call, p, answer); });
        case device_read:
            return withArgs(x, xdr_Device_ReadParms, [&](Device_ReadParms &p) { onRead(call, p, answer); });
        case device_readstb:
            return withArgs(x, xdr_Device_GenericParms, [&](Device_GenericParms &p) { onReadStb(call, p); });
        case device_clear:
        case device_trigger:
        case device_remote:
        case device_local:
            return withArgs(x, xdr_Device_GenericParms, [&](Device_GenericParms &p) {
                onGeneric(call, procedure, p.lid, access(p.lid, p.flags, p.lock_timeout));
            });
        case device_lock:
            return withArgs(x, xdr_Device_LockParms, [&](Device_LockParms &p) { onLock(call, p); });
        case device_unlock:
        case destroy_link:
            return withArgs(x, xdr_Device_Link, [&](Device_Link &lid) { onGeneric(call, procedure, lid, kErrNone); });
        case device_enable_srq:
            return withArgs(x, xdr_Device_EnableSrqParms, [&](Device_EnableSrqParms &p) { onEnableSrq(call, p); });
        case create_intr_chan:
            return withArgs(x, xdr_Device_RemoteFunc, [&](Device_RemoteFunc &p) { onCreateIntrChan(call, p); });
        case destroy_intr_chan: onDestroyIntrChan(call); return true;
        case device_docmd: onUnsupported(call, procedure); return true;
        default: return acceptOnly(call, Accept::ProcUnavail);
        }
    }

    // A reply with no result: the call is accepted, or refused as `stat` says.
    bool acceptOnly(const Call &call, Accept stat)
    {
        buildReply(reply_, call.xid, stat, 0, [](XDR *) {});
        return true;
    }

    Link *linkOf(long lid)
    {
        auto it = links_.find(lid);
        return it == links_.end() ? nullptr : it->second.get();
    }

    // An I/O call of link `lid` while another client holds the lock: it
    // waits for it up to its lock_timeout with waitlock, or fails at once
    // (error 11).  A client that hangs up ends the wait.
    long access(long lid, long flags, u_long lockTimeout)
    {
        Link *link = linkOf(lid);
        if (!link) return kErrNone;  // the call says "invalid link" itself
        InstrumentLock &locks = server_.emulator.instrumentLock();
        const auto wait = (flags & kFlagWaitLock) == 0  ? std::chrono::milliseconds::zero()
                          : lockTimeout == 0xFFFFFFFFul ? InstrumentLock::kForever
                                                        : std::chrono::milliseconds(lockTimeout);
        return locks.waitForAccess(link->owner, wait, [this] { return gone(); }) ? kErrNone : kErrLocked;
    }

    bool gone() const
    {
        if (server_.stopping.load()) return true;
        pollfd p{conn_.fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // device_lock: the instrument's exclusive lock for the link, waited for
    // up to lock_timeout with waitlock.  A link that holds it already keeps
    // it: the lock does not nest, one device_unlock frees it.
    void onLock(const Call &call, const Device_LockParms &p)
    {
        Device_Error r{kErrNone};
        if (Link *link = linkOf(p.lid)) {
            InstrumentLock &locks = server_.emulator.instrumentLock();
            const auto wait = (p.flags & kFlagWaitLock) == 0   ? std::chrono::milliseconds::zero()
                              : p.lock_timeout == 0xFFFFFFFFul ? InstrumentLock::kForever
                                                               : std::chrono::milliseconds(p.lock_timeout);
            if (locks.lockExclusive(link->owner, wait, [this] { return gone(); }) == InstrumentLock::Result::Failed)
                r.error = kErrLocked;
        } else {
            r.error = kErrInvalidLink;
        }
        buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
    }

    void onCreateLink(const Call &call)
    {
        Create_LinkResp r{};
        bool refuse;
        {
            std::lock_guard lock(server_.knobMutex);
            refuse = server_.refuseLink;
            r.maxRecvSize = server_.maxRecv;
        }
        if (refused_) {
            r.error = kErrOutOfResources;
            open_ = false;  // once the client has been told
        } else if (refuse) {
            r.error = kErrNotAccessible;
        } else {
            r.lid = server_.nextLink.fetch_add(1);
            links_[r.lid] = server_.openLink(conn_.fd);
        }
        buildReply(reply_, call.xid, Accept::Success, 32, [&](XDR *o) { xdr_Create_LinkResp(o, &r); });
    }

    // The bytes are handed to the link's runner once the reply is built (see send).
    void onWrite(const Call &call, const Device_WriteParms &p, Answer &answer)
    {
        Device_WriteResp r{};
        Link *link = linkOf(p.lid);
        std::uint32_t limit;
        {
            std::lock_guard lock(server_.knobMutex);
            limit = server_.maxRecv;
            std::vector<WritePiece> &writes = server_.writes;
            if (writes.size() >= kWritesKept) writes.erase(writes.begin(), writes.begin() + kWritesKept / 2);
            writes.push_back({p.data.data_len, (p.flags & 0x08) != 0});
        }
        bool swallow;
        {
            std::lock_guard lock(server_.knobMutex);
            swallow = server_.swallowWrites;
        }
        if (swallow) {
            answer.send = false;  // and the bytes are not taken
            return;
        }
        if (!link) {
            r.error = kErrInvalidLink;
        } else if (long locked = access(p.lid, p.flags, p.lock_timeout); locked != kErrNone) {
            r.error = locked;  // the bytes are not taken
        } else {
            // More than we said we take: take what we said.
            std::size_t n = std::min<std::size_t>(p.data.data_len, limit);
            runEnd_ = (p.flags & 0x08) != 0 && n == p.data.data_len;
            toRun_.assign(p.data.data_val, n);
            runOn_ = links_[p.lid];
            r.size = static_cast<u_long>(n);
        }
        buildReply(reply_, call.xid, Accept::Success, 16, [&](XDR *o) { xdr_Device_WriteResp(o, &r); });
    }

    void onRead(const Call &call, const Device_ReadParms &p, Answer &answer)
    {
        bool swallow, drop;
        {
            std::lock_guard lock(server_.knobMutex);
            swallow = server_.swallowReads;
            drop = server_.dropRead;
            server_.dropRead = false;
        }
        if (swallow) {
            answer.send = false;
            return;
        }
        long error = kErrInvalidLink, reason = 0;
        held_ = Reply{};
        if (Link *link = linkOf(p.lid)) {
            error = access(p.lid, p.flags, p.lock_timeout);
            if (error == kErrNone) error = server_.takeOutput(*link, p, held_, reason);
        }
        // The header and the counts; the data goes out where it lies.
        buildReply(reply_, call.xid, Accept::Success, 12, [&](XDR *o) {
            u_int len = static_cast<u_int>(held_.size);
            xdr_long(o, &error);
            xdr_long(o, &reason);
            xdr_u_int(o, &len);
        });
        answer.bodyParts = held_.count;
        std::copy(held_.parts, held_.parts + held_.count, answer.body);
        if (drop) answer.cut = held_.size / 2;
        else if (held_.size >= 2) answer.requestMidway = server_.emulator.takeServiceRequestDuringReply(held_.size);
    }

    void onReadStb(const Call &call, const Device_GenericParms &p)
    {
        Device_ReadStbResp r{};
        Link *link = linkOf(p.lid);
        r.error = link ? access(p.lid, p.flags, p.lock_timeout) : kErrInvalidLink;
        if (link && r.error == kErrNone) {
            // Once the commands written so far have run, so that a query
            // sent just before sets "message available".
            const bool forever = p.io_timeout == 0xFFFFFFFFul;
            if (!link->caughtUp(forever ? std::nullopt
                                        : std::optional<std::chrono::steady_clock::duration>(
                                              std::chrono::milliseconds(p.io_timeout)),
                                [&] { return server_.stopping.load(); }))
                r.error = kErrTimeout;
        }
        if (link && r.error == kErrNone) {
            std::lock_guard lock(link->mutex);
            int stb = server_.emulator.statusByte();
            if (!link->output.empty()) stb |= 0x10;
            r.stb = static_cast<u_char>(stb);
        }
        buildReply(reply_, call.xid, Accept::Success, 8, [&](XDR *o) { xdr_Device_ReadStbResp(o, &r); });
    }

    // The calls that answer only an error: clear, trigger, remote, local,
    // lock, unlock and destroy_link.
    // `locked`: what the lock said of the call (access).
    void onGeneric(const Call &call, rpcproc_t procedure, long lid, long locked)
    {
        Device_Error r{};
        Link *link = linkOf(lid);
        r.error = !link ? kErrInvalidLink : locked;
        if (link && r.error == kErrNone && procedure == device_clear) link->clear();  // see Link::clear
        if (link && procedure == device_unlock && !server_.emulator.instrumentLock().releaseExclusive(link->owner))
            r.error = kErrNoLock;
        if (link && procedure == destroy_link) {
            server_.emulator.instrumentLock().releaseAll(link->owner);
            {
                std::lock_guard lock(intr_->mutex);
                intr_->handles.erase(lid);
            }
            link->finish();
            links_.erase(lid);
            --server_.links;
        }
        buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
    }

    // The client's interrupt channel: one per core connection, reached at
    // the address and port it names.
    void onCreateIntrChan(const Call &call, const Device_RemoteFunc &p)
    {
        Device_Error r{kErrNone};
        bool refuse;
        {
            std::lock_guard knobs(server_.knobMutex);
            refuse = server_.refuseIntr;
        }
        std::lock_guard lock(intr_->mutex);
        if (refuse) r.error = kErrOutOfResources;
        else if (intr_->fd >= 0) r.error = kErrChannelExists;
        else if (p.progNum != DEVICE_INTR || p.progVers != DEVICE_INTR_VERSION || p.progFamily != DEVICE_TCP)
            r.error = kErrParameter;
        else if ((intr_->fd = connectIntr(p.hostAddr, p.hostPort)) < 0)
            r.error = kErrOutOfResources;
        buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
    }

    void onDestroyIntrChan(const Call &call)
    {
        Device_Error r{kErrNone};
        {
            std::lock_guard lock(intr_->mutex);
            if (intr_->fd < 0) r.error = kErrNoChannel;
            intr_->close();
        }
        buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
    }

    void onEnableSrq(const Call &call, const Device_EnableSrqParms &p)
    {
        Device_Error r{linkOf(p.lid) ? kErrNone : kErrInvalidLink};
        if (r.error == kErrNone) {
            std::lock_guard lock(intr_->mutex);
            if (p.enable) intr_->handles[p.lid].assign(p.handle.handle_val, p.handle.handle_len);
            else intr_->handles.erase(p.lid);
        }
        buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
    }

    // No commands of other buses here.
    void onUnsupported(const Call &call, rpcproc_t procedure)
    {
        if (procedure == device_docmd) {
            Device_DocmdResp d{};
            d.error = kErrNotSupported;
            buildReply(reply_, call.xid, Accept::Success, 8, [&](XDR *o) { xdr_Device_DocmdResp(o, &d); });
        } else {
            Device_Error r{kErrNotSupported};
            buildReply(reply_, call.xid, Accept::Success, 4, [&](XDR *o) { xdr_Device_Error(o, &r); });
        }
    }

    // A write's command starts while its reply goes out; then the reply, or
    // what a fault switch sends instead.
    void send(const Call &call, Faults &faults, const Answer &answer)
    {
        if (runOn_) runOn_->hand(std::move(toRun_), runEnd_);
        const bool waited = !sendInstead(call, faults, answer) && sendReply(answer);
        held_ = Reply{};
        if (runOn_) {
            if (!waited) runOn_->caughtUp(kBriefRun, [] { return false; });
            runOn_.reset();
        }
    }

    // What a fault switch sends in place of the reply; false when none is on.
    bool sendInstead(const Call &call, Faults &faults, const Answer &answer)
    {
        if (faults.replacement) {
            // Whatever the client was owed goes first, then the bytes asked
            // for, and the connection ends: nothing after them can be in step.
            std::string &bytes = *faults.replacement;
            if (faults.ownXid && bytes.size() >= 8)
                for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>(call.xid >> (24 - 8 * b));
            iovec iov[2] = {{deferred_.data(), deferred_.size()}, {bytes.data(), bytes.size()}};
            sendAllv(conn_.fd, deferred_.empty() ? iov + 1 : iov, deferred_.empty() ? 1 : 2);
            deferred_.clear();
            open_ = false;
        } else if (!answer.send) {
            // No reply at all; one held back still goes.
            if (!deferred_.empty()) {
                iovec iov{deferred_.data(), deferred_.size()};
                open_ = sendAllv(conn_.fd, &iov, 1);
                deferred_.clear();
            }
        } else if (faults.spoil && !*faults.spoil) {
            // An XDR error: the record ends inside the result.
            reply_.resize(reply_.size() >= 26 ? reply_.size() - 2 : reply_.size());
            open_ = sendRecord(conn_.fd, reply_, {}, std::string::npos, deferred_);
            deferred_.clear();
        } else {
            return false;
        }
        return true;
    }

    // Sends the reply after any held back, or holds a write's reply back;
    // true when it waited for the write's command already.
    bool sendReply(const Answer &answer)
    {
        // The client sent its next call along with this write (a query's
        // read), and the command has run already: both answers go out in
        // one send, so the client wakes once for the two.  A command that
        // takes longer has its write answered at once.
        const bool batch = runOn_ && deferred_.empty() && in_.buffered();
        if (batch && runOn_->caughtUp(kBriefRun, [] { return false; })) {
            deferred_ = marked(reply_);
            return true;
        }
        if (answer.requestMidway) {
            sendWithRequestMidway(answer);
            return batch;
        }
        open_ = sendRecord(conn_.fd, reply_, std::span<const std::string_view>(answer.body, answer.bodyParts),
                           answer.cut, deferred_) &&
                answer.cut == std::string::npos && open_;
        deferred_.clear();
        return batch;
    }

    // The device_read's record in two sends, the instrument requesting
    // service between them: the interrupt call comes while the client
    // still reads this reply.
    void sendWithRequestMidway(const Answer &answer)
    {
        std::size_t size = 0;
        for (std::size_t i = 0; i < answer.bodyParts; ++i) size += answer.body[i].size();
        const std::size_t half = size / 2;
        const std::span<const std::string_view> body(answer.body, answer.bodyParts);
        open_ = sendRecord(conn_.fd, reply_, body, half, deferred_) && open_;
        deferred_.clear();
        if (!open_) return;
        server_.emulator.requestServiceNow();
        static const char pad[4] = {0, 0, 0, 0};
        iovec iov[6];
        int count = 0;
        std::size_t skip = half;
        for (std::string_view b : body) {
            const std::size_t n = std::min(skip, b.size());
            skip -= n;
            if (n < b.size()) iov[count++] = {const_cast<char *>(b.data() + n), b.size() - n};
        }
        iov[count++] = {const_cast<char *>(pad), (4 - size % 4) % 4};
        open_ = sendAllv(conn_.fd, iov, count);
    }

    // The instrument hung up on a link: the connection ends.
    void noteHangUp()
    {
        for (auto &[lid, link] : links_) {
            std::lock_guard lock(link->mutex);
            if (link->ended && link->output.empty()) open_ = false;
        }
    }

    void end()
    {
        if (!deferred_.empty()) {
            iovec iov{deferred_.data(), deferred_.size()};
            sendAllv(conn_.fd, &iov, 1);
        }
        ::shutdown(conn_.fd, SHUT_RDWR);
        for (auto &[lid, link] : links_) {
            server_.emulator.instrumentLock().releaseAll(link->owner);
            link->finish();
            --server_.links;
        }
        conn_.slot.release();  // the client has gone: its place is free before the thread is reaped
        std::lock_guard lock(server_.intrMutex);
        std::erase(server_.intrChannels, intr_);
        std::lock_guard channel(intr_->mutex);
        intr_->close();
    }

    Impl &server_;
    Conn &conn_;
    std::map<long, std::shared_ptr<Link>> links_;
    std::string record_, reply_;
    RecordReader in_;
    Reply held_;  // what a device_read's reply sends from, until it has gone
    // A write's bytes, handed to its link's runner.
    std::shared_ptr<Link> runOn_;
    std::string toRun_;
    bool runEnd_ = false;
    std::string deferred_;  // a write's reply held back to go out with the next one
    bool open_ = true;
    const bool refused_;
    const std::shared_ptr<IntrChannel> intr_;
};

void Vxi11Server::Impl::serveCore(Conn &c) { CoreSession(*this, c).serve(); }

Vxi11Server::Vxi11Server(FramedHost &emulator) : impl_(std::make_unique<Impl>(emulator))
{
    impl_->address = emulator.bindAddress();
}

Vxi11Server::~Vxi11Server() { stop(); }

bool Vxi11Server::start()
{
    Impl &d = *impl_;
    if (d.acceptor.joinable()) return true;
    d.stopping = false;
    d.failure.clear();
    d.coreFd = d.bindSocket(SOCK_STREAM, 0);
    if (d.coreFd < 0 || ::pipe2(d.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        d.failure = listenFailure(d.address, 0, errno);
        d.closeListeners();
        return false;
    }
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(d.coreFd, reinterpret_cast<sockaddr *>(&a), &len);
    d.port = ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(a).sin6_port
                                           : reinterpret_cast<sockaddr_in &>(a).sin_port);
    d.pmTcpFd = d.bindSocket(SOCK_STREAM, kPortmapperPort);
    int why = errno;  // the cause to report, should the registration fail too
    d.pmUdpFd = d.pmTcpFd >= 0 ? d.bindSocket(SOCK_DGRAM, kPortmapperPort) : -1;
    if (d.pmTcpFd >= 0 && d.pmUdpFd < 0) why = errno;
    d.ownPortmapper = d.pmTcpFd >= 0 && d.pmUdpFd >= 0;
    if (!d.ownPortmapper) {
        // Port 111 is someone else's: most likely the system's rpcbind.
        for (int *fd : {&d.pmTcpFd, &d.pmUdpFd})
            if (*fd >= 0) ::close(*fd), *fd = -1;
        d.registered = registerWithSystem(d.port);
        if (!d.registered) {
            // What the user can act on is the port that was taken, not the
            // registration's own failure.
            d.failure = listenFailure(d.address, kPortmapperPort, why);
            d.closeListeners();
            return false;
        }
    }
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
    d.srqListener = d.emulator.listenForServiceRequests([&d](int stb) { d.serviceRequest(stb); });
    return true;
}

void Vxi11Server::stop()
{
    Impl &d = *impl_;
    if (!d.acceptor.joinable()) return;
    d.emulator.stopListening(d.srqListener);
    d.stopping = true;
    const char byte = 'x';
    [[maybe_unused]] const ssize_t w = ::write(d.wake[1], &byte, 1);
    d.acceptor.join();
    {
        std::lock_guard lock(d.connsMutex);
        for (auto &c : d.conns) ::shutdown(c->fd, SHUT_RDWR);
    }
    d.reap(true);
    if (d.registered) unregisterFromSystem();
    d.registered = false;
    d.closeListeners();
}

std::string Vxi11Server::resource() const
{
    const std::string &a = impl_->address;
    return "TCPIP::" + (a.find(':') != std::string::npos ? "[" + a + "]" : a) + "::inst0::INSTR";
}

std::string Vxi11Server::startFailure() const { return impl_->failure; }

std::uint16_t Vxi11Server::corePort() const { return impl_->port; }
bool Vxi11Server::ownPortmapper() const { return impl_->ownPortmapper; }

void Vxi11Server::setNoPort(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->noPort = on;
}

void Vxi11Server::setRefuseLink(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->refuseLink = on;
}

void Vxi11Server::setRefuseInterruptChannel(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->refuseIntr = on;
}

void Vxi11Server::setSwallowReads(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->swallowReads = on;
}

void Vxi11Server::setSwallowWrites(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->swallowWrites = on;
}

void Vxi11Server::dropNextRead()
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->dropRead = true;
}

void Vxi11Server::spoilNextReply(bool rpc)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->spoil = rpc;
}

void Vxi11Server::replaceNextReply(std::uint32_t procedure, std::string bytes, bool ownXid)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->replacement = std::move(bytes);
    impl_->replacementProcedure = procedure;
    impl_->replacementOwnXid = ownXid;
}

void Vxi11Server::setMaxRecvSize(std::uint32_t bytes)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->maxRecv = bytes;
}

std::vector<Vxi11Server::WritePiece> Vxi11Server::writes() const
{
    std::lock_guard lock(impl_->knobMutex);
    return impl_->writes;
}

void Vxi11Server::clearWrites()
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->writes.clear();
}

std::size_t Vxi11Server::linkCount() const { return impl_->links.load(); }

std::size_t Vxi11Server::interruptChannelCount() const
{
    std::lock_guard lock(impl_->intrMutex);
    std::size_t n = 0;
    for (const auto &c : impl_->intrChannels) {
        std::lock_guard channel(c->mutex);
        if (c->fd >= 0) ++n;
    }
    return n;
}

std::size_t Vxi11Server::serviceRequestLinkCount() const
{
    std::lock_guard lock(impl_->intrMutex);
    std::size_t n = 0;
    for (const auto &c : impl_->intrChannels) {
        std::lock_guard channel(c->mutex);
        n += c->handles.size();
    }
    return n;
}

std::size_t Vxi11Server::connectionCount() const
{
    std::lock_guard lock(impl_->connsMutex);
    return static_cast<std::size_t>(std::count_if(impl_->conns.begin(), impl_->conns.end(),
                                                  [](const auto &c) { return !c->done.load(); }));
}

}  // namespace zemro::sim
