// SPDX-License-Identifier: MIT
// A session opened on a ScriptedPeer, closed with its resource manager.
#pragma once

#include <gtest/gtest.h>

#include "scripted_peer.h"
#include "platform/visa/visa.h"

namespace zemro::test {

class PeerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    }
    void TearDown() override
    {
        if (rm != VI_NULL) viClose(rm);
    }
    // The driver's own settings: flush on access both ways, line feed ends reads.
    void driverSettings()
    {
        ASSERT_EQ(viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    }

    ScriptedPeer peer;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

}  // namespace zemro::test
