// SPDX-License-Identifier: MIT
// A driver session already open on the emulated analyzer (no identity query,
// no reset, the opening's traffic dropped), so that a test starts with an
// empty wire; with the analyzer's error queue and the session's error record.
#pragma once

#include <string>

#include "driver_fixture.h"

namespace zemro::testing {

class WireTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(open("", false, false), VI_SUCCESS);
        wire();  // drop the traffic of session creation
    }

    // The oldest entry of the analyzer's error queue (0: empty).
    ViInt32 instrumentError(std::string *text = nullptr)
    {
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
    Recorded recorded()
    {
        Recorded r;
        ViChar text[256] = "";
        EXPECT_GE(Ivi_GetErrorInfo(vi, &r.primary, &r.secondary, text), 0);
        r.elaboration = text;
        return r;
    }
};

}  // namespace zemro::testing
