// SPDX-License-Identifier: MIT
// Replies in text: what counts as a number, an integer, an error-queue
// entry; a text reply kept in a buffer and drained; and a reply read whole
// the way the zemro command reads it, blocks with line feeds in them included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/scpi/reply_text.h"
#include "platform/scpi/whole_reply.h"
#include "scripted_source.h"

namespace zemro::testing {
namespace {

// Runs the reply parsers and readers over tables of cases, one row per reply, and names the row
// when a check fails. The parsers get plain strings, and their outputs start at sentinel values so
// that a refused reply shows whether it touched them. The readers get a ScriptedSource that hands
// out the reply in chosen pieces, usually with a second reply behind it. What the source still
// holds afterwards tells whether a reader took too little or too much.
TEST(NumberReplies, OnlyAWholeFiniteDecimalNumberIsANumber)
{
    struct Case {
        const char *reply;
        bool real;
        double value;
        bool integer;  // also a ViInt32, of the same value
    } cases[] = {
        {"1500", true, 1500, true},
        {"+1.5", true, 1.5, false},
        {"1.5E3", true, 1500, true},
        {"-2.5e-3", true, -0.0025, false},
        {".5", true, 0.5, false},
        {"  42\r\n", true, 42, true},  // white space around it
        {"2147483647", true, 2147483647.0, true},
        {"-2147483648", true, -2147483648.0, true},
        {"2147483648", true, 2147483648.0, false},  // a number, no ViInt32
        {"1e-400", true, 0, true},                  // underflow is zero...
        {"1e400", false, 0, false},                 // ...overflow no value
        {"", false, 0, false},
        {"   ", false, 0, false},
        {"+", false, 0, false},
        {".", false, 0, false},
        {"inf", false, 0, false},
        {"NAN", false, 0, false},
        {"0x10", false, 0, false},
        {"1.5 V", false, 0, false},
        {"1,2", false, 0, false},
        {"ON", false, 0, false},
        {"9.91E37x", false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // No row has the value -7, so finding it afterwards means that nothing was written.
        ViReal64 real = -7;
        EXPECT_EQ(scpi::parseReal(c.reply, real), c.real);
        if (c.real) EXPECT_EQ(real, c.value);
        else EXPECT_EQ(real, -7);  // a refused reply leaves the output alone
        ViInt32 integer = -7;
        // The integer is judged by value, not by spelling: "1.5E3" gives 1500, while "1.5" is
        // refused though parseReal takes it.
        EXPECT_EQ(scpi::parseInt32(c.reply, integer), c.integer);
        // The cast runs only for rows marked as integers; converting 2147483648.0 to a ViInt32
        // would be undefined behaviour.
        EXPECT_EQ(integer, c.integer ? static_cast<ViInt32>(c.value) : -7);
    }
    ViReal64 v = 0;
    EXPECT_FALSE(scpi::parseReal(nullptr, v));
    ASSERT_TRUE(scpi::parseReal("-1e-400", v));
    // Negative zero compares equal to zero, so only the sign bit shows that the sign survived the
    // underflow.
    EXPECT_TRUE(std::signbit(v));
}

TEST(ErrorQueueReplies, ACodeWithinRangeAndAQuotedMessage)
{
    // The rows -32769 and 32768 lie one step outside the limits passed below, and the twenty-digit
    // code does not even fit a 64-bit long.
    struct Case {
        const char *reply;
        bool good;
        long code;
        std::string message;
    } cases[] = {
        {"0,\"No error\"", true, 0, "No error"},
        {"-222,\"Data out of range\"\n", true, -222, "Data out of range"},
        {"+5", true, 5, ""},              // a bare code, as *TST? answers
        {" -100 , \"x\"", false, 0, ""},  // no blank before the comma
        {"-100, \"Command error\"", true, -100, "Command error"},
        {"-100,\"no closing quote", true, -100, "no closing quote"},
        {"-100,Command error", false, 0, ""},
        {"5 junk", false, 0, ""},
        {"abc", false, 0, ""},
        {"", false, 0, ""},
        {"-32769,\"too low\"", false, 0, ""},
        {"32768", false, 0, ""},
        {"99999999999999999999,\"huge\"", false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        long code = 12345;
        // Room for 256 characters and the terminator. The starting text matters for the bare code
        // "+5", which must replace it with an empty message.
        char message[257] = "untouched";
        EXPECT_EQ(scpi::parseCodeAndMessage(c.reply, -32768, 32767, code, message), c.good);
        if (c.good) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(message, c.message);
        } else {
            // Only the code is promised to stay as it was on a refusal; the message is not
            // checked.
            EXPECT_EQ(code, 12345);
        }
    }
    // The message is cut at 256 characters, the buffer's size.
    const std::string longReply = "1,\"" + std::string(300, 'm') + "\"";
    long code = 0;
    // The call is given no buffer size, so it must keep to 257 bytes by itself. The 8 spare bytes
    // keep a slight overrun inside the array, where the length check can notice it.
    char message[257 + 8];
    std::memset(message, 'z', sizeof message);
    ASSERT_TRUE(scpi::parseCodeAndMessage(longReply.c_str(), 0, 10, code, message));
    EXPECT_EQ(std::strlen(message), 256u);
}

TEST(KeywordAndTextReplies, ANulByteMakesAReplyNoneAndIsShownWhenQuoted)
{
    EXPECT_FALSE(scpi::holdsNul("LOW", 3));
    // The length is passed because the reply runs on past its NUL: three letters, the NUL and
    // three more make 7 bytes.
    EXPECT_TRUE(scpi::holdsNul("LOW\0xyz", 7));
    EXPECT_FALSE(scpi::holdsNul("LOW\0xyz", 3));  // only the bytes of the reply count
    // The limit counts characters of the text, not of the quoted form: "abcdef" with limit 3 keeps
    // abc, and the dots that mark the cut stand outside the closing quote.
    struct Case {
        std::string text;
        std::size_t limit;
        const char *quoted;
    } cases[] = {
        {"LOW", 40, "\"LOW\""},
        {std::string("LOW\0x", 5), 40, "\"LOW\\x00x\""},
        {"a\"b\\c\r\n\x7f\xe9", 40, "\"a\\\"b\\\\c\\r\\n\\x7F\\xE9\""},
        {"abcdef", 3, "\"abc\"..."},
    };
    for (const auto &c : cases) {
        char out[64];
        scpi::quoteInto(out, sizeof out, c.text.data(), c.text.size(), c.limit);
        EXPECT_STREQ(out, c.quoted);
    }
    // Six bytes hold the opening quote, four characters and the terminator, so the closing quote
    // is lost. The limit of 40 plays no part here.
    char small[6];
    scpi::quoteInto(small, sizeof small, "abcdefgh", 8, 40);
    EXPECT_STREQ(small, "\"abcd");  // cut to the buffer, still terminated
}

TEST(TextReplies, KeptInTheBufferTheirRestDropped)
{
    // With the 8-byte buffer below, 7 characters fit beside the terminator, so "0123456789\n"
    // keeps 0123456 and loses the rest. The NUL row fits whole with length 5, yet counts as
    // truncated, since a C string shows only "ab" of it.
    struct Case {
        const char *name;
        std::deque<Piece> pieces;
        bool framed;
        ViStatus status;
        std::string text;  // as a C string
        std::size_t length;
        bool truncated;
        std::string rest;
    } cases[] = {
        {"a line", {{"1.5\n"}, {"NEXT\n"}}, false, 0, "1.5\n", 4, false, "NEXT\n"},
        {"longer than the buffer", {{"0123456789\n"}, {"NEXT\n"}}, false, 0, "0123456", 7, true, "NEXT\n"},
        {"a NUL byte", {{std::string("ab\0c\n", 5)}, {"NEXT\n"}}, false, 0, "ab", 5, true, "NEXT\n"},
        {"a framed tail", {ended("1\nTAIL\n"), ended("NEXT\n")}, true, 0, "1\n", 2, false, "NEXT\n"},
        {"a failed read", {{"12"}, failing(VI_ERROR_CONN_LOST)}, false, VI_ERROR_CONN_LOST, "12", 2, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.pieces, c.framed);
        char buffer[8];
        scpi::TextReply reply;
        EXPECT_EQ(scpi::readTextReply(source, scpi::Deadline{}, buffer, sizeof buffer, reply), c.status);
        // Building the string from the bare buffer stops at the first NUL, so this also needs the
        // terminator in place after a failed read.
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(reply.length, c.length);
        EXPECT_EQ(reply.truncated, c.truncated);
        // The dropped rest must end exactly where the next reply begins, or the following query
        // would read a stale tail.
        EXPECT_EQ(source.unread(), c.rest);
    }
}

TEST(WholeReplies, ALineEndsAtItsLineFeedABlockAfterItsData)
{
    const std::string data(300, '\n');  // line feeds all through the data
    // The 3 says that three digits of length follow, and 300 is that length. With the closing line
    // feed the block is 5 + 300 + 1 = 306 bytes.
    const std::string block = "#3300" + data + "\n";
    // The row limited to 4000 bytes expects 4096 back: passing the limit stops the reading but
    // does not trim what has arrived. "#0\n" and "#3a00\n" carry no usable length and so end as
    // plain lines.
    struct Case {
        const char *name;
        std::deque<Piece> pieces;
        bool whole;
        std::string reply;
        ViStatus status = VI_SUCCESS;
        std::size_t maxBytes = 1 << 20;
    } cases[] = {
        {"a line", {{"ZOLVEK,ZK9020\n"}, {"NEXT\n"}}, true, "ZOLVEK,ZK9020\n"},
        {"a block", {{block}, {"NEXT\n"}}, true, block},
        {"a block in pieces", {{"#"}, {"330"}, {"0" + data.substr(0, 7)}, {data.substr(7) + "\r\n"}, {"NEXT\n"}}, true, "#3300" + data + "\r\n"},
        {"looks like a block at first", {{"#0\n"}, {"NEXT\n"}}, true, "#0\n"},
        {"a bad length", {{"#3a00\n"}, {"NEXT\n"}}, true, "#3a00\n"},
        {"a read that brings nothing", {ended("12"), ended("")}, false, "12"},
        {"longer than allowed", {{std::string(5000, 'x')}, {"\n"}}, false, std::string(4096, 'x'), VI_SUCCESS, 4000},
        {"a failed read", {{"12"}, failing(VI_ERROR_TMO)}, false, "", VI_ERROR_TMO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The source is framed, but the whole replies here carry no END. Calling finish() after
        // one would drop NEXT as well, so the reader must stop by the reply's own form.
        ScriptedSource source(c.pieces, true);
        std::string reply;
        const scpi::ReplyRead r = scpi::readReply(source, scpi::Deadline{}, reply, c.maxBytes);
        EXPECT_EQ(r.status, c.status);
        // After a failed read the reply's content is left open, so it is compared only on success.
        if (c.status >= 0) {
            EXPECT_EQ(r.whole, c.whole);
            EXPECT_EQ(reply, c.reply);
        }
        if (c.whole) {
            EXPECT_EQ(source.unread(), "NEXT\n");  // nothing of the next reply taken
        }
        // Judging the bytes alone must agree with what the reader reported, and whatever a failed
        // read left behind must not pass for a whole reply.
        EXPECT_TRUE(scpi::replyIsWhole(reply.data(), reply.size()) == (c.status >= 0 && c.whole));
    }
}

}  // namespace
}  // namespace zemro::testing
