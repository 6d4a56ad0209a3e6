// A driver session on an emulated analyzer over a real loopback socket.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ZEMRO.h"
#include "emulator.h"
#include "ivi.h"
#include "visa.h"

namespace zemro::testing {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override {
        if (vi != VI_NULL) ZEMRO_close(vi);
        vi = VI_NULL;
        sim.stop();
    }

    // Opens vi on the emulator; returns the status of ZEMRO_InitWithOptions.
    ViStatus open(const std::string &options = "", bool idQuery = true, bool reset = false) {
        std::string resource = sim.resource();
        return ZEMRO_InitWithOptions(resource.data(), idQuery, reset, const_cast<ViChar *>(options.c_str()), &vi);
    }
    // Everything the instrument received since the last clear.
    std::string traffic() const { return sim.received(); }
    void clearTraffic() { sim.clearLog(); }
    int count(const std::string &message) const {
        int n = 0;
        for (const auto &m : sim.messages()) n += m == message;
        return n;
    }

    // The composed error text of the session (or of the thread when vi is VI_NULL).
    static std::string errorText(ViSession session, ViStatus *code = nullptr) {
        ViChar text[1024] = "";
        ViStatus c = 0;
        ZEMRO_GetError(session, &c, sizeof text, text);
        if (code) *code = c;
        return text;
    }

    sim::Emulator sim;
    ViSession vi = VI_NULL;
};

}  // namespace zemro::testing
