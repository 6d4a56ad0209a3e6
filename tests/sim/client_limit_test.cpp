// SPDX-License-Identifier: MIT
// The emulator serves at most EmulatorOptions::maxClients at once, counted
// over every transport, and refuses the next at once in its own protocol's
// terms; a client that leaves frees its place, its thread and its buffers.
// Everything through real sockets, with each protocol's own messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hislip_protocol.h"
#include "emulator.h"
#include "servers/hislip_server.h"
#include "sim_client.h"
#include "test_transport.h"
#include "vxi11.h"
#include "servers/vxi11_server.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;
namespace hs = zemro::visa::hislip;

// What a client learnt when it asked to be served.
enum class Answer { Served,
                    Refused,
                    Other };

// One client held open on one transport.
class Client {
public:
    virtual ~Client() = default;
    Answer answer = Answer::Other;
    std::string detail;  // what it got, for the failure message
};

// The raw socket: served when a query is answered; refused when the
// connection is closed before any byte.
class SocketClient final : public Client {
public:
    SocketClient(const std::string &address, std::uint16_t port)
    {
        if (!c_.connect(address, port)) return;
        const std::string reply = c_.query("*OPC?\n");
        answer = reply == "1\n" ? Answer::Served : reply.empty() && c_.waitClosed() ? Answer::Refused
                                                                                    : Answer::Other;
        detail = "reply '" + reply + "'";
    }

private:
    SimClient c_;
};

// VXI-11: create_link on the core channel; refused with error 9, out of
// resources.
class Vxi11Client final : public Client {
public:
    Vxi11Client(const std::string &address, std::uint16_t port)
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
        const timeval limit{5, 0};
        const clnt_stat st = clnt_call(client_, create_link, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms),
                                       reinterpret_cast<char *>(&parms), reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp),
                                       reinterpret_cast<char *>(&resp), limit);
        detail = "rpc status " + std::to_string(st) + ", error " + std::to_string(resp.error);
        if (st != RPC_SUCCESS) return;
        answer = resp.error == 0 ? Answer::Served : resp.error == 9 ? Answer::Refused
                                                                    : Answer::Other;
    }
    ~Vxi11Client() override
    {
        if (client_ != nullptr) clnt_destroy(client_);  // closes the socket: the link goes with it
    }

private:
    CLIENT *client_ = nullptr;
};

// HiSLIP: Initialize on the synchronous channel; refused with FatalError
// "too many clients" and a text that says the limit.
class HislipClient final : public Client {
public:
    HislipClient(const std::string &address, std::uint16_t port, std::size_t limit)
    {
        if (!c_.connect(address, port)) return;
        const std::string sub = "hislip0";
        std::uint8_t head[hs::kHeaderSize];
        hs::encodeHeader({hs::kInitialize, 0, (std::uint32_t{hs::kProtocolVersion} << 16) | 0x5A4B, sub.size()}, head);
        if (!c_.send(std::string(reinterpret_cast<char *>(head), sizeof head) + sub)) return;
        const std::string got = c_.readBytes(hs::kHeaderSize);
        hs::Header h;
        if (got.size() != hs::kHeaderSize || !hs::decodeHeader(reinterpret_cast<const std::uint8_t *>(got.data()), h))
            return;
        const std::string text = c_.readBytes(static_cast<std::size_t>(h.length));
        detail = "type " + std::to_string(h.type) + ", code " + std::to_string(h.control) + ", '" + text + "'";
        if (h.type == hs::kInitializeResponse) answer = Answer::Served;
        const bool saysLimit = text.find("at most " + std::to_string(limit) + " clients") != std::string::npos;
        if (h.type == hs::kFatalError && h.control == hs::kFatalTooManyClients && saysLimit && c_.waitClosed())
            answer = Answer::Refused;
    }

private:
    SimClient c_;
};

using Opener = std::function<std::unique_ptr<Client>(Emulator &)>;

std::unique_ptr<Client> openSocket(Emulator &e)
{
    return std::make_unique<SocketClient>(e.options().bindAddress, e.port());
}
std::unique_ptr<Client> openVxi11(Emulator &e)
{
    auto *server = dynamic_cast<Vxi11Server *>(e.framedServer(Protocol::Vxi11));
    return std::make_unique<Vxi11Client>(e.options().bindAddress, server ? server->corePort() : 0);
}
std::unique_ptr<Client> openHislip(Emulator &e)
{
    auto *server = dynamic_cast<HislipServer *>(e.framedServer(Protocol::Hislip));
    return std::make_unique<HislipClient>(e.options().bindAddress, server ? server->port() : 0,
                                          e.options().maxClients);
}

// VXI-11 answers its portmapper on port 111 of an address of its own.
bool canServeVxi11() { return ::geteuid() == 0; }

EmulatorOptions everyTransport(std::size_t maxClients)
{
    EmulatorOptions o;
    o.bindAddress = zemro::testing::uniqueLoopbackAddress();
    o.protocol = Protocol::Hislip;
    if (canServeVxi11()) o.alsoServe = {Protocol::Vxi11};
    o.maxClients = maxClients;
    return o;
}

bool waitForClients(const Emulator &e, std::size_t n)
{
    for (int i = 0; i < 400; ++i) {
        if (e.clientCount() == n) return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return e.clientCount() == n;
}

struct TransportCase {
    const char *name;
    Opener open;
    bool needsVxi11;
};

const TransportCase kTransports[] = {
    {"raw socket", openSocket, false},
    {"VXI-11", openVxi11, true},
    {"HiSLIP", openHislip, false},
};

TEST(ClientLimit, TheClientPastTheLimitIsRefusedInItsProtocolsTermsAndALeavingOneMakesRoom)
{
    constexpr std::size_t kLimit = 3;
    for (const TransportCase &t : kTransports) {
        SCOPED_TRACE(t.name);
        if (t.needsVxi11 && !canServeVxi11()) continue;  // port 111 needs root
        Emulator emulator(everyTransport(kLimit));
        ASSERT_TRUE(emulator.start()) << emulator.startFailure();
        std::vector<std::unique_ptr<Client>> clients;
        for (std::size_t i = 0; i < kLimit; ++i) {
            clients.push_back(t.open(emulator));
            EXPECT_EQ(clients.back()->answer, Answer::Served) << i << ": " << clients.back()->detail;
        }
        EXPECT_EQ(emulator.clientCount(), kLimit);
        const auto refused = t.open(emulator);
        EXPECT_EQ(refused->answer, Answer::Refused) << refused->detail;
        EXPECT_EQ(emulator.clientCount(), kLimit);
        clients.erase(clients.begin());
        ASSERT_TRUE(waitForClients(emulator, kLimit - 1));
        const auto next = t.open(emulator);
        EXPECT_EQ(next->answer, Answer::Served) << next->detail;
    }
}

TEST(ClientLimit, OneCountServesEveryTransport)
{
    // One client on each transport fills the places: none is left on any.
    std::vector<const TransportCase *> served;
    for (const TransportCase &t : kTransports)
        if (!t.needsVxi11 || canServeVxi11()) served.push_back(&t);
    Emulator emulator(everyTransport(served.size()));
    ASSERT_TRUE(emulator.start()) << emulator.startFailure();
    std::vector<std::unique_ptr<Client>> clients;
    for (const TransportCase *t : served) {
        clients.push_back(t->open(emulator));
        EXPECT_EQ(clients.back()->answer, Answer::Served) << t->name << ": " << clients.back()->detail;
    }
    for (const TransportCase *t : served) {
        const auto refused = t->open(emulator);
        EXPECT_EQ(refused->answer, Answer::Refused) << t->name << ": " << refused->detail;
    }
    // The raw socket's client leaves; its place serves a client of another transport.
    clients.erase(clients.begin());
    ASSERT_TRUE(waitForClients(emulator, served.size() - 1));
    const auto next = served.back()->open(emulator);
    EXPECT_EQ(next->answer, Answer::Served) << served.back()->name << ": " << next->detail;
}

int threadsOfThisProcess()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

TEST(ClientLimit, TheThreadsOfClientsThatLeftEnd)
{
    std::vector<const TransportCase *> served;
    for (const TransportCase &t : kTransports)
        if (!t.needsVxi11 || canServeVxi11()) served.push_back(&t);
    constexpr std::size_t kEach = 8;
    Emulator emulator(everyTransport(kEach * served.size()));
    ASSERT_TRUE(emulator.start()) << emulator.startFailure();
    const int idle = threadsOfThisProcess();
    {
        std::vector<std::unique_ptr<Client>> clients;
        for (const TransportCase *t : served)
            for (std::size_t i = 0; i < kEach; ++i) {
                clients.push_back(t->open(emulator));
                ASSERT_EQ(clients.back()->answer, Answer::Served) << t->name << ": " << clients.back()->detail;
            }
        EXPECT_GE(threadsOfThisProcess(), idle + static_cast<int>(clients.size()));
    }
    ASSERT_TRUE(waitForClients(emulator, 0));
    // Every thread of a connection ends once its client has gone.
    int now = threadsOfThisProcess();
    for (int i = 0; i < 400 && now > idle; ++i) {
        std::this_thread::sleep_for(milliseconds(5));
        now = threadsOfThisProcess();
    }
    EXPECT_EQ(now, idle);
}

}  // namespace
}  // namespace zemro::sim::testing
