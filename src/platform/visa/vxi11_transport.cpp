#include "vxi11_transport.h"

#include <fcntl.h>
#include <rpc/rpc.h>
// after rpc.h, which it needs
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io_trace.h"
#include "tcp_transport.h"
#include "vxi11.h"

namespace zemro::visa {
namespace {

constexpr std::uint16_t kPortmapperPort = 111;
// The RPC waits this much longer than the I/O time-out it passes, so that an
// instrument that honours the time-out answers with its own error first.
constexpr ViUInt32 kRpcGraceMs = 500;
// A link with no time limit still gets an RPC time-out (a day) that the
// client library can represent.
constexpr ViUInt32 kInfiniteRpcMs = 86400000;
// Record-marking buffers of the RPC client.
constexpr u_int kRpcBufferSize = 256 * 1024;
// Small reads ask the instrument for this much and are served from it, so
// that the session's byte-wise scans cost no round trip each.  Reads at least
// this large go straight into the caller's memory.
constexpr std::size_t kReadAhead = 256 * 1024;
// destroy_link on close: the instrument may be gone, so close never waits long.
constexpr ViUInt32 kDestroyLinkMs = 500;

constexpr long kFlagEnd = 0x08;
constexpr long kReasonEnd = 0x04;

std::atomic<long> gClientId{1};

// Milliseconds left of a deadline as VXI-11 carries them.
u_long remainingMs(const Deadline &deadline)
{
    int ms = deadline.pollTimeout();
    return ms < 0 ? 0xFFFFFFFFul : static_cast<u_long>(ms);
}

timeval rpcTimeout(u_long ioMs)
{
    u_long ms = ioMs >= kInfiniteRpcMs ? kInfiniteRpcMs : ioMs + kRpcGraceMs;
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
    case 4:   // invalid link identifier: the instrument forgot our link
    case 6: return VI_ERROR_CONN_LOST;
    default: return VI_ERROR_IO;
    }
}

// A device_read reply decoded straight into a buffer of ours, refusing more
// data than was asked for (the generated routine would allocate instead).
struct ReadResult {
    Device_ErrorCode error = 0;
    long reason = 0;
    char *data = nullptr;
    u_int capacity = 0;
    u_int length = 0;
};

extern "C" bool_t xdrReadResult(XDR *xdrs, ReadResult *r)
{
    if (xdrs->x_op != XDR_DECODE) return FALSE;
    if (!xdr_long(xdrs, &r->error) || !xdr_long(xdrs, &r->reason) || !xdr_u_int(xdrs, &r->length)) return FALSE;
    if (r->length > r->capacity) return FALSE;
    return xdr_opaque(xdrs, r->data, r->length);
}

template <typename T>
xdrproc_t proc(bool_t (*f)(XDR *, T *))
{
    return reinterpret_cast<xdrproc_t>(f);
}

// An RPC client on a connected socket of ours, so that connecting obeys our
// deadline and a close from another thread can wake a call in progress.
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
        rpc_.release();
        linked_ = false;
        ViStatus st = rpc_.open(host_, port_, deadline, DEVICE_CORE, DEVICE_CORE_VERSION, peer_);
        if (st < VI_SUCCESS) return VI_ERROR_RSRC_NFOUND;

        Create_LinkParms parms{};
        parms.clientId = gClientId.fetch_add(1);
        parms.lockDevice = FALSE;
        parms.lock_timeout = remainingMs(deadline);
        parms.device = const_cast<char *>(device_.c_str());
        Create_LinkResp resp{};
        clnt_stat cs = rpc_.call(create_link, proc(xdr_Create_LinkParms), &parms, proc(xdr_Create_LinkResp), &resp,
                                 remainingMs(deadline));
        if (cs != RPC_SUCCESS) st = VI_ERROR_RSRC_NFOUND;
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
        wakeFd_.store(rpc_.fd);
        // The smallest size the protocol allows, should an instrument say less.
        maxRecv_ = std::max<u_long>(resp.maxRecvSize, 1024);
        return VI_SUCCESS;
    }

    ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline, std::size_t &sent) override
    {
        sent = 0;
        InCall busy(inCall_);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        // Pieces no larger than the instrument takes; only the last one ends
        // the message.  A piece taken in part is sent on from where it stopped.
        for (int idle = 0; idle < 3;) {
            std::size_t n = std::min<std::size_t>(count - sent, maxRecv_);
            bool last = sent + n == count;
            bool end = last && !continued_;
            Device_WriteParms parms{};
            parms.lid = link_;
            parms.io_timeout = remainingMs(deadline);
            parms.lock_timeout = parms.io_timeout;
            parms.flags = end ? kFlagEnd : 0;
            parms.data.data_len = static_cast<u_int>(n);
            parms.data.data_val = reinterpret_cast<char *>(const_cast<ViByte *>(data + sent));
            Device_WriteResp resp{};
            clnt_stat cs = rpc_.call(device_write, proc(xdr_Device_WriteParms), &parms, proc(xdr_Device_WriteResp),
                                     &resp, parms.io_timeout);
            ViStatus st = cs != RPC_SUCCESS ? rpcFailure(cs) : deviceError(resp.error);
            std::size_t took = st >= VI_SUCCESS ? std::min<std::size_t>(resp.size, n) : 0;
            if (trace::enabled())
                trace::record(session_, "device_write", '>', nullptr, took, st, end ? "(END)" : nullptr);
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
        if (pos_ < len_) {
            got = std::min(count, len_ - pos_);
            std::memcpy(buf, ahead_.data() + pos_, got);
            pos_ += got;
            end = pos_ == len_ && aheadEnd_;
            return VI_SUCCESS;
        }
        InCall busy(inCall_);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        if (count == 0) return VI_SUCCESS;
        const bool direct = count >= kReadAhead;
        if (!direct && ahead_.size() < kReadAhead) ahead_.resize(kReadAhead);
        ReadResult r;
        r.data = direct ? reinterpret_cast<char *>(buf) : reinterpret_cast<char *>(ahead_.data());
        r.capacity = static_cast<u_int>(std::min<std::size_t>(direct ? count : kReadAhead, 0x7FFFFFFF));
        Device_ReadParms parms{};
        parms.lid = link_;
        parms.requestSize = r.capacity;
        parms.io_timeout = remainingMs(deadline);
        parms.lock_timeout = parms.io_timeout;
        parms.flags = 0;  // the session finds termination characters itself
        parms.termChar = '\n';
        clnt_stat cs = rpc_.call(device_read, proc(xdr_Device_ReadParms), &parms, proc(xdrReadResult), &r,
                                 parms.io_timeout);
        ViStatus st = cs != RPC_SUCCESS ? rpcFailure(cs) : deviceError(r.error);
        if (trace::enabled()) {
            char note[32];
            std::snprintf(note, sizeof note, "(reason 0x%lX)", st >= VI_SUCCESS ? r.reason : 0L);
            trace::record(session_, "device_read", '<', nullptr, st >= VI_SUCCESS ? r.length : 0, st, note);
        }
        if (st < VI_SUCCESS) return st;
        const bool ended = (r.reason & kReasonEnd) != 0;
        if (direct) {
            got = r.length;
            end = ended;
            return VI_SUCCESS;
        }
        pos_ = 0;
        len_ = r.length;
        aheadEnd_ = ended;
        return read(buf, count, deadline, got, end);
    }

    ViStatus clear(std::size_t &discarded) override
    {
        discarded = len_ - pos_;
        pos_ = len_ = 0;
        InCall busy(inCall_);
        if (ViStatus st = usable(Deadline::after(kClearMs)); st < VI_SUCCESS) return st;
        Device_GenericParms parms{};
        parms.lid = link_;
        parms.flags = 0;
        parms.lock_timeout = parms.io_timeout = kClearMs;
        Device_Error resp{};
        clnt_stat cs = rpc_.call(device_clear, proc(xdr_Device_GenericParms), &parms, proc(xdr_Device_Error), &resp,
                                 parms.io_timeout);
        ViStatus st = cs != RPC_SUCCESS ? rpcFailure(cs) : deviceError(resp.error);
        if (trace::enabled()) trace::record(session_, "device_clear", '-', nullptr, 0, st);
        return st;
    }

    ViStatus readStatusByte(ViUInt16 &stb, const Deadline &deadline) override
    {
        // A serial poll runs beside the data: what was read ahead stays.
        InCall busy(inCall_);
        if (ViStatus st = usable(deadline); st < VI_SUCCESS) return st;
        Device_GenericParms parms{};
        parms.lid = link_;
        parms.flags = 0;
        parms.lock_timeout = parms.io_timeout = remainingMs(deadline);
        Device_ReadStbResp resp{};
        clnt_stat cs = rpc_.call(device_readstb, proc(xdr_Device_GenericParms), &parms, proc(xdr_Device_ReadStbResp),
                                 &resp, parms.io_timeout);
        ViStatus st = cs != RPC_SUCCESS ? rpcFailure(cs) : deviceError(resp.error);
        if (trace::enabled()) {
            char note[24] = "";
            if (st >= VI_SUCCESS) std::snprintf(note, sizeof note, "(stb 0x%02X)", static_cast<unsigned>(resp.stb));
            trace::record(session_, "device_readstb", '<', nullptr, 0, st, note);
        }
        if (st >= VI_SUCCESS) stb = resp.stb;
        return st;
    }

    void continueMessage(bool on) override { continued_ = on; }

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
        if (linked_ && !broken_ && !relink_ && !shut_.load()) {
            Device_Link lid = link_;
            Device_Error resp{};
            clnt_stat cs = rpc_.call(destroy_link, proc(xdr_Device_Link), &lid, proc(xdr_Device_Error), &resp,
                                     kDestroyLinkMs - kRpcGraceMs);
            if (trace::enabled())
                trace::record(session_, "destroy_link", '-', nullptr, 0,
                              cs != RPC_SUCCESS ? rpcFailure(cs) : deviceError(resp.error));
        }
        linked_ = false;
        wakeFd_.store(-1);
        rpc_.release();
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
        if (st < VI_SUCCESS) broken_ = true;
        return st < VI_SUCCESS ? VI_ERROR_CONN_LOST : VI_SUCCESS;
    }

    ViStatus rpcFailure(clnt_stat cs)
    {
        rpc_err err{};
        clnt_geterr(rpc_.client, &err);
        switch (cs) {
        case RPC_TIMEDOUT:
            relink_ = true;
            return VI_ERROR_TMO;
        case RPC_CANTSEND:
            // Part of a record may have gone out: the stream is spoilt.
            broken_ = true;
            return err.re_errno == EAGAIN || err.re_errno == EWOULDBLOCK ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
        case RPC_CANTRECV:
            broken_ = true;
            return VI_ERROR_CONN_LOST;
        default:
            // A reply the protocol does not allow (RPC or XDR error): the
            // instrument is talking, but not sense.
            return VI_ERROR_IO;
        }
    }

    const ViSession session_;
    std::string peer_, host_, device_;
    std::uint16_t port_ = 0;
    bool relink_ = false;     // the next call first connects and links anew
    bool continued_ = false;  // the writes are pieces of one message: no END
    RpcClient rpc_;
    Device_Link link_ = 0;
    bool linked_ = false;
    bool broken_ = false;
    u_long maxRecv_ = 1024;
    std::vector<ViByte> ahead_;
    std::size_t pos_ = 0, len_ = 0;
    bool aheadEnd_ = false;
    std::atomic<bool> closed_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> inCall_{false};  // a write, read or clear is under way
    std::atomic<bool> shut_{false};    // abort() shut the socket down
    std::atomic<int> wakeFd_{-1};  // the socket abort() shuts down, read without the session's lock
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
