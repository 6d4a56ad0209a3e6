// SPDX-License-Identifier: MIT
// Opening and closing: resource names, connect failures, handles, attributes,
// status texts and the I/O trace.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/visa/io_trace.h"
#include "peer_session.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/status_codes.h"
#include "traced_child.h"

using namespace std::chrono_literals;
using zemro::test::PeerSessionTest;
using zemro::test::ScriptedPeer;

// Opens, uses and closes sessions through the public vi* calls, and calls the name parser, the
// trace escaper and the status list directly. Many tests walk a table of inputs with expected
// statuses, and SCOPED_TRACE names the row that failed. Tests that need a live session open a
// resource manager first, then connect through it to a scripted peer; closing that manager also
// ends the sessions opened through it. The trace needs two processes: one test starts a child that
// runs the traced session, then searches the log text it gets back.
TEST(ResourceNames, ParseTable)
{
    struct Case {
        // Also used as the trace label, so a failing row is reported by its resource string.
        const char *text;
        ViStatus status;
        // Null for names that must be refused; the loop then checks the status alone.
        const char *canonical;
    };
    const Case cases[] = {
        {"TCPIP::127.0.0.1::5025::SOCKET", VI_SUCCESS, "TCPIP0::127.0.0.1::5025::SOCKET"},
        {"tcpip3::analyzer-1.lab::5025::socket", VI_SUCCESS, "TCPIP3::analyzer-1.lab::5025::SOCKET"},
        {"TCPIP0::[::1]::5025::SOCKET", VI_SUCCESS, "TCPIP0::[::1]::5025::SOCKET"},
        {"TCPIP::[fe80::1%eth0]::5025::SOCKET", VI_SUCCESS, "TCPIP0::[fe80::1%eth0]::5025::SOCKET"},
        {"TCPIP::10.0.0.5::INSTR", VI_SUCCESS, "TCPIP0::10.0.0.5::inst0::INSTR"},
        {"TCPIP::10.0.0.5", VI_SUCCESS, "TCPIP0::10.0.0.5::inst0::INSTR"},
        {"TCPIP1::10.0.0.5::gpib0,2::INSTR", VI_SUCCESS, "TCPIP1::10.0.0.5::gpib0,2::INSTR"},
        {"TCPIP::10.0.0.5::hislip0::INSTR", VI_SUCCESS, "TCPIP0::10.0.0.5::hislip0::INSTR"},
        {"TCPIP::10.0.0.5::hislip1,4881::INSTR", VI_SUCCESS, "TCPIP0::10.0.0.5::hislip1,4881::INSTR"},
        {"TCPIP::127.0.0.1::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::127.0.0.1::0::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::127.0.0.1::65536::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::127.0.0.1::50x5::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::127.0.0.1::5025::SOCKET::", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIPx::127.0.0.1::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::[::1::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::bad host::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::h::hislipX::INSTR", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"TCPIP::h::a::b::INSTR", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"garbage", VI_ERROR_INV_RSRC_NAME, nullptr},
        {"GPIB0::20::INSTR", VI_ERROR_RSRC_NFOUND, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Created afresh for each row, so a canonical name left by an earlier row cannot satisfy
        // the comparison.
        zemro::visa::ResourceName rn;
        EXPECT_EQ(zemro::visa::parseResourceName(c.text, rn), c.status);
        if (c.canonical) {
            EXPECT_EQ(rn.canonical, c.canonical);
        }
    }
}

// Gives each test its own resource manager. Sessions opened through rm need no close of their own,
// because closing the manager ends them.
class Opening : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    void TearDown() override { viClose(rm); }
    // Starts as VI_NULL because GoogleTest runs TearDown even after a fatal failure in SetUp, and
    // viClose then still gets a defined value.
    ViSession rm = VI_NULL;
};

TEST_F(Opening, FailuresGiveTheirStatusAndNoHandle)
{
    // The port is picked at run time so that nothing should be listening on it, which turns the
    // connect into a refusal.
    std::string refused = "TCPIP::127.0.0.1::" + std::to_string(zemro::test::unusedPort()) + "::SOCKET";
    struct Case {
        // A std::string and not a pointer, because some rows are assembled from a port number and
        // the table has to own the text.
        std::string name;
        ViStatus status;
    };
    const Case cases[] = {
        // VXI-11 on a loopback address where no portmapper answers.
        {"TCPIP::127.255.0.1", VI_ERROR_RSRC_NFOUND},
        {"TCPIP::127.255.0.1::inst0::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP::127.0.0.1::hislip0," + std::to_string(zemro::test::unusedPort()) + "::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP::127.0.0.1:5025::SOCKET", VI_ERROR_INV_RSRC_NAME},
        {"not a resource", VI_ERROR_INV_RSRC_NAME},
        {refused, VI_ERROR_RSRC_NFOUND},
        {"TCPIP::no-such-host.invalid::5025::SOCKET", VI_ERROR_RSRC_NFOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Any non-null value will do: finding VI_NULL afterwards shows that the failed open wrote
        // the output.
        ViSession vi = 77;
        EXPECT_EQ(viOpen(rm, c.name.c_str(), VI_NULL, 2000, &vi), c.status);
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
    }
    ViSession vi;
    EXPECT_EQ(viOpen(rm, nullptr, VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    // The name is well formed, so this status can only come from the manager handle.
    EXPECT_EQ(viOpen(12345, "TCPIP::127.0.0.1::1::SOCKET", VI_NULL, VI_NULL, &vi), VI_ERROR_INV_OBJECT);
}

TEST_F(Opening, ConnectThatHangsEndsAtTheOpenTimeout)
{
    // With the listen backlog full, a new connect stays pending instead of being refused, so the
    // open timeout is what has to end it.
    zemro::test::FullBacklogListener full;
    if (!full.ready()) GTEST_SKIP() << "could not fill a listen backlog on this host";
    std::string name = "TCPIP::127.0.0.1::" + std::to_string(full.port()) + "::SOCKET";
    auto start = std::chrono::steady_clock::now();
    ViSession vi = 77;
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_NULL, 300, &vi), VI_ERROR_RSRC_NFOUND);
    auto took = std::chrono::steady_clock::now() - start;
    // A refused connect gives the same status, so only the elapsed time proves that the call
    // really waited. The bound is 10 ms under the 300 ms asked for, to leave room for timer
    // rounding.
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 5s);  // the default would have been 5 s; the caller asked for 0.3 s
    EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
}

TEST_F(Opening, Ipv6LoopbackWhenAvailable)
{
    // The scripted peer listens on IPv4 only: an IPv6 literal must be parsed
    // and tried, and refused cleanly.
    ViSession vi;
    // The same status is expected whether the host lacks IPv6 or just has nothing listening on
    // port 1, so no skip is needed.
    ViStatus st = viOpen(rm, "TCPIP::[::1]::1::SOCKET", VI_NULL, 1000, &vi);
    EXPECT_EQ(st, VI_ERROR_RSRC_NFOUND);
}

TEST(Handles, InvalidHandlesAreRejectedEverywhere)
{
    ViSession rm;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ScriptedPeer peer;
    ViSession closed;
    ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NULL, VI_NULL, &closed), VI_SUCCESS);
    // Closing it at once leaves a stale handle: a number that was valid a moment ago and must now
    // be refused.
    ASSERT_EQ(viClose(closed), VI_SUCCESS);
    // Four ways for a handle to be wrong: null, closed, never issued, and the manager itself,
    // which is a live object but not an instrument session.
    for (ViSession bad : {static_cast<ViSession>(VI_NULL), closed, static_cast<ViSession>(0xDEADBEEF), rm}) {
        SCOPED_TRACE(bad);
        ViByte buf[4];
        // Preset to a non-zero value, so the check below shows that viRead clears the count even
        // when it refuses the handle.
        ViUInt32 n = 9;
        double d;
        EXPECT_EQ(viRead(bad, buf, 4, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(viWrite(bad, buf, 4, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viPrintf(bad, "*RST\n"), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viScanf(bad, "%lf", &d), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viQueryf(bad, "*OPC?\n", "%lf", &d), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viClear(bad), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viSetBuf(bad, VI_READ_BUF, 4000), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(viFlush(bad, VI_READ_BUF), VI_ERROR_INV_OBJECT);
        // The manager is left out because closing it here would succeed, and the final viClose(rm)
        // below would then fail its assertion.
        if (bad != rm) {
            EXPECT_EQ(viSetAttribute(bad, VI_ATTR_TMO_VALUE, 1), VI_ERROR_INV_OBJECT);
            EXPECT_EQ(viClose(bad), VI_ERROR_INV_OBJECT);
        }
    }
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_ERROR_INV_OBJECT);
}

TEST(Handles, ClosingTheManagerClosesItsSessions)
{
    // Two managers live side by side, each with one session to its own peer, so the test can tell
    // a close of one manager from a close of everything.
    ViSession rm1, rm2;
    ASSERT_EQ(viOpenDefaultRM(&rm1), VI_SUCCESS);
    ASSERT_EQ(viOpenDefaultRM(&rm2), VI_SUCCESS);
    ScriptedPeer p1, p2;
    ViSession a, b;
    ASSERT_EQ(viOpen(rm1, p1.resource().c_str(), VI_NULL, VI_NULL, &a), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm2, p2.resource().c_str(), VI_NULL, VI_NULL, &b), VI_SUCCESS);
    ASSERT_EQ(viClose(rm1), VI_SUCCESS);
    EXPECT_EQ(viPrintf(a, "x\n"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viPrintf(b, "y\n"), VI_SUCCESS);  // another manager's session lives on
    // Waiting for the bytes at the peer proves that b still carries data, beyond viPrintf merely
    // returning success.
    EXPECT_TRUE(p2.waitFor("y\n"));
    EXPECT_EQ(viClose(rm2), VI_SUCCESS);
    EXPECT_EQ(viPrintf(b, "y\n"), VI_ERROR_INV_OBJECT);
}

TEST(Handles, CloseFromAnotherThreadEndsABlockedRead)
{
    ViSession rm, vi;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ScriptedPeer peer;
    ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    // Without a timeout, the close is the one thing here meant to end the read; a finite timeout
    // could end it first and hide a hang.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    // Written by the reader thread and compared after join(), which orders the two accesses, so a
    // plain variable is enough.
    ViStatus readStatus = VI_SUCCESS;
    std::thread reader([&] {
        ViByte buf[16];
        ViUInt32 n;
        readStatus = viRead(vi, buf, sizeof buf, &n);
    });
    // Gives the reader time to get inside viRead. If the close came first, the read would meet a
    // dead handle and report VI_ERROR_INV_OBJECT instead of VI_ERROR_CONN_LOST.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    reader.join();
    EXPECT_EQ(readStatus, VI_ERROR_CONN_LOST);
    // Many threads using and closing one session: never a crash.
    ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    std::thread users[4];
    for (auto &t : users)
        t = std::thread([vi] {
            // Each thread holds its own copy of the handle number and races with the close below.
            // Calls that get in before it may succeed; once VI_ERROR_INV_OBJECT appears the loop
            // stops, and 200 rounds bound it otherwise.
            for (int i = 0; i < 200; ++i) {
                ViUInt32 tmo;
                ViStatus st = viGetAttribute(vi, VI_ATTR_TMO_VALUE, &tmo);
                if (st == VI_ERROR_INV_OBJECT) break;
            }
        });
    // Closed while the threads may still be calling, which is the point of the race; they are
    // joined before the manager goes.
    viClose(vi);
    for (auto &t : users) t.join();
    viClose(rm);
}

// Adds only a suite name; vi and peer come from the base fixture.
class Attributes : public PeerSessionTest {};

TEST_F(Attributes, DefaultsRangesAndReadOnly)
{
    // viGetAttribute writes through an untyped pointer, so each variable must have the width of
    // its attribute: a wider write would run over its neighbour and a narrower one would leave old
    // bytes in place.
    ViUInt32 u32 = 0;
    ViUInt16 u16 = 0;
    ViUInt8 u8 = 0;
    char text[256];
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TERMCHAR, &u8), VI_SUCCESS);
    EXPECT_EQ(u8, '\n');
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TERMCHAR_EN, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_FALSE);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_SEND_END_EN, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_TRUE);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_FLUSH_DISABLE);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_FLUSH_WHEN_FULL);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_IO_PROT, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_PROT_NORMAL);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_NODELAY, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, VI_TRUE);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_PORT, &u16), VI_SUCCESS);
    EXPECT_EQ(u16, peer.port());
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
    EXPECT_EQ(std::string(text), "TCPIP0::127.0.0.1::" + std::to_string(peer.port()) + "::SOCKET");
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
    EXPECT_STREQ(text, "127.0.0.1");
    // Both masks are combined to resize the two buffers in one call. The size attribute itself is
    // read-only, as the table below checks, so viSetBuf is how it gets changed.
    EXPECT_EQ(viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &u32), VI_SUCCESS);
    EXPECT_EQ(u32, 4000u);

    struct Set {
        ViAttr attr;
        ViAttrState value;
        ViStatus status;
    };
    // Rows run in order on one session, so accepted values stay in force for later rows. The
    // limits are tight: the termination character is one byte, so 0x100 is the first value too
    // large, and 2 is neither VI_FALSE nor VI_TRUE. Each buffer mode refuses the other buffer's
    // default. A bad value, a read-only attribute and an unknown attribute each have their own
    // status.
    const Set sets[] = {
        {VI_ATTR_TMO_VALUE, 0, VI_SUCCESS},
        {VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 0x0D, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 0x100, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_DISABLE, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_IO_PROT, VI_PROT_4882_STRS, VI_SUCCESS},
        {VI_ATTR_IO_PROT, 99, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TCPIP_NODELAY, VI_FALSE, VI_SUCCESS},
        {VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
        {VI_ATTR_TCPIP_PORT, 1, VI_ERROR_ATTR_READONLY},
        {VI_ATTR_RD_BUF_SIZE, 10, VI_ERROR_ATTR_READONLY},
        {0x3FFF7777, 1, VI_ERROR_NSUP_ATTR},
    };
    for (const Set &s : sets) {
        SCOPED_TRACE(s.attr);
        EXPECT_EQ(viSetAttribute(vi, s.attr, s.value), s.status);
    }
    EXPECT_EQ(viGetAttribute(vi, 0x3FFF7777, &u32), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
    // Neither mask names a known buffer: 0x100 is no buffer flag, and 0 selects nothing.
    EXPECT_EQ(viSetBuf(vi, 0x100, 10), VI_ERROR_INV_MASK);
    EXPECT_EQ(viFlush(vi, 0), VI_ERROR_INV_MASK);
}

TEST(StatusTexts, EveryCodeHasItsTextAndUnknownCodesAWarning)
{
    // Written from the VISA standard's list, not from ours: the numeric
    // value of every status this layer returns and a phrase of its meaning,
    // so that a missing entry, a mistyped value or texts swapped between
    // codes show.
    const struct {
        // Unsigned because the error codes have their top bit set: 0xBFFF0015 does not fit a
        // signed 32-bit int, and brace initialisation would reject the narrowing. The loop casts
        // it to ViStatus.
        unsigned code;
        // Just a fragment, looked up inside the description, so the rest of the wording can change
        // without breaking the row.
        const char *phrase;
    } expected[] = {
        {0x00000000, "completed successfully"},
        {0x3FFF0002, "already enabled"},
        {0x3FFF0003, "already disabled"},
        {0x3FFF0004, "queue was already empty"},
        {0x3FFF0005, "termination character was read"},
        {0x3FFF0006, "equal to the input count"},
        {0x3FFF0080, "at least one more event"},
        {0x3FFF0084, "state of the attribute is valid, it is not supported"},
        {0x3FFF0085, "could not be interpreted"},
        {0x3FFF0088, "buffer is not supported"},
        {0x3FFF0099, "nested shared locks"},
        {0x3FFF009A, "nested exclusive locks"},
        {0xBFFF0000, "Unknown system error"},
        {0xBFFF000E, "session or object reference is invalid"},
        {0xBFFF000F, "resource is locked"},
        {0xBFFF0010, "Invalid expression"},
        {0xBFFF0011, "resource is not present"},
        {0xBFFF0012, "Invalid resource reference"},
        {0xBFFF0013, "Invalid access mode"},
        {0xBFFF0015, "Timeout expired"},
        {0xBFFF0016, "Unable to deallocate"},
        {0xBFFF001D, "attribute is not defined or supported"},
        {0xBFFF001E, "state of the attribute is not valid"},
        {0xBFFF0020, "type of lock is not supported"},
        {0xBFFF0021, "access key to the resource"},
        {0xBFFF009C, "did not have any lock"},
        {0xBFFF001F, "Read Only"},
        {0xBFFF0026, "event type is not supported"},
        {0xBFFF0027, "Invalid mechanism"},
        {0xBFFF0028, "handler was not installed"},
        {0xBFFF0029, "handler reference"},
        {0xBFFF002F, "enabled for events"},
        {0xBFFF0030, "User abort"},
        {0xBFFF0034, "raw write protocol"},
        {0xBFFF0035, "raw read protocol"},
        {0xBFFF0036, "output protocol error"},
        {0xBFFF0037, "input protocol error"},
        {0xBFFF003C, "memory allocation"},
        {0xBFFF003D, "Invalid buffer mask"},
        {0xBFFF003E, "I/O error"},
        {0xBFFF003F, "format specifier in the format string is invalid"},
        {0xBFFF0041, "format specifier in the format string is not supported"},
        {0xBFFF0067, "does not support this operation"},
        {0xBFFF0071, "user buffer is not valid"},
        {0xBFFF0078, "value of some parameter"},
        {0xBFFF0079, "protocol specified is invalid"},
        {0xBFFF007B, "size is invalid"},
        {0xBFFF0081, "not implemented"},
        {0xBFFF0083, "Invalid length"},
        {0xBFFF0091, "mode parameter is invalid"},
        {0xBFFF009E, "code library"},
        {0xBFFF00A6, "connection for the given session has been lost"},
        {0xBFFF00A7, "remote machine does not exist"},
    };
    for (const auto &e : expected) {
        const ViStatus code = static_cast<ViStatus>(e.code);
        // Emptied for each code, so text left by the previous one cannot match.
        char desc[256] = "";
        EXPECT_EQ(viStatusDesc(VI_NULL, code, desc), VI_SUCCESS) << std::hex << e.code;
        EXPECT_NE(std::string(desc).find(e.phrase), std::string::npos) << std::hex << e.code << ": " << desc;
    }
    // The table holds no status beyond those.
    const ViStatus listed[] = {
#define ZEMRO_VISA_STATUS_CODE(code, text) code,
        ZEMRO_VISA_STATUS_LIST(ZEMRO_VISA_STATUS_CODE)
#undef ZEMRO_VISA_STATUS_CODE
    };
    // The loop shows that the codes above have their texts; equal counts show that the list has no
    // extra entry. A status added to ZEMRO_VISA_STATUS_LIST therefore needs a row in expected too.
    EXPECT_EQ(std::size(listed), std::size(expected));

    char desc[256];
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "Timeout expired before operation completed.");
    // An unknown code earns a warning, yet the buffer is still filled, with the code in capital
    // hex digits so that the caller can report it.
    EXPECT_EQ(viStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFF7777), desc), VI_WARN_UNKNOWN_STATUS);
    EXPECT_NE(std::string(desc).find("BFFF7777"), std::string::npos);
}

TEST(IoTrace, EscapesAndAbbreviates)
{
    char out[512];
    // The length is passed explicitly as 5: A, line feed, quote, backslash and 0x01. The limit of
    // 100 is far above that, so this call shows escaping without abbreviation.
    zemro::visa::trace::escapeBytes("A\n\"\\\x01", 5, 100, out, sizeof out);
    EXPECT_STREQ(out, "A\\n\\\"\\\\\\x01");
    std::string big(1000, 'b');
    zemro::visa::trace::escapeBytes(big.data(), big.size(), 8, out, sizeof out);
    // With a limit of 8, the first six and last two bytes are kept and 1000 - 8 = 992 are counted
    // as left out. The inner quotes close the head and reopen the tail, pairing with the outer
    // quotes that a log line adds.
    EXPECT_STREQ(out, "bbbbbb\"...<992 bytes>...\"bb");
}

// The traced session, run in a child process by the test below: the
// variable is read once per process.
TEST(IoTraceChild, TracedSession)
{
    // An ordinary run of the whole suite also reaches this test, so it skips itself unless the
    // parent has set the variable.
    if (!std::getenv("ZEMRO_TEST_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of IoTrace.LogsEveryOperation";
    ScriptedPeer peer;
    peer.reply("*IDN?\n", "ZOLVEK,ZK9020,1,2\n");
    // viReadSTB on a raw socket sends "*STB?" as an ordinary query, so the peer needs an answer
    // for it.
    peer.reply("*STB?\n", "4\n");
    ViSession rm, vi;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    char idn[64];
    // "%#s" takes the buffer size through this argument, so it has to match the length of idn.
    ViInt32 n = 64;
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%#s", &n, idn), VI_SUCCESS);
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

TEST(IoTrace, LogsEveryOperationWhenSwitchedOn)
{
    // The first argument is the full name of the child test and the second is the variable its
    // guard looks for; both must stay in step with that test.
    const std::string log = zemro::test::runTracedChild("IoTraceChild.TracedSession", "ZEMRO_TEST_TRACE_CHILD");
    ASSERT_FALSE(log.empty());
    // Shorter operation names are padded to five characters, hence the two spaces after "open" and
    // "read".
    EXPECT_NE(log.find(" open  - "), std::string::npos) << log;
    // The count is of raw bytes, not of the escaped text: "*IDN?" and its line feed make 6, and
    // the reply in the next check makes 17 + 1 = 18.
    EXPECT_NE(log.find(" write > 6 VI_SUCCESS \"*IDN?\\n\""), std::string::npos) << log;
    EXPECT_NE(log.find(" read  < 18 VI_SUCCESS \"ZOLVEK,ZK9020,1,2\\n\""), std::string::npos) << log;
    EXPECT_NE(log.find(" write > 6 VI_SUCCESS \"*STB?\\n\""), std::string::npos) << log;
    EXPECT_NE(log.find(" read  < 2 VI_SUCCESS \"4\\n\""), std::string::npos) << log;
    // One viReadSTB leaves three lines: the write, the read of "4\n", and this summary with the
    // value in hex.
    EXPECT_NE(log.find(" readstb < 0 VI_SUCCESS (stb 0x04)"), std::string::npos) << log;
    // Both replies were read to their line feed before the clear, so nothing was left to discard.
    EXPECT_NE(log.find(" clear - 0 VI_SUCCESS (0 bytes discarded)"), std::string::npos) << log;
    EXPECT_NE(log.find(" close - "), std::string::npos) << log;
}
