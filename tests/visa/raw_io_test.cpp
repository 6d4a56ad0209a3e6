// SPDX-License-Identifier: MIT
// viRead / viWrite / viClear over a real loopback socket, against a peer
// whose bytes and timing the test controls.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "peer_session.h"

using namespace std::chrono_literals;
using zemro::test::PeerSessionTest;

namespace {

// The text is built from the count viRead reports and not from a terminator, so it keeps zero
// bytes and, after a time-out or a lost connection, whatever arrived before the failure.
std::string readSome(ViSession vi, ViUInt32 count, ViStatus &status)
{
    // One byte more than asked for, so that the vector has storage even for a count of 0.
    std::vector<ViByte> buf(count + 1);
    ViUInt32 got = 12345;
    status = viRead(vi, buf.data(), count, &got);
    return std::string(reinterpret_cast<char *>(buf.data()), got);
}

}  // namespace

// The tests start with a 2000 ms time-out and the library's own buffer modes, since none calls
// driverSettings(); each sets the attributes it depends on.
class RawIo : public PeerSessionTest {};

// All rows run on one session, so each must leave no input behind for the next.
TEST_F(RawIo, CountedReadsEndAtTermCharOrCount)
{
    struct Case {
        bool termCharEnabled;
        ViUInt32 count;
        const char *sent;
        const char *expected;
        ViStatus status;
    };
    // With the term char off a line feed is plain data: six bytes of "ab\ncdefg" are "ab\ncde".
    // With it on, a count reached first still ends the read, as "abcde" shows.
    const Case cases[] = {
        {true, 100, "ZOLVEK,ZK9020\nrest\n", "ZOLVEK,ZK9020\n", VI_SUCCESS_TERM_CHAR},
        {true, 5, "abcdefgh\n", "abcde", VI_SUCCESS_MAX_CNT},
        {true, 4, "abc\n", "abc\n", VI_SUCCESS_TERM_CHAR},  // count and term char together: the term char wins
        {false, 6, "ab\ncdefg", "ab\ncde", VI_SUCCESS_MAX_CNT},
        {false, 1, "#", "#", VI_SUCCESS_MAX_CNT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, c.termCharEnabled ? VI_TRUE : VI_FALSE), VI_SUCCESS);
        ASSERT_TRUE(peer.send(c.sent));
        ViStatus st;
        EXPECT_EQ(readSome(vi, c.count, st), c.expected);
        EXPECT_EQ(st, c.status);
        // Rows that stop early leave bytes behind, "rest\n" in the first and "fgh\n" in the
        // second, which would otherwise open the next row's read.
        ASSERT_EQ(viFlush(vi, VI_READ_BUF_DISCARD), VI_SUCCESS);
        // What the peer sent beyond the buffer may still be on its way; drop it too.
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(viClear(vi), VI_SUCCESS);
    }
}

TEST_F(RawIo, BufferedRestServesTheNextReads)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // One send feeds all four reads, so what a read takes in beyond its own line must be kept, in
    // order, for the following ones.
    ASSERT_TRUE(peer.send("one\ntwo\n#3"));
    ViStatus st;
    EXPECT_EQ(readSome(vi, 100, st), "one\n");
    EXPECT_EQ(readSome(vi, 100, st), "two\n");
    // No line feed follows "#3", so these reads ask for single bytes; a larger count would wait
    // for the time-out.
    EXPECT_EQ(readSome(vi, 1, st), "#");
    EXPECT_EQ(readSome(vi, 1, st), "3");
}

TEST_F(RawIo, TermCharCanBeAnyByte)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ';'), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_TRUE(peer.send("1\n2;3"));
    ViStatus st;
    // The line feed passes through as data because ';' has replaced it as the term char, and the
    // "3" behind it stays unread.
    EXPECT_EQ(readSome(vi, 100, st), "1\n2;");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

// The driver's block read: single bytes up to '#', the header, then one
// large read of the data, which is bigger than every buffer involved.
TEST_F(RawIo, BlockLargerThanTheBuffersArrivesIntact)
{
    // The term char must stay off in this test: the data holds line feeds (at i = 38, 266 & 0xff
    // is 10), and one of them would end the large read early.
    ASSERT_EQ(viSetBuf(vi, VI_READ_BUF, 4000), VI_SUCCESS);
    const std::size_t dataLen = 3 * 1000 * 1000 + 5;
    std::string data(dataLen, '\0');
    // The i / 251 term shifts the pattern, so it does not repeat every 256 bytes and a lost or
    // doubled piece of that size shows in the comparison.
    for (std::size_t i = 0; i < dataLen; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    std::string lenText = std::to_string(dataLen);
    // For 3000005 bytes this gives "junk#73000005": seven digits of length, then the data and a
    // line feed.
    std::string block = "junk#" + std::to_string(lenText.size()) + lenText + data + "\n";
    // Sent from a thread of its own, because a block this size may not fit the socket's buffers
    // and the send could then wait for the reads below.
    std::thread sender([&] { peer.send(block); });
    ViByte c = 0;
    ViUInt32 got = 0;
    // '#' is the fifth byte, after "junk"; the bound of 16 ends the search if it never comes.
    for (int i = 0; i < 16 && c != '#'; ++i) ASSERT_EQ(viRead(vi, &c, 1, &got), VI_SUCCESS_MAX_CNT);
    ASSERT_EQ(c, '#');
    ASSERT_EQ(viRead(vi, &c, 1, &got), VI_SUCCESS_MAX_CNT);
    // The digit after '#' says how many length digits follow: '7' - '0' makes a header of 7 bytes.
    std::vector<ViByte> header(c - '0');
    ASSERT_EQ(viRead(vi, header.data(), static_cast<ViUInt32>(header.size()), &got), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(header.begin(), header.end()), lenText);
    std::vector<ViByte> body(dataLen);
    ASSERT_EQ(viRead(vi, body.data(), static_cast<ViUInt32>(dataLen), &got), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(got, dataLen);
    EXPECT_TRUE(std::memcmp(body.data(), data.data(), dataLen) == 0);
    // The line feed lies outside the counted data, so finding it here shows that the large read
    // stopped exactly at its count.
    ASSERT_EQ(viRead(vi, &c, 1, &got), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(c, '\n');
    sender.join();
}

TEST_F(RawIo, LargeReadStopsAtTermCharAndKeepsTheRest)
{
    // The first line is 1001 bytes, many times this buffer, and the count of 100000 is never
    // reached, so only the term char can end the read.
    ASSERT_EQ(viSetBuf(vi, VI_READ_BUF, 64), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    std::string first(1000, 'a');
    first += '\n';
    ASSERT_TRUE(peer.send(first + "second\n"));
    ViStatus st;
    EXPECT_EQ(readSome(vi, 100000, st), first);
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(readSome(vi, 100000, st), "second\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(RawIo, ReadTimesOutWithWhatArrived)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // Neither a line feed nor 100 bytes arrive, so only the time-out can end this read.
    ASSERT_TRUE(peer.send("partial"));
    ViStatus st;
    EXPECT_EQ(readSome(vi, 100, st), "partial");
    EXPECT_EQ(st, VI_ERROR_TMO);
    // Time-out 0: data already there is returned, nothing there is an immediate time-out.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE), VI_SUCCESS);
    EXPECT_EQ(readSome(vi, 10, st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
}

TEST_F(RawIo, InfiniteTimeoutWaitsForTheReply)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    ViUInt32 tmo = 0;
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, VI_TMO_INFINITE);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    std::thread late([&] {
        // The delay lets the read begin before there is data, so that it has to wait.
        std::this_thread::sleep_for(300ms);
        peer.send("late\n");
    });
    ViStatus st;
    EXPECT_EQ(readSome(vi, 100, st), "late\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    late.join();
}

TEST_F(RawIo, PeerClosingMidReplyIsConnectionLostAtOnce)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // The header announces 1000 bytes but only "abc" follows, so the read is still short of its
    // count when the connection ends.
    ASSERT_TRUE(peer.send("#41000abc"));
    peer.closeConnection();
    auto start = std::chrono::steady_clock::now();
    ViStatus st;
    EXPECT_EQ(readSome(vi, 1000, st), "#41000abc");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    // Long before the 20 s time-out: the close itself ended the read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The loss lasts: later reads and writes on the session report it too.
    EXPECT_EQ(readSome(vi, 10, st), "");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    ViUInt32 sent;
    EXPECT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("x\n"), 2, &sent), VI_ERROR_CONN_LOST);
}

TEST_F(RawIo, ClearDiscardsBufferedAndWaitingInput)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_TRUE(peer.send("stale1\nstale2\n"));
    ViStatus st;
    EXPECT_EQ(readSome(vi, 100, st), "stale1\n");             // "stale2\n" now sits in the read buffer
    ASSERT_TRUE(peer.send(std::string(100000, 'w') + "\n"));  // and this on the socket
    // Gives the bytes time to reach this side; any that came in after the clear would stand before
    // "fresh\n".
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_TRUE(peer.send("fresh\n"));
    EXPECT_EQ(readSome(vi, 100, st), "fresh\n");
}

TEST_F(RawIo, WritesGoOutAsGiven)
{
    // The length is given because the first byte is zero, where a string made from the bare
    // literal would end.
    std::string bin("\x00\x01\xff#\n", 5);
    ViUInt32 sent = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(bin.data()), static_cast<ViUInt32>(bin.size()), &sent),
              VI_SUCCESS);
    EXPECT_EQ(sent, bin.size());
    std::string big(1 << 20, 'q');
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(big.data()), static_cast<ViUInt32>(big.size()), &sent),
              VI_SUCCESS);
    EXPECT_EQ(sent, big.size());
    ASSERT_TRUE(peer.waitFor(bin + big));
}

TEST_F(RawIo, WriteBufferModes)
{
    // Flush when full (the library default): text without a final line feed waits.
    ASSERT_EQ(viPrintf(vi, "*CLS"), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, ";*RST"), VI_SUCCESS);
    // Time enough for text sent too early to show up at the peer.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.received(), "");
    ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
    ASSERT_TRUE(peer.waitFor("*CLS;*RST"));
    // A line feed at the end of a call sends the buffer (END).
    ASSERT_EQ(viPrintf(vi, "\n"), VI_SUCCESS);
    ASSERT_TRUE(peer.waitFor("*CLS;*RST\n"));
    // Flush on access: every call's text goes out at its end.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*WAI"), VI_SUCCESS);
    ASSERT_TRUE(peer.waitFor("*CLS;*RST\n*WAI"));
    // More text than the buffer holds goes out in full-buffer pieces.
    ASSERT_EQ(viSetBuf(vi, VI_WRITE_BUF, 16), VI_SUCCESS);
    std::string longText(1000, 'z');
    ASSERT_EQ(viPrintf(vi, ":SYST:DISP %s\n", longText.c_str()), VI_SUCCESS);
    ASSERT_TRUE(peer.waitFor("*WAI:SYST:DISP " + longText + "\n"));
    // Discarding drops unsent output.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "dropped"), VI_SUCCESS);
    ASSERT_EQ(viFlush(vi, VI_WRITE_BUF_DISCARD), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "kept\n"), VI_SUCCESS);
    // The leading line feed is the end of the :SYST:DISP command, so nothing may stand between
    // that and "kept".
    ASSERT_TRUE(peer.waitFor("\nkept\n"));
    EXPECT_EQ(peer.received().find("dropped"), std::string::npos);
}

TEST_F(RawIo, ReadSendsPendingOutputFirst)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    peer.reply("*IDN?\n", "ZOLVEK,ZK9020,1,2\n");
    // Without END a final line feed no longer sends the buffer, so the query stays there until the
    // read; if the read did not send it, no reply would come and the read would time out.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);  // held back: no END, buffer not full
    ViStatus st;
    EXPECT_EQ(readSome(vi, 511, st), "ZOLVEK,ZK9020,1,2\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}
