// SPDX-License-Identifier: MIT
// A recorded dialogue served in place of the model: how a trace becomes a
// dialogue, its text form, and what the emulator answers from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator.h"
#include "replay/dialogue.h"
#include "replay/replay.h"
#include "sim_client.h"

namespace zemro::sim::testing {
namespace {

using namespace std::chrono_literals;

// A trace line as the I/O layer writes it.
std::string traceLine(const char *vi, const char *op, std::string_view bytes)
{
    // The count is of the raw bytes, taken before escaping, so "1e9\n" is written as 4 however
    // long its quoted form is. A read gets a second blank after its name so that its direction
    // mark lines up with that of the longer "write".
    const char dir = std::string_view(op) == "read" ? '<' : '>';
    return "2026-01-31T14:03:07.512034 vi=" + std::string(vi) + " " + op + (std::string_view(op) == "read" ? "  " : " ") +
           dir + " " + std::to_string(bytes.size()) + " VI_SUCCESS \"" + escapeDialogueBytes(bytes) + "\"\n";
}

// The dialogue as "message=reply" pairs, for comparing at a glance.
std::string pairs(const Dialogue &d)
{
    std::string out;
    // The reply is dereferenced unchecked: a command without one must carry an empty string, not a
    // null pointer, and then shows as [*CLS=].
    for (const Exchange &e : d.exchanges) out += "[" + e.message + "=" + *e.reply + "]";
    return out;
}

// Exchanges are expected in the order of their messages, not of their replies: with two sessions
// open, B? is answered first, yet A? stays first in the result. Line ends are cut from messages
// but kept in replies.
TEST(ReplayDialogue, ATraceIsCutIntoMessagesAndTheRepliesReadAfterThem)
{
    struct Case {
        const char *what;
        std::string trace;
        std::string dialogue;
    };
    // The binary case gives its lengths, 6 and 17, because the zero byte would otherwise end the
    // string early. Its header "#14" announces four data bytes, \n \0 \r x; the first read stops
    // after three of them, and the \n after x ends the reply.
    const Case cases[] = {
        {"a message written in pieces", traceLine("0x1", "write", "FREQ") + traceLine("0x1", "write", ":STAR?\r\n") + traceLine("0x1", "read", "1e9\n"),
         "[FREQ:STAR?=1e9\n]"},
        {"two messages in one write: the reply read after both is the last one's",
         traceLine("0x1", "write", "*CLS\nA?\n") + traceLine("0x1", "read", "1\n"), "[*CLS=][A?=1\n]"},
        {"a reply read in pieces, a block's line feed inside it",
         traceLine("0x1", "write", ":TRAC?\n") + traceLine("0x1", "read", std::string("#14\n\0\r", 6)) +
             traceLine("0x1", "read", "x\n"),
         std::string("[:TRAC?=#14\n\0\rx\n]", 17)},
        {"a query without a line feed ends where the client waits for its reply",
         traceLine("0x1", "write", "*TST?") + traceLine("0x1", "read", "0\n"), "[*TST?=0\n]"},
        {"two sessions: each reply is its own session's",
         traceLine("0x1", "write", "A?\n") + traceLine("0x2", "write", "B?\n") + traceLine("0x2", "read", "b\n") +
             traceLine("0x1", "read", "a\n"),
         "[A?=a\n][B?=b\n]"},
        {"lines other than reads and writes are passed over",
         "2026-01-31T14:03:07.512034 vi=0x1 open  - 5 VI_SUCCESS \"TCPIP\"\n" + traceLine("0x1", "write", "*IDN?\n") +
             "2026-01-31T14:03:07.513002 vi=0x1 drop  < 2 VI_SUCCESS (2 bytes of a reply's tail dropped) \"\\r\\n\"\n" +
             traceLine("0x1", "read", "Z\n"),
         "[*IDN?=Z\n]"},
    };
    for (const Case &c : cases) EXPECT_EQ(pairs(parseDialogue(c.trace)), c.dialogue) << c.what;
}

TEST(ReplayDialogue, AnAbbreviatedOrMalformedFileIsRefusedWithItsLine)
{
    struct Case {
        std::string text;
        const char *says;
    };
    const Case cases[] = {
        {traceLine("0x1", "write", "*IDN?\n") +
             "2026-01-31T14:03:07.512311 vi=0x1 read  < 8010 VI_SUCCESS \"#48000\"...<7960 bytes>...\"\\n\"\n",
         "line 2: the 8010 bytes of this read are abbreviated; record the trace with ZEMRO_IO_TRACE_FULL=1"},
        {"not a trace at all\n", "line 1: not a line of an I/O trace"},
        {"# zemro replay dialogue\n< 1\\n\n", "line 2: a reply before any message"},
        {"> *IDN?\nZOLVEK\n", "line 2: neither '> MESSAGE' nor '< REPLY'"},
        {"> *IDN?\n< \\xZZ\n", "line 2: a malformed escape"},
    };
    for (const Case &c : cases) {
        try {
            parseDialogue(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DialogueError &e) {
            // Only a part of the message is compared, so the exception may add words around it.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(ReplayDialogue, TheTextFormKeepsEveryByte)
{
    // All 256 values go in, so the zero byte, line feed, quote and backslash must each survive the
    // escaping.
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    Dialogue d;
    d.exchanges.push_back({" spaced message ", std::make_shared<const std::string>(every), 0});
    // A command's reply must come back as an empty string that can still be dereferenced.
    d.exchanges.push_back({":INIT", std::make_shared<const std::string>(), 0});
    const std::string text = dialogueText(d, "trace.log");
    EXPECT_EQ(text.find(" \n"), std::string::npos) << "a trailing space an editor would drop";
    const Dialogue back = parseDialogue(text);
    ASSERT_EQ(back.exchanges.size(), 2u);
    EXPECT_EQ(back.exchanges[0].message, " spaced message ");
    EXPECT_EQ(*back.exchanges[0].reply, every);
    EXPECT_EQ(back.exchanges[1].message, ":INIT");
    EXPECT_TRUE(back.exchanges[1].reply->empty());
}

// An emulator that replays `text` and a raw-socket client of it.
struct Replayed {
    // The Replay is shared with the emulator so that a test can ask it for misses afterwards. The
    // emulator has to start first, since its port is needed to connect. A constructor cannot use
    // ASSERT_TRUE, so the outcome is kept in started for each test to check before it goes on.
    Replayed(const std::string &text, ReplayEnd end)
    {
        EmulatorOptions o;
        o.replay = replay = std::make_shared<Replay>(parseDialogue(text), end);
        emulator = std::make_unique<Emulator>(o);
        started = emulator->start() && client.connect(emulator->port());
    }
    std::shared_ptr<Replay> replay;
    std::unique_ptr<Emulator> emulator;
    SimClient client;
    bool started = false;
};

// *IDN? has two different replies, which makes their order visible. The status queries are
// recorded as free of errors, so an error seen in a test can only be the replay's own.
const char *const kTwoAnswers = "# zemro replay dialogue\n"
                                "> *IDN?\n< first\\n\n"
                                "> :INIT\n"
                                "> *IDN?\n< second\\n\n"
                                "> *ESR?\n< 0\\n\n"
                                "> :SYST:ERR?\n< 0,\"No error\"\\n\n";

TEST(ReplayServed, RepliesComeInTheirRecordedOrderThenCycleOrFail)
{
    for (const ReplayEnd end : {ReplayEnd::Cycle, ReplayEnd::Fail}) {
        Replayed r(kTwoAnswers, end);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.client.query("*IDN?\n"), "first\n");
        // :INIT is recorded once and sent three times. The repeats must neither count as misses
        // nor use up the second *IDN? reply.
        for (int i = 0; i < 3; ++i) r.client.send(":INIT\n");  // a command, however often
        EXPECT_EQ(r.client.query("*IDN?\n"), "second\n");
        if (end == ReplayEnd::Cycle) {
            EXPECT_EQ(r.client.query("*IDN?\n"), "first\n");
            EXPECT_TRUE(r.replay->misses().empty());
            continue;
        }
        // This is the third *IDN? against two recorded replies, so recorded stays 2 and the report
        // speaks of 1 more time.
        r.client.send("*IDN?\n");
        EXPECT_EQ(r.client.readFor(150ms), "") << "past its recording a query gets no reply";
        EXPECT_EQ(r.client.query(":SYST:ERR?\n"), "-113,\"Undefined header\"\n");
        const std::vector<Replay::Miss> misses = r.replay->misses();
        ASSERT_EQ(misses.size(), 1u);
        EXPECT_EQ(misses[0].message, "*IDN?");
        EXPECT_EQ(misses[0].recorded, 2u);
        EXPECT_NE(r.replay->missReport().find("asked more often than recorded: \"*IDN?\" (1 more time than the 2 recorded)"),
                  std::string::npos)
            << r.replay->missReport();
    }
}

TEST(ReplayServed, AnUnrecordedMessageLeavesMinus113ThatTheStatusQueriesShow)
{
    Replayed r(kTwoAnswers, ReplayEnd::Fail);
    ASSERT_TRUE(r.started);
    r.client.send(":SENS:FREQ:BOGUS?\n");
    EXPECT_EQ(r.client.readFor(150ms), "");
    // The recording says 0 and no error; the replay's own error is what counts.
    EXPECT_EQ(r.client.query("*ESR?\n"), "32\n");
    // Reading *ESR? cleared the event register, where 32 is the command error bit, but not the
    // error queue, so the entry is still there to be read.
    EXPECT_EQ(r.client.query(":SYST:ERR?\n"), "-113,\"Undefined header\"\n");
    // Once it is read, the model answers status queries the recording has no more of.
    EXPECT_EQ(r.client.query(":SYST:ERR?\n"), "0,\"No error\"\n");
    EXPECT_EQ(r.client.query("*ESR?\n"), "0\n");
    // Bit 2 of the status byte stands for a non-empty error queue, and the queue has been read out
    // by now.
    EXPECT_EQ(r.emulator->statusByte() & 0x04, 0);
    const std::vector<Replay::Miss> misses = r.replay->misses();
    // Both status queries were asked twice with one reply recorded for each, yet the bogus query
    // must remain the sole miss.
    ASSERT_EQ(misses.size(), 1u) << r.replay->missReport();
    EXPECT_EQ(misses[0].message, ":SENS:FREQ:BOGUS?");
    EXPECT_EQ(misses[0].recorded, 0u);
    EXPECT_NE(r.replay->missReport().find("not recorded: \":SENS:FREQ:BOGUS?\" (asked 1 time)"), std::string::npos);
}

TEST(ReplayServed, ABinaryReplyGoesOutByteForByte)
{
    // "#18" announces eight data bytes, so the whole reply is 3 + 8 + 1 = 12 bytes. The data is an
    // array rather than a string literal, so sizeof gives exactly 8 and the zero byte is kept.
    std::string block = "#18";
    const char data[] = {'\n', '\0', '\r', '\xff', ';', '"', '\\', 'x'};
    block.append(data, sizeof data).append("\n");
    const std::string trace = traceLine("0x1", "write", ":TRAC? TRACE1\n") + traceLine("0x1", "read", block);
    Replayed r(trace, ReplayEnd::Fail);
    ASSERT_TRUE(r.started);
    r.client.send(":TRAC? TRACE1\n");
    // query() would stop at the first data byte, a line feed, and return just "#18\n"; reading by
    // count takes the whole block.
    EXPECT_EQ(r.client.readBytes(block.size()), block);
    EXPECT_EQ(r.client.readFor(100ms), "");
}

}  // namespace
}  // namespace zemro::sim::testing
