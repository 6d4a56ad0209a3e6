// SPDX-License-Identifier: MIT
// A driver session on an emulated analyzer over a real loopback connection
// (the raw socket, or the transport ZEMRO_TEST_TRANSPORT names).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "platform/ivi/ivi.h"
#include "test_transport.h"
#include "platform/visa/visa.h"

namespace zemro::testing {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override
    {
        if (vi != VI_NULL) ZEMRO_close(vi);
        vi = VI_NULL;
        sim.stop();
    }

    // Opens vi on the emulator; returns the status of ZEMRO_InitWithOptions.
    ViStatus open(const std::string &options = "", bool idQuery = true, bool reset = false)
    {
        std::string resource = sim.resource();
        return ZEMRO_InitWithOptions(resource.data(), idQuery, reset, const_cast<ViChar *>(options.c_str()), &vi);
    }
    // Everything the instrument received since the last clear.
    std::string traffic() const { return sim.received(); }
    void clearTraffic()
    {
        sent();
        sim.clearLog();
    }
    // The messages received so far.  With a live session, a "*OPC?" round
    // trip first makes sure every earlier byte has arrived; these sync
    // queries are not part of the result.  Without one (closed or simulating), waits briefly instead.
    std::vector<std::string> sent()
    {
        ViSession io = vi != VI_NULL ? Ivi_IOSession(vi) : VI_NULL;
        if (io == VI_NULL) {
            sim.waitForMessages(sim.messages().size() + 1, std::chrono::milliseconds(50));
            return sim.messages();
        }
        ViInt32 done = 0;
        EXPECT_GE(viQueryf(io, "*OPC?\n", "%d", &done), 0);
        std::vector<std::string> all;
        for (auto &m : sim.messages())
            if (m != "*OPC?\n") all.push_back(std::move(m));  // the driver itself never sends it
        return all;
    }
    // What wire() does with the "*OPC?" queries the driver itself sent.  The
    // fixture's own sync query is never part of the result either way.  Most
    // suites drop them all, as sent() does; the class attributes' suite keeps
    // the driver's, so that one sent by an attribute callback shows in the
    // bytes it compares.
    enum class DriverOpc { Dropped,
                           Kept };

    // Everything the instrument received since the last call, as one text;
    // the log is cleared for the next call.
    std::string wire(DriverOpc opc = DriverOpc::Dropped)
    {
        std::string all;
        ViSession io = vi != VI_NULL ? Ivi_IOSession(vi) : VI_NULL;
        if (opc == DriverOpc::Kept && io != VI_NULL) {
            ViInt32 done = 0;
            EXPECT_GE(viQueryf(io, "*OPC?\n", "%d", &done), 0);
            all = sim.received();
            const std::string sync = "*OPC?\n";
            if (all.size() >= sync.size() && all.compare(all.size() - sync.size(), sync.size(), sync) == 0)
                all.resize(all.size() - sync.size());
        } else {
            for (const auto &m : sent()) all += m;
        }
        sim.clearLog();
        return all;
    }

    // The next reply to this query (as the driver sends it) is `text`.
    void reply(const std::string &query, const std::string &text)
    {
        std::string header(query);
        while (!header.empty() && header.back() == '\n') header.pop_back();
        sim.overrideReply(sim::Emulator::normaliseHeader(header), text, 1);
    }

    // How often a message was received (synchronised as sent()).
    int count(const std::string &message)
    {
        int n = 0;
        for (const auto &m : sent()) n += m == message;
        return n;
    }

    // The composed error text of the session (or of the thread when vi is VI_NULL).
    static std::string errorText(ViSession session, ViStatus *code = nullptr)
    {
        ViChar text[1024] = "";
        ViStatus c = 0;
        ZEMRO_GetError(session, &c, sizeof text, text);
        if (code) *code = c;
        return text;
    }

    sim::Emulator sim{testEmulatorOptions()};
    ViSession vi = VI_NULL;
};

}  // namespace zemro::testing
