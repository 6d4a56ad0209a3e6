// SPDX-License-Identifier: MIT
// Every form of reply is read to the end of its message, whatever it held,
// over the transport the suite runs on: a tail after a value or a block is
// dropped, a reply that is not what was asked for fails with 0xBFFA0059, and
// either way the next two queries get their own answers.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "traced_child.h"

namespace zemro::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr ViStatus kUnexpected = IVI_ERROR_UNEXPECTED_RESPONSE;
constexpr double kRbw = 100000.0;  // the two values the in-step queries must read back
constexpr double kVbw = 30000.0;

std::string block(const std::vector<double> &values, const std::string &tail = "\n")
{
    std::string data(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(double));
    std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data + tail;
}

// What asks, and how its answer is read back as a number or a text.
enum class Form { Real,
                  Integer,
                  Keyword,
                  KeywordCompare,
                  Text,
                  DirectQuery,
                  LineInteger,
                  LineKeyword,
                  Selector,
                  FrameKeyword,
                  Fetch,
                  Read };

struct Asked {
    ViStatus status;
    double value = 0;  // numbers, keywords, the first trace point
    std::string text;  // texts
    ViInt32 points = -1;
};

class ReplyIntegrity : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Every get asks the instrument, so each query shows on the wire.
        ASSERT_EQ(open("Cache=0"), 0) << errorText(vi);
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH, kRbw), 0) << errorText(vi);
        ASSERT_EQ(ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_VIDEO_BANDWIDTH, kVbw), 0) << errorText(vi);
        // Long enough that a read which waits for the time-out shows.
        ASSERT_EQ(viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, 8000), VI_SUCCESS);
    }

    static const char *header(Form form)
    {
        switch (form) {
        case Form::Real: return ":SENSe:FREQuency:STARt?";
        case Form::Integer: return "SENS:SWE:POIN?";
        case Form::Keyword: return ":UNIT:POW?";
        case Form::KeywordCompare: return ":DISP:WIND:TRAC:Y:SCAL:SPAC?";
        case Form::Text: return "*IDN?";
        case Form::DirectQuery: return ":CALC:MARK1:CPS?";
        case Form::LineInteger: return ":CALC:LLIN1:TRAC?";
        case Form::LineKeyword: return ":CALC:LLIN1:TYPE?";
        case Form::Selector: return ":CONFigure?";
        case Form::FrameKeyword: return ":CALC:MARK:PEAK:SORT?";
        case Form::Fetch:
        case Form::Read: return ":TRAC?";
        }
        return "";
    }

    Asked ask(Form form)
    {
        Asked a{};
        switch (form) {
        case Form::Real: {
            ViReal64 v = -1;
            a.status = ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_FREQUENCY_START, &v);
            a.value = v;
            break;
        }
        case Form::Integer:
        case Form::Keyword:
        case Form::KeywordCompare: {
            const ViAttr id = form == Form::Integer   ? ZEMRO_ATTR_NUMBER_OF_SWEEPS
                              : form == Form::Keyword ? ZEMRO_ATTR_AMPLITUDE_UNITS
                                                      : ZEMRO_ATTR_VERTICAL_SCALE;
            ViInt32 v = -1;
            a.status = ZEMRO_GetAttributeViInt32(vi, "", id, &v);
            a.value = v;
            break;
        }
        case Form::Text: {
            ViChar text[512] = "untouched";
            a.status = ZEMRO_GetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, sizeof text, text);
            a.text = text;
            break;
        }
        case Form::DirectQuery: {
            ViBoolean on = 7;
            a.status = ZEMRO_GetPeakTrack(vi, 1, &on);
            a.value = on;
            break;
        }
        case Form::LineInteger:
        case Form::LineKeyword: {
            ViInt32 v = 7;
            a.status = form == Form::LineInteger ? ZEMRO_GetLimitLineTrace(vi, 1, &v) : ZEMRO_GetLimitLineType(vi, 1, &v);
            a.value = v;
            break;
        }
        case Form::FrameKeyword: {
            ViInt32 v = 7;
            a.status = ZEMRO_GetPeakSort(vi, &v);
            a.value = v;
            break;
        }
        case Form::Selector: {
            ViInt32 v = -1;
            a.status = ZEMRO_GetAttributeViInt32(vi, "", ZEMRO_ATTR_MEASUREMENT_TYPE, &v);
            a.value = v;
            break;
        }
        case Form::Fetch:
        case Form::Read: {
            std::vector<double> out(8, -1.0);
            ViInt32 points = -1;
            a.status = form == Form::Fetch
                           ? ZEMRO_FetchYTrace(vi, "TRACE1", 8, &points, out.data())
                           : ZEMRO_ReadYTrace(vi, "TRACE1", 6000, 8, &points, out.data());
            a.value = out[0];
            a.points = points;
            break;
        }
        }
        return a;
    }

    // The next two queries each get their own answer.
    void expectInStep()
    {
        ViReal64 rbw = -1, vbw = -1;
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_RESOLUTION_BANDWIDTH, &rbw), 0) << errorText(vi);
        EXPECT_EQ(ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_VIDEO_BANDWIDTH, &vbw), 0) << errorText(vi);
        EXPECT_EQ(rbw, kRbw);
        EXPECT_EQ(vbw, kVbw);
    }
};

struct Row {
    const char *name;
    Form form;
    std::string bytes;  // the instrument's answer, exactly (one message over VXI-11 and HiSLIP)
    ViStatus status;
    double value = 0;         // numbers and keywords; a trace's first point
    std::string text = "";    // texts, whole; for a failure, a piece of the error text
    ViInt32 points = -1;      // traces
    bool framedOnly = false;  // a tail after a line feed is a tail only where END says where the reply ends
};

TEST_F(ReplyIntegrity, EveryReplyIsReadToItsEndAndTheSessionStaysInStep)
{
    const std::string one = block({-42.5});
    const Row rows[] = {
        // numbers through an attribute get
        {"real, CR before LF", Form::Real, "1.5E9\r\n", 0, 1.5e9},
        {"real, blanks around it", Form::Real, " \t1.5E9 \r\n", 0, 1.5e9},
        {"real, NUL and text after it", Form::Real, std::string("5\0xyz\n", 6), kUnexpected, -1, "\\x00xyz"},
        {"real, control byte after it", Form::Real, "5\x01\n", kUnexpected, -1, "\\x01"},
        {"real, text after it", Form::Real, "5;xyz\n", kUnexpected, -1, "5;xyz"},
        {"real, a message going on past its line feed", Form::Real, "1.5E9\nxyz", 0, 1.5e9, "", -1, true},
        {"integer, CR before LF", Form::Integer, "1001\r\n", 0, 1001},
        {"integer, NUL and text after it", Form::Integer, std::string("5\0xyz\n", 6), kUnexpected, -1, "\\x00xyz"},
        // keywords, both forms
        {"keyword, CR before LF", Form::Keyword, "DBMV\r\n", 0, 2},
        {"keyword, NUL inside", Form::Keyword, std::string("DBMV\0xyz\n", 9), kUnexpected, -1, "\\x00xyz"},
        {"keyword, a message going on past its line feed", Form::Keyword, "DBMV\nxyz", 0, 2, "", -1, true},
        {"compared keyword, CR before LF", Form::KeywordCompare, "LOG\r\n", 0, 2},
        {"compared keyword, NUL inside", Form::KeywordCompare, std::string("LOG\0xyz\n", 8), kUnexpected, -1,
         "\\x00xyz"},
        // texts
        {"text, NUL inside", Form::Text, std::string("ZOLVEK\0ZK9020\n", 14), kUnexpected, -1, "\\x00ZK9020"},
        {"text, CR before LF", Form::Text, "ZOLVEK,ZK9020,1,2\r\n", 0, 0, "ZOLVEK,ZK9020,1,2\r\n"},
        {"text longer than kept", Form::Text, "ZOLVEK," + std::string(600, 'x') + "\n", 0, 0,
         "ZOLVEK," + std::string(511 - 7, 'x')},
        {"text, a message going on past its line feed", Form::Text, "ZOLVEK,ZK9020,1,2\nxyz", 0, 0,
         "ZOLVEK,ZK9020,1,2\n", -1, true},
        // a direct query of the frame
        {"direct query, CR before LF", Form::DirectQuery, "1\r\n", 0, 1},
        {"direct query, blank then a tail", Form::DirectQuery, "1 xyz\n", 0, 1},
        {"direct query, NUL and text after it", Form::DirectQuery, std::string("1\0xyz\n", 6), kUnexpected, 7,
         "\\x00xyz"},
        {"direct query, no number at all", Form::DirectQuery, "abc\n", kUnexpected, 7, "abc"},
        {"direct query, empty line", Form::DirectQuery, "\n", kUnexpected, 7},
        // the limit lines' own queries, and the application's selector
        {"limit-line integer, CR before LF", Form::LineInteger, "3\r\n", 0, 3},
        {"limit-line integer, NUL and text after it", Form::LineInteger, std::string("5\0xyz\n", 6), kUnexpected, 7,
         "\\x00xyz"},
        {"limit-line keyword, CR before LF", Form::LineKeyword, "LOW\r\n", 0, 2},
        {"limit-line keyword, NUL inside", Form::LineKeyword, std::string("LOW\0xyz\n", 8), kUnexpected, 7,
         "\\x00xyz"},
        {"selector keyword, CR before LF", Form::Selector, "OBW\r\n", 0, 1},
        {"selector keyword, NUL inside", Form::Selector, std::string("OBW\0xyz\n", 8), kUnexpected, -1, "\\x00xyz"},
        {"direct keyword query, CR before LF", Form::FrameKeyword, "AMPL\r\n", 0, 2},
        {"direct keyword query, NUL inside", Form::FrameKeyword, std::string("AMPL\0xyz\n", 9), kUnexpected, 7,
         "\\x00xyz"},
        // trace blocks, fetched and read
        {"block, CR LF after it", Form::Fetch, block({-42.5}, "\r\n"), 0, -42.5, "", 1},
        {"block, any tail after it", Form::Fetch, block({-42.5}, "tail;#12\r\n"), 0, -42.5, "", 1},
        {"block, garbage before it", Form::Fetch, "junk\r \t" + one, 0, -42.5, "", 1},
        {"block, no whole number of values", Form::Fetch, "#13abc\n", kUnexpected, -1, "no whole number"},
        {"block, 9 bytes", Form::Fetch, "#19" + std::string(9, '\x11') + "\n", kUnexpected, -1, "no whole number"},
        {"block, a line of text instead", Form::Fetch, "1.0,2.0,3.0\n", kUnexpected, -1, "a line of text"},
        {"block, text then a block", Form::Fetch, "1.0\n" + one, kUnexpected, -1, "a line of text", -1, true},
        {"block, the message ends before '#'", Form::Fetch, "1.0,2.0,3.0", kUnexpected, -1, "ended before", -1,
         true},
        {"block, the message ends inside it", Form::Fetch, "#216" + std::string(9, '\0'), kUnexpected, -1,
         "ended within the block's data", -1, true},
        {"block without a terminator", Form::Fetch, block({-42.5}, ""), 0, -42.5, "", 1, true},
        {"read, CR LF after the block", Form::Read, block({-42.5}, "\r\n"), 0, -42.5, "", 1},
        {"read, no whole number of values", Form::Read, "#13abc\n", kUnexpected, -1, "no whole number"},
        {"read, a line of text instead", Form::Read, "1.0,2.0,3.0\n", kUnexpected, -1, "a line of text"},
    };
    const bool framed = testProtocol() != sim::Protocol::Socket;
    for (const Row &row : rows) {
        if (row.framedOnly && !framed) continue;
        SCOPED_TRACE(row.name);
        sim.overrideReply(header(row.form), row.bytes, 1);
        const auto began = Clock::now();
        const Asked a = ask(row.form);
        // Nothing here waits for the time-out: a reply that is no answer says so at once.
        EXPECT_LT(Clock::now() - began, 4s);
        EXPECT_EQ(a.status, row.status) << errorText(vi);
        if (row.status < 0) {
            ViStatus code = 0;
            const std::string text = errorText(vi, &code);
            EXPECT_EQ(code, row.status) << text;
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            if (row.form == Form::DirectQuery || row.form == Form::LineInteger || row.form == Form::LineKeyword ||
                row.form == Form::FrameKeyword) {
                EXPECT_EQ(a.value, row.value);  // the output stays as it was
            }
            if (row.form == Form::Fetch || row.form == Form::Read) {
                EXPECT_EQ(a.points, -1);
            }
            ZEMRO_ClearError(vi);
        } else if (row.form == Form::Text) {
            EXPECT_EQ(a.text, row.text);  // the reply's line as it came, its message's tail dropped
        } else {
            EXPECT_EQ(a.value, row.value);
            if (row.form == Form::Fetch || row.form == Form::Read) {
                EXPECT_EQ(a.points, row.points);
            }
        }
        expectInStep();
    }
}

// The dropped tail shows in the I/O trace with its bytes.
TEST_F(ReplyIntegrity, TracedChild)
{
    if (!std::getenv("ZEMRO_TEST_REPLY_TRACE_CHILD")) GTEST_SKIP() << "runs only as the child of ReplyTrace";
    sim.overrideReply(":TRAC?", block({-42.5}, "\r\n"), 1);
    std::vector<double> out(4);
    ViInt32 points = 0;
    EXPECT_EQ(ZEMRO_FetchYTrace(vi, "TRACE1", 4, &points, out.data()), 0) << errorText(vi);
    expectInStep();
}

TEST(ReplyTrace, ADroppedTailIsShownWithItsBytes)
{
    const std::string log = zemro::test::runTracedChild("ReplyIntegrity.TracedChild", "ZEMRO_TEST_REPLY_TRACE_CHILD");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.find(" drop  < 2 VI_SUCCESS (2 bytes of a reply's tail dropped) \"\\r\\n\""), std::string::npos)
        << log;
}

}  // namespace
}  // namespace zemro::testing
