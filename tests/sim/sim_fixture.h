// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include "emulator.h"
#include "sim_client.h"

namespace zemro::sim::testing {

// An emulator on an ephemeral loopback port and one controller connected to it.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emulator.start());
        ASSERT_TRUE(client.connect(emulator.port()));
    }
    // The oldest error-queue entry, through the instrument's own query.
    std::string nextError() { return client.query(":SYST:ERR?\n"); }

    Emulator emulator;
    SimClient client;
};

}  // namespace zemro::sim::testing
