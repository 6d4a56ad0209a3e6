// SPDX-License-Identifier: MIT
// An emulated analyzer on an ephemeral loopback port and one VISA session to
// it, opened as the driver opens its own (flush on access both ways, 4000-byte
// buffers, line feed ends reads).  Everything is closed in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator.h"
#include "platform/visa/visa.h"

namespace zemro::test {

class EmulatorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens another session to the same emulator (closed with the manager).
    ViSession openSession();

    zemro::sim::EmulatorOptions options;  // change in a derived SetUp before calling this one
    std::unique_ptr<zemro::sim::Emulator> emulator;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

// Configures a session the way the driver does after opening it.
ViStatus applyDriverIoSettings(ViSession vi);

}  // namespace zemro::test
