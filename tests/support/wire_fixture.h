// A driver session on the emulated analyzer, with the traffic each call puts
// on the wire and scripted replies for the queries whose answer the analyzer
// would not give by itself.
#pragma once

#include <string>

#include "driver_fixture.h"

namespace zemro::testing {

class VendorTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(open("", false, false), VI_SUCCESS);
        wire();  // drop the traffic of session creation
    }

    // Everything the instrument received since the last call, as one text.
    std::string wire() {
        std::string all;
        for (const auto &m : sent()) all += m;
        sim.clearLog();
        return all;
    }

    // The next reply to this query (as the driver sends it) is `text`.
    void reply(const char *query, const std::string &text) {
        std::string header(query);
        while (!header.empty() && header.back() == '\n') header.pop_back();
        sim.overrideReply(sim::Emulator::normaliseHeader(header), text, 1);
    }

    // The oldest entry of the analyzer's error queue (0: empty).
    ViInt32 instrumentError(std::string *text = nullptr) {
        ViInt32 code = -1;
        ViChar message[257] = "";
        EXPECT_EQ(ZEMRO_error_query(vi, &code, message), VI_SUCCESS);
        if (text) *text = message;
        return code;
    }

    struct Recorded {
        ViStatus primary = 0, secondary = 0;
        std::string elaboration;
    };
    Recorded recorded() {
        Recorded r;
        ViChar text[256] = "";
        EXPECT_GE(Ivi_GetErrorInfo(vi, &r.primary, &r.secondary, text), 0);
        r.elaboration = text;
        return r;
    }
};

}  // namespace zemro::testing
