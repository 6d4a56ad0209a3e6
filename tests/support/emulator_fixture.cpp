// SPDX-License-Identifier: MIT
#include "emulator_fixture.h"

#include "test_transport.h"

namespace zemro::test {

// Brings up an emulator, a resource manager and a first session in that order, and closes the
// sessions before the emulator goes. openSession puts a session through applyDriverIoSettings as
// soon as viOpen has given one. The settings form a chain: the first error, a negative status,
// skips the rest and is returned, while a warning is positive and lets the chain go on.
ViStatus applyDriverIoSettings(ViSession vi)
{
    ViStatus st = viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
    if (st >= VI_SUCCESS) st = viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000);
    if (st >= VI_SUCCESS) st = viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    if (st >= VI_SUCCESS) st = viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    if (st >= VI_SUCCESS) st = viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    return st;
}

void EmulatorFixture::SetUp()
{
    emulator = std::make_unique<zemro::sim::Emulator>(zemro::testing::testEmulatorOptions(options));
    ASSERT_TRUE(emulator->start()) << "the emulator could not listen on loopback";
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    vi = openSession();
    ASSERT_NE(vi, static_cast<ViSession>(VI_NULL));
}

ViSession EmulatorFixture::openSession()
{
    ViSession s = VI_NULL;
    EXPECT_EQ(viOpen(rm, emulator->resource().c_str(), VI_NULL, VI_NULL, &s), VI_SUCCESS);
    if (s != VI_NULL) {
        EXPECT_EQ(applyDriverIoSettings(s), VI_SUCCESS);
    }
    return s;
}

// Also runs after a SetUp stopped by a fatal assertion, when rm may still be null.
void EmulatorFixture::TearDown()
{
    if (rm != VI_NULL) viClose(rm);  // closes every session opened through it
    rm = vi = VI_NULL;
    emulator.reset();
}

}  // namespace zemro::test
