// SPDX-License-Identifier: MIT
// The find over the loopback network: a fake portmapper listens on the
// top address of 127/8 (where the loopback broadcast lands) and answers
// each call from responders of its own at loopback addresses, well formed
// or not.  Binding port 111 needs root, as in CI; without it those tests
// are skipped.  DNS-SD is pointed at a bus that does not exist, so that
// these tests never depend on the host's daemons.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "platform/visa/find.h"
#include "platform/visa/resource_expression.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"
#include "test_transport.h"

namespace {

using namespace std::chrono_literals;
using zemro::visa::FindOptions;
using zemro::visa::FindOutcome;
using zemro::visa::FoundResource;
using zemro::visa::ResourceExpression;

// ---- VISA's patterns ----------------------------------------------------------------

struct PatternCase {
    const char *pattern;
    const char *resource;
    bool matches;
};

TEST(ResourceExpression, MatchesAsVisaDoes)
{
    const PatternCase cases[] = {
        {"?*", "TCPIP::10.0.0.5::inst0::INSTR", true},
        {"?", "", false},  // ? wants one character
        {"?", "ab", false},
        {"TCPIP?*::INSTR", "TCPIP::10.0.0.5::hislip0,4880::INSTR", true},
        {"TCPIP?*::INSTR", "tcpip::10.0.0.5::inst0::instr", true},  // any case
        {"TCPIP?*::INSTR", "TCPIP::10.0.0.5::5025::SOCKET", false},
        {"?*::SOCKET", "TCPIP::10.0.0.5::5025::SOCKET", true},
        {"?*::SOCKET", "TCPIP::10.0.0.5::5025::SOCKETS", false},          // the whole name
        {"TCPIP::10.0.0.5::?*", "TCPIP::10x0x0x5::inst0::INSTR", false},  // '.' is itself
        {"TCPIP::10.0.0.[0-9]::?*", "TCPIP::10.0.0.7::inst0::INSTR", true},
        {"TCPIP::10.0.0.[^5]::?*", "TCPIP::10.0.0.5::inst0::INSTR", false},
        {"?*(SOCKET|hislip?*)?*", "TCPIP::a::hislip0::INSTR", true},
        {"?*(SOCKET|hislip?*)?*", "TCPIP::a::inst0::INSTR", false},
        {"TCPIP0+::?*", "TCPIP00::a::inst0::INSTR", true},
        {"TCPIP0+::?*", "TCPIP::a::inst0::INSTR", false},
        {"?*\\*", "a*", true},
        {"?*\\*", "ab", false},
        {"TCPIP::$x^::?*", "TCPIP::$x^::inst0::INSTR", true},  // ECMAScript's specials are plain
    };
    for (const PatternCase &c : cases) {
        ResourceExpression e;
        ASSERT_EQ(ResourceExpression::compile(c.pattern, e), VI_SUCCESS) << c.pattern;
        EXPECT_EQ(e.matches(c.resource), c.matches) << c.pattern << " on " << c.resource << " as " << e.translated();
    }
}

TEST(ResourceExpression, RefusesWhatDoesNotParse)
{
    for (const char *pattern : {"[abc", "(?*", "?*)", "*", "+?", "?*\\", "(*)", "?*::INSTR{VI_ATTR_TCPIP_PORT==5025}"}) {
        ResourceExpression e;
        EXPECT_EQ(ResourceExpression::compile(pattern, e), VI_ERROR_INV_EXPR) << pattern;
    }
    ResourceExpression e;
    EXPECT_EQ(ResourceExpression::compile(nullptr, e), VI_ERROR_INV_EXPR);
}

// ---- a portmapper that answers broadcasts on the loopback network ------------------------

std::uint32_t wordAt(const unsigned char *p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void putWord(std::string &out, std::uint32_t w)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(w >> shift);
}

enum class Answer {
    Port,      // accepted, success, a port: an instrument
    PortZero,  // the core channel is not registered there
    OtherXid,  // the reply to someone else's call
    Denied,    // MSG_DENIED
    ProcUnavail,
    Short,  // cut before the port
};

struct Responder {
    std::string address;
    Answer answer = Answer::Port;
    std::uint32_t port = 1024;
};

std::string replyTo(std::uint32_t xid, const Responder &r)
{
    std::string out;
    putWord(out, r.answer == Answer::OtherXid ? xid + 1 : xid);
    putWord(out, 1);  // REPLY
    if (r.answer == Answer::Denied) {
        putWord(out, 1);  // MSG_DENIED
        putWord(out, 0);  // RPC_MISMATCH
        putWord(out, 2);
        putWord(out, 2);
        return out;
    }
    putWord(out, 0);  // MSG_ACCEPTED
    putWord(out, 0);  // verifier AUTH_NONE
    putWord(out, 0);
    putWord(out, r.answer == Answer::ProcUnavail ? 3 : 0);
    if (r.answer == Answer::Short) return out;
    if (r.answer != Answer::ProcUnavail) putWord(out, r.answer == Answer::PortZero ? 0 : r.port);
    return out;
}

class FakePortmapper {
public:
    // False (and why) when port 111 of 127.255.255.255 cannot be had.
    bool open(std::string &why)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(111);
        a.sin_addr.s_addr = htonl(0x7FFFFFFF);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            why = std::string("port 111 of 127.255.255.255: ") + std::strerror(errno);
            return false;
        }
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    void add(Responder r)
    {
        std::lock_guard lock(mutex_);
        responders_.push_back(std::move(r));
    }
    ~FakePortmapper()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            unsigned char call[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, call, sizeof call, 0, reinterpret_cast<sockaddr *>(&from), &len);
            // GETPORT of program 100000 version 2 for the core channel over TCP
            if (n != 56 || wordAt(call + 12) != 100000 || wordAt(call + 20) != 3 || wordAt(call + 40) != 0x0607AF ||
                wordAt(call + 48) != 6)
                continue;
            std::lock_guard lock(mutex_);
            for (const Responder &r : responders_) {
                const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                ::inet_pton(AF_INET, r.address.c_str(), &a.sin_addr);
                if (::bind(out, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    const std::string reply = replyTo(wordAt(call), r);
                    ::sendto(out, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
                }
                ::close(out);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Responder> responders_;
};

const FoundResource *findIn(const FindOutcome &o, const std::string &resource)
{
    for (const FoundResource &r : o.resources)
        if (r.resource == resource) return &r;
    return nullptr;
}

std::string vxi11Resource(const std::string &address) { return "TCPIP::" + address + "::inst0::INSTR"; }

class LoopbackFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No daemon at all: the mDNS half says so, the broadcast goes on.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zemro-find-test", 1);
        std::string why;
        if (!portmapper.open(why)) GTEST_SKIP() << why << " (needs root, as in CI)";
    }

    FindOutcome find(const char *expression, FindOptions options)
    {
        FindOutcome o;
        EXPECT_EQ(zemro::visa::findResources(expression, options, o), VI_SUCCESS);
        return o;
    }

    static FindOptions loopback(std::chrono::milliseconds timeout = 400ms, bool identify = false)
    {
        FindOptions o;
        o.timeout = timeout;
        o.networks = zemro::visa::FindNetworks::LoopbackOnly;  // nothing leaves the host
        o.identify = identify;
        return o;
    }

    FakePortmapper portmapper;
};

TEST_F(LoopbackFind, KeepsOnlyAnswersThatNameAPort)
{
    struct Case {
        Answer answer;
        bool found;
    };
    const Case cases[] = {{Answer::Port, true}, {Answer::PortZero, false}, {Answer::OtherXid, false}, {Answer::Denied, false}, {Answer::ProcUnavail, false}, {Answer::Short, false}};
    std::vector<std::string> addresses;
    for (const Case &c : cases) {
        addresses.push_back(zemro::testing::uniqueLoopbackAddress());
        portmapper.add({addresses.back(), c.answer});
    }
    const FindOutcome o = find("?*", loopback());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const FoundResource *r = findIn(o, vxi11Resource(addresses[k]));
        EXPECT_EQ(r != nullptr, cases[k].found) << "answer " << k;
        if (r) {
            EXPECT_EQ(r->transport, "VXI-11");
            EXPECT_EQ(r->address, addresses[k]);
            EXPECT_EQ(r->via, "broadcast");  // once, though the call went out several times
        }
    }
    // Without a daemon the find says so, and the broadcast ran all the same.
    ASSERT_FALSE(o.notes.empty());
    EXPECT_NE(o.notes.front().find("mDNS: no Avahi daemon"), std::string::npos) << o.notes.front();
}

// (That a find searches the loopback network only when asked is tested in
// network namespaces: find_network_test.sh.  Here nothing may leave the host.)
TEST_F(LoopbackFind, FilteredByExpression)
{
    const std::string a = zemro::testing::uniqueLoopbackAddress(), b = zemro::testing::uniqueLoopbackAddress();
    portmapper.add({a});
    portmapper.add({b});
    EXPECT_EQ(findIn(find("?*::SOCKET", loopback()), vxi11Resource(a)), nullptr);
    const FindOutcome one = find(("TCPIP::" + a + "::?*").c_str(), loopback());
    ASSERT_EQ(one.resources.size(), 1u);
    EXPECT_EQ(one.resources[0].resource, vxi11Resource(a));
}

TEST_F(LoopbackFind, ViFindRsrcListsOneByOne)
{
    const std::string a = zemro::testing::uniqueLoopbackAddress(), b = zemro::testing::uniqueLoopbackAddress();
    portmapper.add({b});
    portmapper.add({a});
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    FindOptions o = loopback();
    ASSERT_EQ(zemro::visa::setFindOptions(rm, o), VI_SUCCESS);
    // Only these two: both addresses spelled out.
    const std::string pattern = "TCPIP::(" + a + "|" + b + ")::?*";
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viFindRsrc(rm, pattern.c_str(), &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    std::vector<std::string> seen = {desc};
    ASSERT_EQ(viFindNext(list, desc), VI_SUCCESS);
    seen.push_back(desc);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    // Sorted by address, whatever order the answers came in.
    in_addr x{}, y{};
    ::inet_pton(AF_INET, a.c_str(), &x);
    ::inet_pton(AF_INET, b.c_str(), &y);
    const bool aFirst = ntohl(x.s_addr) < ntohl(y.s_addr);
    EXPECT_EQ(seen, (std::vector<std::string>{vxi11Resource(aFirst ? a : b), vxi11Resource(aFirst ? b : a)}));
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);

    EXPECT_EQ(viFindRsrc(rm, "?*::NOTHING", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(viFindRsrc(rm, "[", &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(list, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    viClose(rm);
}

// Identification goes to the instrument itself, over the transport found;
// what it answers is outside input, so its control bytes cannot add fields
// or records to ZEMRO_FindResources' lines.
TEST_F(LoopbackFind, IdentifiesAndKeepsRecordsWhole)
{
    zemro::sim::EmulatorOptions options;
    options.protocol = zemro::sim::Protocol::Vxi11;
    options.bindAddress = zemro::testing::uniqueLoopbackAddress();
    options.identification = "ZOLVEK,ZK9020,TAB\tHERE\x01,1.0";
    zemro::sim::Emulator emulator(options);
    ASSERT_TRUE(emulator.start()) << emulator.startFailure();
    portmapper.add({options.bindAddress});
    const std::string resource = vxi11Resource(options.bindAddress);

    const FindOutcome o = find(resource.c_str(), loopback(1500ms, true));
    ASSERT_EQ(o.resources.size(), 1u);
    EXPECT_EQ(o.resources[0].identification, options.identification);

    std::vector<ViChar> records(4096);
    ASSERT_EQ(ZEMRO_FindResources(resource.c_str(), 1500, ZEMRO_VAL_FIND_IDENTIFY | ZEMRO_VAL_FIND_LOOPBACK_ONLY,
                                  static_cast<ViInt32>(records.size()), records.data()),
              VI_SUCCESS);
    const std::string text = records.data();
    EXPECT_EQ(text.substr(text.rfind("\nTCPIP") + 1),
              resource + "\tVXI-11\t" + options.bindAddress + "\t\tbroadcast\tZOLVEK,ZK9020,TAB HERE ,1.0\n");
}

// The whole find, identification included, ends at its time-out: a host
// that answers the broadcast but then never answers its portmapper's TCP
// connection costs no more than that.
TEST_F(LoopbackFind, EndsAtItsTimeOutWhateverThePeers)
{
    const std::string silent = zemro::testing::uniqueLoopbackAddress();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(111);
    ::inet_pton(AF_INET, silent.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 8), 0);  // connections complete in the backlog, unanswered
    portmapper.add({silent});

    for (const auto timeout : {300ms, 700ms}) {
        const auto start = std::chrono::steady_clock::now();
        const FindOutcome o = find("?*", loopback(timeout, true));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, timeout);
        EXPECT_LE(took, timeout + 100ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        const FoundResource *r = findIn(o, vxi11Resource(silent));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->identification, "");
    }
    ::close(listener);
}

TEST_F(LoopbackFind, ZemroFindResourcesSizesItsRecords)
{
    const std::string a = zemro::testing::uniqueLoopbackAddress();
    portmapper.add({a});
    const std::string pattern = vxi11Resource(a);
    const ViStatus needed = ZEMRO_FindResources(pattern.c_str(), 300, ZEMRO_VAL_FIND_LOOPBACK_ONLY, 0, nullptr);
    const std::string note = "#\tmDNS: no Avahi daemon";
    ASSERT_GT(needed, 0);
    std::vector<ViChar> whole(static_cast<std::size_t>(needed));
    ASSERT_EQ(ZEMRO_FindResources(pattern.c_str(), 300, ZEMRO_VAL_FIND_LOOPBACK_ONLY, needed, whole.data()), VI_SUCCESS);
    const std::string text = whole.data();
    EXPECT_EQ(text.size() + 1, static_cast<std::size_t>(needed));
    EXPECT_EQ(text.rfind(note, 0), 0u) << text;
    EXPECT_NE(text.find("\n" + pattern + "\tVXI-11\t" + a + "\t\tbroadcast\t\n"), std::string::npos) << text;

    // One byte short: the status is the size, the lines that fit are there whole.
    std::vector<ViChar> cut(static_cast<std::size_t>(needed - 1), 'x');
    EXPECT_EQ(ZEMRO_FindResources(pattern.c_str(), 300, ZEMRO_VAL_FIND_LOOPBACK_ONLY, needed - 1, cut.data()), needed);
    EXPECT_EQ(std::string(cut.data()), text.substr(0, text.find('\n') + 1));
}

TEST(ZemroFindResources, RefusesWrongParameters)
{
    ViChar buffer[64];
    struct Case {
        const char *expression;
        ViInt32 timeout, flags, size;
        ViChar *records;
        ViStatus status;
    };
    const Case cases[] = {
        {"?*", -1, 0, 64, buffer, ZEMRO_ERROR_INVALID_PARAMETER},
        {"?*", 600001, 0, 64, buffer, ZEMRO_ERROR_INVALID_PARAMETER},
        {"?*", 0, 8, 64, buffer, ZEMRO_ERROR_INVALID_PARAMETER},
        {"?*", 0, 0, -1, buffer, ZEMRO_ERROR_INVALID_PARAMETER},
        {"?*", 0, 0, 64, nullptr, ZEMRO_ERROR_INVALID_PARAMETER},
        {"(", 0, 0, 64, buffer, VI_ERROR_INV_EXPR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZEMRO_FindResources(c.expression, c.timeout, c.flags, c.size, c.records), c.status) << c.expression;
}

}  // namespace
