// SPDX-License-Identifier: MIT
// What an instrument says of a failure on a framed protocol (HiSLIP's Error
// and FatalError texts) reaches the caller's composed error text, from the
// public functions down to the wire and back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "servers/hislip_server.h"
#include "platform/ivi/ivi.h"
#include "platform/visa/visa.h"

using namespace std::chrono_literals;
using zemro::sim::HislipServer;

namespace {

class InstrumentErrorText : public ::testing::Test {
protected:
    void SetUp() override
    {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        emulator = std::make_unique<zemro::sim::Emulator>(o);
        ASSERT_TRUE(emulator->start());
        server = dynamic_cast<HislipServer *>(emulator->framedServer());
        ASSERT_NE(server, nullptr);
        std::string resource = emulator->resource();
        ASSERT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi), VI_SUCCESS);
        // Short, so that the silent cases end soon.
        ASSERT_EQ(viSetAttribute(Ivi_IOSession(vi), VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    }
    void TearDown() override
    {
        server->setSilent(false);
        if (vi != VI_NULL) {
            EXPECT_EQ(ZEMRO_close(vi), VI_SUCCESS);
        }
        emulator->stop();
    }

    std::string errorText(ViStatus *code = nullptr)
    {
        ViChar text[1024] = "";
        ViInt32 c = 0;
        EXPECT_EQ(ZEMRO_GetError(vi, &c, sizeof text, text), VI_SUCCESS);
        if (code) *code = c;
        return text;
    }

    ViStatus errorQuery()
    {
        ViInt32 code = 0;
        ViChar message[256] = "";
        return ZEMRO_error_query(vi, &code, message);
    }

    std::unique_ptr<zemro::sim::Emulator> emulator;
    HislipServer *server = nullptr;
    ViSession vi = VI_NULL;
};

// Each case: a call that meets the fault, its status, the instrument's words
// in the error text, and what is left of the session: a device clear and
// the next query work, or (the connection gone) only closing it, at once.
TEST_F(InstrumentErrorText, ErrorAndFatalErrorTextsReachGetError)
{
    std::vector<double> trace(1001);
    ViInt32 actual = 0;
    struct Case {
        const char *what;
        std::function<void(HislipServer &)> arm;
        std::function<ViStatus()> call;
        ViStatus status;
        const char *text;
        bool goesOn;
    };
    const Case cases[] = {
        {"Error in answer to a query", [](HislipServer &s) { s.errorInNextReply("Input buffer overrun, query dropped"); },
         [&] { return errorQuery(); }, VI_ERROR_IO, "Input buffer overrun, query dropped", true},
        {"FatalError in the middle of a reply", [](HislipServer &s) { s.fatalInNextReply(); },
         [&] { return errorQuery(); }, VI_ERROR_CONN_LOST, "the instrument broke off in the middle of a reply", false},
        {"FatalError in the middle of a trace block", [](HislipServer &s) { s.fatalInNextReply(); },
         [&] { return ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(trace.size()), &actual, trace.data()); },
         VI_ERROR_CONN_LOST, "the instrument broke off in the middle of a reply", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (vi == VI_NULL) SetUp();
        ASSERT_EQ(errorQuery(), VI_SUCCESS);
        c.arm(*server);
        EXPECT_EQ(c.call(), c.status);
        ViStatus code = 0;
        const std::string text = errorText(&code);
        EXPECT_EQ(code, c.status);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // The status's own words come first, on the primary line.
        char plain[256] = "";
        viStatusDesc(VI_NULL, c.status, plain);
        EXPECT_NE(text.find(std::string("Primary Error: (Hex ") + (c.status == VI_ERROR_IO ? "0xBFFF003E) " : "0xBFFF00A6) ") +
                            plain + " ("),
                  std::string::npos)
            << text;
        if (c.goesOn) {
            EXPECT_EQ(ZEMRO_Abort(vi), VI_SUCCESS);  // sends a device clear
            EXPECT_EQ(errorQuery(), VI_SUCCESS);
            EXPECT_EQ(errorText(), "");
        } else {
            EXPECT_EQ(errorQuery(), VI_ERROR_CONN_LOST);
            const auto began = std::chrono::steady_clock::now();
            EXPECT_EQ(ZEMRO_close(vi), VI_SUCCESS);
            EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
            vi = VI_NULL;  // the next case opens a fresh instrument
        }
    }
}

// The text comes off the wire: control characters and bytes beyond ASCII
// never reach the caller's text, and a long one is cut to fit.
TEST_F(InstrumentErrorText, TheInstrumentsTextIsBoundedAndPrintable)
{
    server->errorInNextReply("\x1b[2J\tqueue\r\nfull\x01\xff " + std::string(2000, 'A') + "END");
    EXPECT_EQ(errorQuery(), VI_ERROR_IO);
    const std::string text = errorText();
    EXPECT_NE(text.find("?[2J queue full?? AAAA"), std::string::npos) << text;
    EXPECT_EQ(text.find("END"), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 300u);
        for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << static_cast<int>(ch);
    }
    char desc[256];
    EXPECT_EQ(ZEMRO_error_message(vi, VI_ERROR_IO, desc), VI_SUCCESS);
    EXPECT_LT(std::string(desc).size(), 256u);
}

// The words belong to the failure they came with: a later failure that has
// none (a plain time-out after a clear that timed out) is not described by
// them.  Other statuses get the plain text.
TEST_F(InstrumentErrorText, TheTextDescribesOnlyTheFailureItCameWith)
{
    server->setSilent(true);
    EXPECT_EQ(ZEMRO_Abort(vi), VI_ERROR_TMO);
    EXPECT_NE(errorText().find("did not acknowledge the device clear"), std::string::npos);
    EXPECT_EQ(errorQuery(), VI_ERROR_TMO);
    const std::string text = errorText();
    EXPECT_NE(text.find("Timeout expired"), std::string::npos) << text;
    EXPECT_EQ(text.find("acknowledge"), std::string::npos) << text;

    server->setSilent(false);
    EXPECT_EQ(ZEMRO_Abort(vi), VI_SUCCESS);
    server->errorInNextReply("no such header");
    EXPECT_EQ(errorQuery(), VI_ERROR_IO);
    char desc[256];
    ASSERT_EQ(ZEMRO_error_message(vi, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_EQ(std::string(desc).find("no such header"), std::string::npos) << desc;
    ASSERT_EQ(ZEMRO_error_message(VI_NULL, VI_ERROR_IO, desc), VI_SUCCESS);
    EXPECT_EQ(std::string(desc).find("no such header"), std::string::npos) << desc;
    ASSERT_EQ(ZEMRO_error_message(vi, VI_ERROR_IO, desc), VI_SUCCESS);
    EXPECT_NE(std::string(desc).find("no such header"), std::string::npos) << desc;
}

// A refused session leaves no session to ask: the failed ZEMRO_init's text,
// read with no session on the same thread, still names the instrument's
// reason, and the next open that succeeds forgets it.
TEST_F(InstrumentErrorText, ARefusedOpenNamesTheInstrumentsReason)
{
    server->setRefuseVersion(true);
    std::string resource = emulator->resource();
    ViSession refused = VI_NULL;
    const ViStatus st = ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &refused);
    EXPECT_EQ(st, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(refused, VI_NULL);
    char desc[256];
    ASSERT_EQ(ZEMRO_error_message(VI_NULL, st, desc), VI_SUCCESS);
    EXPECT_NE(std::string(desc).find("version 2.0 is not supported"), std::string::npos) << desc;
    ViChar text[1024] = "";
    ViInt32 code = 0;
    ASSERT_EQ(ZEMRO_GetError(VI_NULL, &code, -1, text), VI_SUCCESS);
    EXPECT_EQ(code, st);
    EXPECT_NE(std::string(text).find("version 2.0 is not supported"), std::string::npos) << text;

    server->setRefuseVersion(false);
    ViSession again = VI_NULL;
    ASSERT_EQ(ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &again),
              VI_SUCCESS);
    ASSERT_EQ(ZEMRO_error_message(VI_NULL, st, desc), VI_SUCCESS);
    EXPECT_EQ(std::string(desc).find("version"), std::string::npos) << desc;
    EXPECT_EQ(ZEMRO_close(again), VI_SUCCESS);
}

}  // namespace
