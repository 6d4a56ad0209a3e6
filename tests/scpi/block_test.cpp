// SPDX-License-Identifier: MIT
// Definite-length blocks over a scripted source: every header and reply a
// misbehaving instrument may send, what readBlock makes of it, and what it
// leaves of the script, which must be exactly the next reply (or, for a
// reply it gives up, that reply's rest, which the source drops later).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/scpi/block.h"
#include "scripted_source.h"

namespace zemro::testing {
namespace {

using namespace std::chrono_literals;
using scpi::BlockFault;
using scpi::BlockHeader;
using scpi::BlockStart;
using State = BlockHeader::State;

constexpr ViStatus kOverdue = VI_ERROR_SYSTEM_ERROR;  // a caller's own bound, told apart from a time-out
const std::string kNext = "NEXT\n";                   // the reply to the query after

// Two values of eight bytes with line feeds in them, which must not end the data.
const std::string kTwo("\n\x01\x02\x03\x04\x05\x06\x07\x10\x11\n\x13\x14\x15\x16\x17", 16);

std::string blk(const std::string &data, const std::string &tail = "\n")
{
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data + tail;
}

TEST(BlockHeaderParse, TellsGoodIncompleteAndBadHeaders)
{
    struct Case {
        std::string bytes;
        State state;
        std::size_t size;
        unsigned long long length;
        std::size_t at;
    } cases[] = {
        {"", State::Incomplete, 0, 0, 0},
        {"#", State::Incomplete, 0, 0, 0},
        {"#3", State::Incomplete, 0, 0, 0},
        {"#380", State::Incomplete, 0, 0, 0},
        {"#3800", State::Good, 5, 800, 0},
        {"#3800xyz", State::Good, 5, 800, 0},  // data does not disturb the header
        {"#10", State::Good, 3, 0, 0},
        {"#9999999999", State::Good, 11, 999999999, 0},
        {"#40012", State::Good, 6, 12, 0},  // leading zeros are digits
        {"1,2,3\n", State::NoMarker, 0, 0, 0},
        {"#0", State::BadDigitCount, 0, 0, 1},  // an indefinite block is none of these
        {"#X1234", State::BadDigitCount, 0, 0, 1},
        {"#\n", State::BadDigitCount, 0, 0, 1},
        {"#3a00", State::BadLengthDigit, 0, 0, 2},
        {"#38", State::Incomplete, 0, 0, 0},
        {"#38\n", State::BadLengthDigit, 0, 0, 3},  // known bad before the header is in
        {"#2x6", State::BadLengthDigit, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const BlockHeader h = scpi::parseBlockHeader(reinterpret_cast<const ViByte *>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(h.state, c.state);
        if (c.state == State::Good) {
            EXPECT_EQ(h.size, c.size);
            EXPECT_EQ(h.length, c.length);
        } else if (c.state != State::Incomplete && c.state != State::NoMarker) {
            EXPECT_EQ(h.at, c.at);
        }
    }
}

struct BlockCase {
    const char *name;
    std::deque<Piece> pieces;
    bool framed = false;
    ViStatus status = VI_SUCCESS;
    const char *text = nullptr;  // the fault's text, the block named "Trace"; none for a good block
    unsigned long long values = 0, stored = 0;
    int abandons = 0;
    std::string rest = kNext;  // what is left of the script after the read
    BlockStart start = BlockStart::WithinTimeout;
    unsigned long long capacity = 4;
};

TEST(ReadBlock, EveryReplyIsReadWholeOrGivenUp)
{
    const std::string one = kTwo.substr(0, 8);
    const BlockCase cases[] = {
        // Good blocks; the data holds line feeds.
        {"two values", {{blk(kTwo)}, {kNext}}, false, 0, nullptr, 2, 2},
        {"bytes before the marker", {{"\t \r" + blk(one)}, {kNext}}, false, 0, nullptr, 1, 1},
        {"empty", {{"#10\n"}, {kNext}}, false, 0, nullptr, 0, 0},
        {"\\r\\n after the data", {{blk(one, "\r\n")}, {kNext}}, false, 0, nullptr, 1, 1},
        {"in pieces", {{"#"}, {"2"}, {"1"}, {"6" + kTwo.substr(0, 3)}, {kTwo.substr(3) + "\n"}, {kNext}}, false, 0, nullptr, 2, 2},
        {"more than the array holds", {{blk(kTwo + kTwo + kTwo)}, {kNext}}, false, 0, nullptr, 6, 4},
        {"framed", {ended(blk(kTwo)), ended(kNext)}, true, 0, nullptr, 2, 2},
        {"framed, no terminator", {ended("#216" + kTwo), ended(kNext)}, true, 0, nullptr, 2, 2},
        {"framed, empty", {ended("#10"), ended(kNext)}, true, 0, nullptr, 0, 0},
        // Headers that are no block: given up where the length is unknown.
        {"no digit count", {{"#X1234\n"}, {kNext}}, false, 0, "Trace block: digit count expected after '#', got byte 0x58", 0, 0, 1, "1234\n" + kNext},
        {"zero digit count", {{"#0\n"}, {kNext}}, false, 0, "Trace block: digit count expected after '#', got byte 0x30", 0, 0, 1, "\n" + kNext},
        {"letter in the length", {{"#3a00\n"}, {kNext}}, false, 0, "Trace block: length digit expected, got byte 0x61", 0, 0, 1, "\n" + kNext},
        // Known lengths are read past, so the next reply is in step.
        {"no whole number of values", {{"#13abc\n"}, {kNext}}, false, 0, "Trace block: 3 bytes are no whole number of 8-byte values"},
        {"a line of text", {{"1,2,3\n"}, {kNext}}, false, 0, "Trace block expected, got a line of text (a line feed before any '#')"},
        {"a framed line with a tail", {ended("1,2\n3\n"), ended(kNext)}, true, 0, "Trace block expected, got a line of text (a line feed before any '#')"},
        {"framed, ended before '#'", {ended("abc"), ended(kNext)}, true, 0, "Trace block expected, the reply ended before any '#'"},
        {"framed, ended after '#'", {{"#"}, ended(""), ended(kNext)}, true, 0, "Trace block: the reply ended after its '#'"},
        {"framed, ended with its '#'", {ended("#"), ended(kNext)}, true, 0, "Trace block: the reply ended after its '#'"},
        {"framed, ended in the length", {ended("#31"), ended(kNext)}, true, 0, "Trace block: the reply ended within the block's length"},
        {"framed, letter in the length", {ended("#2x5"), ended(kNext)}, true, 0, "Trace block: length digit expected"},
        {"framed, ended after the length", {ended("#15"), ended(kNext)}, true, 0, "Trace block: the reply ended after the block's length"},
        {"framed, ended in the data", {ended("#232" + kTwo), ended(kNext)}, true, 0, "Trace block: the reply ended within the block's data"},
        // Failed reads.
        {"cut off", {{"#3800" + std::string(100, '\0')}}, false, VI_ERROR_TMO, nullptr, 0, 0, 1, ""},
        {"no terminator", {{"#18" + one}}, false, VI_ERROR_TMO, nullptr, 0, 0, 0, ""},
        {"connection lost", {{"#3800" + std::string(10, '\0')}, failing(VI_ERROR_CONN_LOST)}, false, VI_ERROR_CONN_LOST, nullptr, 0, 0, 1, ""},
        // The wait for the block to begin.
        {"a stall is a time-out", {failing(VI_ERROR_TMO), {blk(one)}, {kNext}}, false, VI_ERROR_TMO, nullptr, 0, 0, 0, blk(one) + kNext},
        {"a stall before '#' is waited out when ready", {failing(VI_ERROR_TMO), failing(VI_ERROR_TMO), {blk(one)}, {kNext}}, false, 0, nullptr, 1, 1, 0, kNext, BlockStart::WhenReady},
        {"a stall after '#' is not", {{"#"}, failing(VI_ERROR_TMO), {"18" + one + "\n"}, {kNext}}, false, VI_ERROR_TMO, nullptr, 0, 0, 1, "18" + one + "\n" + kNext, BlockStart::WhenReady},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.pieces, c.framed);
        scpi::Deadline deadline;
        std::array<double, 8> out;
        out.fill(42.0);
        const scpi::Block b = scpi::readBlock(source, deadline, c.start, out.data(), c.capacity, sizeof(double));
        EXPECT_EQ(b.status, c.status);
        char text[160] = "";
        if (b.fault != BlockFault::None) scpi::describeBlockFault(b, "Trace", text, sizeof text);
        EXPECT_STREQ(text, c.text ? c.text : "");
        EXPECT_EQ(b.good(), c.status >= 0 && c.text == nullptr);
        if (b.good()) {
            EXPECT_EQ(b.values, c.values);
            EXPECT_EQ(b.stored, c.stored);
            const std::string all = kTwo + kTwo + kTwo;
            EXPECT_EQ(std::memcmp(out.data(), all.data(), c.stored * 8), 0);
            EXPECT_EQ(out[c.stored], 42.0);  // nothing written past what was stored
        }
        EXPECT_EQ(source.abandons(), c.abandons);
        EXPECT_EQ(source.unread(), c.rest);
        EXPECT_TRUE(source.lineEnds());  // on again on every path
    }
}

TEST(ReadBlock, TheDeadlineBoundsTheWholeRead)
{
    const std::string reply = blk(kTwo.substr(0, 8));
    struct Case {
        const char *name;
        std::deque<Piece> pieces;
        std::chrono::milliseconds bound;  // the caller's, failing with kOverdue
        std::optional<std::chrono::milliseconds> timeout;
        BlockStart start;
        ViStatus status;
        std::string rest;
        std::chrono::milliseconds takes = 0ms;  // at least
    } cases[] = {
        {"already over", {{reply}}, -1ms, std::nullopt, BlockStart::WhenReady, kOverdue, reply},
        {"over while the instrument is silent", {}, 30ms, std::nullopt, BlockStart::WhenReady, kOverdue, "", 29ms},
        // The source's time-out is the earlier bound: it wins.
        {"the time-out from the start", {{reply}}, 3600s, 0ms, BlockStart::WithinTimeout, VI_ERROR_TMO, reply},
        {"the time-out from the '#'", {{reply}}, 3600s, 0ms, BlockStart::WhenReady, VI_ERROR_TMO, reply.substr(1)},
        {"within both", {{reply}}, 3600s, 3600s, BlockStart::WhenReady, VI_SUCCESS, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.pieces);
        source.setTimeout(c.timeout);
        scpi::Deadline deadline;
        deadline.boundAfter(c.bound, kOverdue);
        double out[2];
        const auto t0 = std::chrono::steady_clock::now();
        const scpi::Block b = scpi::readBlock(source, deadline, c.start, out, 2, sizeof(double));
        EXPECT_EQ(b.status, c.status);
        EXPECT_EQ(source.unread(), c.rest);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, c.takes);
    }
}

TEST(Deadline, TheEarliestBoundWinsAndNamesTheFailure)
{
    scpi::Deadline d;
    EXPECT_FALSE(d.bounded());
    EXPECT_FALSE(d.expired());
    EXPECT_EQ(d.readStatus(VI_ERROR_TMO), VI_ERROR_TMO);  // no bound: a time-out is the source's own
    d.boundAfter(3600s, VI_ERROR_TMO);
    d.boundAfter(-1ms, kOverdue);
    d.boundAfter(7200s, VI_ERROR_TMO);  // later: changes nothing
    EXPECT_TRUE(d.expired());
    EXPECT_EQ(d.status(), kOverdue);
    EXPECT_LE(d.leftMs(), 0);
    EXPECT_EQ(d.readStatus(VI_ERROR_TMO), kOverdue);
    EXPECT_EQ(d.readStatus(VI_ERROR_CONN_LOST), VI_ERROR_CONN_LOST);  // only a time-out is the bound's
    scpi::Deadline later;
    later.boundAfter(3600s, kOverdue);
    EXPECT_FALSE(later.expired());
    EXPECT_EQ(later.readStatus(VI_ERROR_TMO), VI_ERROR_TMO);
    EXPECT_GT(later.leftMs(), 3599000);
}

}  // namespace
}  // namespace zemro::testing
