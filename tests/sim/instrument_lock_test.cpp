// SPDX-License-Identifier: MIT
// The emulator's lock, asked for in the protocols' own messages by raw
// clients: one lock for the VXI-11 links and the HiSLIP sessions, I/O of
// another link refused with error 11 (at once, or after its lock_timeout
// with waitlock), HiSLIP requests that wait their time-out, a HiSLIP
// client's commands held back under another's exclusive lock, and a
// client's locks gone with its connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "emulator.h"
#include "hislip_protocol.h"
#include "servers/hislip_server.h"
#include "servers/vxi11_server.h"
#include "sim_client.h"
#include "test_transport.h"
#include "vxi11.h"

namespace zemro::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace hs = zemro::visa::hislip;

constexpr long kWaitLock = 0x01, kEnd = 0x08;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A VXI-11 link over the RPC library, calls answered within 10 s.
class Link {
public:
    Link(const std::string &address, std::uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        int sock = RPC_ANYSOCK;
        client_ = clnttcp_create(&a, DEVICE_CORE, DEVICE_CORE_VERSION, &sock, 0, 0);
        if (client_ == nullptr) return;
        Create_LinkParms parms{};
        parms.device = const_cast<char *>("inst0");
        Create_LinkResp resp{};
        if (call(create_link, xdr_Create_LinkParms, &parms, xdr_Create_LinkResp, &resp) && resp.error == 0) lid_ = resp.lid;
    }
    ~Link() { close(); }
    void close()
    {
        if (client_ != nullptr) clnt_destroy(client_);  // the connection, and the link with it
        client_ = nullptr;
    }
    bool linked() const { return client_ != nullptr && lid_ >= 0; }

    long lock(long flags, u_long timeout)
    {
        Device_LockParms p{lid_, flags, timeout};
        Device_Error r{-1};
        return call(device_lock, xdr_Device_LockParms, &p, xdr_Device_Error, &r) ? r.error : -1;
    }
    long unlock()
    {
        Device_Link lid = lid_;
        Device_Error r{-1};
        return call(device_unlock, xdr_Device_Link, &lid, xdr_Device_Error, &r) ? r.error : -1;
    }
    long write(const std::string &data, long flags, u_long lockTimeout)
    {
        Device_WriteParms p{};
        p.lid = lid_;
        p.io_timeout = 2000;
        p.lock_timeout = lockTimeout;
        p.flags = flags | kEnd;
        p.data.data_len = static_cast<u_int>(data.size());
        p.data.data_val = const_cast<char *>(data.data());
        Device_WriteResp r{-1, 0};
        return call(device_write, xdr_Device_WriteParms, &p, xdr_Device_WriteResp, &r) ? r.error : -1;
    }
    long read(std::string &data, long flags, u_long lockTimeout)
    {
        Device_ReadParms p{};
        p.lid = lid_;
        p.requestSize = 4096;
        p.io_timeout = 2000;
        p.lock_timeout = lockTimeout;
        p.flags = flags;
        Device_ReadResp r{};
        const bool ok = call(device_read, xdr_Device_ReadParms, &p, xdr_Device_ReadResp, &r);
        if (ok && r.error == 0) data.assign(r.data.data_val, r.data.data_len);
        const long error = ok ? r.error : -1;
        if (ok) xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char *>(&r));
        return error;
    }

private:
    template <typename A, typename R>
    bool call(u_long procedure, bool_t (*encode)(XDR *, A *), A *args, bool_t (*decode)(XDR *, R *), R *result)
    {
        const timeval limit{10, 0};
        return clnt_call(client_, procedure, reinterpret_cast<xdrproc_t>(encode), reinterpret_cast<char *>(args),
                         reinterpret_cast<xdrproc_t>(decode), reinterpret_cast<char *>(result), limit) == RPC_SUCCESS;
    }

    CLIENT *client_ = nullptr;
    long lid_ = -1;
};

// A HiSLIP session on two raw sockets.
class Hislip {
public:
    Hislip(const std::string &address, std::uint16_t port)
    {
        if (!sync_.connect(address, port) || !send(sync_, {hs::kInitialize, 0, std::uint32_t{hs::kProtocolVersion} << 16, 7}, "hislip0"))
            return;
        hs::Header h;
        if (!receive(sync_, h) || h.type != hs::kInitializeResponse) return;
        const std::uint32_t session = h.param & 0xffff;
        if (!async_.connect(address, port) || !send(async_, {hs::kAsyncInitialize, 0, session, 0})) return;
        ok_ = receive(async_, h) && h.type == hs::kAsyncInitializeResponse;
    }
    bool ok() const { return ok_; }
    void close()
    {
        sync_.close();
        async_.close();
    }

    // AsyncLock asking for a lock (empty name: the exclusive one); the
    // response's control code, -1 when none came.
    int lock(std::uint32_t timeoutMs, const std::string &name = "")
    {
        hs::Header h;
        if (!send(async_, {hs::kAsyncLock, 1, timeoutMs, name.size()}, name) || !receive(async_, h, milliseconds(10000)) ||
            h.type != hs::kAsyncLockResponse)
            return -1;
        return h.control;
    }
    int release()
    {
        hs::Header h;
        if (!send(async_, {hs::kAsyncLock, 0, id_ - 2, 0}) || !receive(async_, h, milliseconds(10000)) ||
            h.type != hs::kAsyncLockResponse)
            return -1;
        return h.control;
    }
    // AsyncLockInfo: (control, parameter), or (-1, 0).
    std::pair<int, std::uint32_t> lockInfo()
    {
        hs::Header h;
        if (!send(async_, {hs::kAsyncLockInfo, 0, 0, 0}) || !receive(async_, h) || h.type != hs::kAsyncLockInfoResponse)
            return {-1, 0};
        return {h.control, h.param};
    }
    bool query(const std::string &text)
    {
        const bool sent = send(sync_, {hs::kDataEnd, 0, id_, text.size()}, text);
        id_ += 2;
        return sent;
    }
    // The payload of the next DataEnd within `wait`, or "" when none came.
    std::string reply(milliseconds wait)
    {
        hs::Header h;
        if (!receive(sync_, h, wait) || h.type != hs::kDataEnd) return "";
        return sync_.readBytes(static_cast<std::size_t>(h.length));
    }

private:
    static bool send(SimClient &c, const hs::Header &h, const std::string &payload = "")
    {
        std::uint8_t head[hs::kHeaderSize];
        hs::encodeHeader(h, head);
        return c.send(std::string(reinterpret_cast<char *>(head), sizeof head) + payload);
    }
    static bool receive(SimClient &c, hs::Header &h, milliseconds wait = milliseconds(2000))
    {
        const std::string got = c.readBytes(hs::kHeaderSize, wait);
        return got.size() == hs::kHeaderSize && hs::decodeHeader(reinterpret_cast<const std::uint8_t *>(got.data()), h);
    }

    SimClient sync_, async_;
    std::uint32_t id_ = hs::kFirstMessageId;
    bool ok_ = false;
};

class InstrumentLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmulatorOptions o;
        o.bindAddress = zemro::testing::uniqueLoopbackAddress();
        o.protocol = Protocol::Hislip;
        if (::geteuid() == 0) o.alsoServe = {Protocol::Vxi11};  // VXI-11's portmapper needs port 111
        sim = std::make_unique<Emulator>(o);
        ASSERT_TRUE(sim->start()) << sim->startFailure();
    }
    std::unique_ptr<Link> link()
    {
        auto *server = dynamic_cast<Vxi11Server *>(sim->framedServer(Protocol::Vxi11));
        if (server == nullptr) return nullptr;
        return std::make_unique<Link>(sim->options().bindAddress, server->corePort());
    }
    std::unique_ptr<Hislip> hislip()
    {
        auto *server = dynamic_cast<HislipServer *>(sim->framedServer(Protocol::Hislip));
        return std::make_unique<Hislip>(sim->options().bindAddress, server->port());
    }
    std::unique_ptr<Emulator> sim;
};

// A VXI-11 link's lock keeps out the other link's I/O (error 11 at once
// without waitlock, after its lock_timeout with it) and a HiSLIP client's
// lock request (0 after its time-out); device_unlock frees it for the
// HiSLIP client, whose lock then keeps the link out in turn until its
// connection ends.
TEST_F(InstrumentLock, OneLockForVxi11LinksAndHislipSessions)
{
    auto a = link(), b = link();
    if (!a) GTEST_SKIP() << "VXI-11 needs port 111";
    ASSERT_TRUE(a->linked() && b->linked());
    auto h = hislip();
    ASSERT_TRUE(h->ok());

    ASSERT_EQ(a->lock(0, 0), 0);
    EXPECT_EQ(a->write("*CLS\n", 0, 0), 0);
    auto start = Clock::now();
    EXPECT_EQ(b->write("*CLS\n", 0, 5000), 11);
    EXPECT_LT(msSince(start), 2000);  // no waitlock: at once
    start = Clock::now();
    EXPECT_EQ(b->write("*CLS\n", kWaitLock, 300), 11);
    EXPECT_GE(msSince(start), 250);
    std::string data;
    EXPECT_EQ(b->read(data, kWaitLock, 200), 11);
    EXPECT_EQ(b->lock(kWaitLock, 200), 11);
    EXPECT_EQ(b->unlock(), 12);

    start = Clock::now();
    EXPECT_EQ(h->lock(300), 0);
    EXPECT_GE(msSince(start), 250);
    EXPECT_EQ(h->lockInfo(), (std::pair<int, std::uint32_t>{1, 1}));

    ASSERT_EQ(a->unlock(), 0);
    EXPECT_EQ(a->unlock(), 12);
    EXPECT_EQ(h->lock(0), 1);
    EXPECT_EQ(h->lock(0), 3);  // held already
    EXPECT_EQ(a->write("*CLS\n", 0, 0), 11);
    EXPECT_EQ(b->lock(0, 0), 11);
    h->close();
    EXPECT_EQ(b->lock(kWaitLock, 5000), 0);
    EXPECT_EQ(b->write("*IDN?\n", 0, 0), 0);
    EXPECT_EQ(b->read(data, 0, 0), 0);
    EXPECT_EQ(data.rfind("ZOLVEK,", 0), 0u) << data;
    b->close();  // destroy the link's connection: its lock goes
    EXPECT_EQ(a->lock(kWaitLock, 5000), 0);
}

// Under another client's exclusive lock a HiSLIP client's command waits at
// the instrument and is answered once the lock is released (after the
// holder's last message has run).  Shared locks of one name coexist, keep
// the exclusive lock out, and release with code 2.
TEST_F(InstrumentLock, HislipCommandsWaitForTheExclusiveLock)
{
    auto a = hislip(), b = hislip();
    ASSERT_TRUE(a->ok() && b->ok());
    ASSERT_EQ(a->lock(0), 1);
    ASSERT_TRUE(b->query("*IDN?\n"));
    EXPECT_EQ(b->reply(milliseconds(300)), "");
    ASSERT_TRUE(a->query("*OPC?\n"));
    EXPECT_EQ(a->reply(milliseconds(2000)), "1\n");
    EXPECT_EQ(a->release(), 1);
    EXPECT_EQ(b->reply(milliseconds(5000)).rfind("ZOLVEK,", 0), 0u);
    EXPECT_EQ(a->release(), 3);  // nothing held

    EXPECT_EQ(a->lock(0, "bench"), 1);
    EXPECT_EQ(b->lock(0, "bench"), 1);
    EXPECT_EQ(b->lock(0, "bench"), 3);
    EXPECT_EQ(a->lockInfo(), (std::pair<int, std::uint32_t>{0, 2}));
    EXPECT_EQ(a->lock(200), 0);  // exclusive, with b sharing
    auto c = hislip();
    ASSERT_TRUE(c->ok());
    EXPECT_EQ(c->lock(0, "other"), 0);
    ASSERT_TRUE(c->query("*IDN?\n"));  // a shared lock holds no command back
    EXPECT_EQ(c->reply(milliseconds(5000)).rfind("ZOLVEK,", 0), 0u);
    EXPECT_EQ(b->release(), 2);
    EXPECT_EQ(a->lock(0), 1);  // a shares alone now: its own shared lock is no obstacle
    EXPECT_EQ(a->release(), 1);
    EXPECT_EQ(a->release(), 2);
}

}  // namespace
}  // namespace zemro::sim::testing
