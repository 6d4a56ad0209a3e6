// SPDX-License-Identifier: MIT
// Ivi_InvalidateAttribute: one attribute's cached value, or one instance's,
// is dropped, so the next get calls the read callback; nothing else is.
#include <gtest/gtest.h>

#include "test_driver.h"

using namespace ivitest;

namespace {

// Tells a cached get from a real one by the count of read callbacks. Each test starts from a reset
// instrument and a fresh session, reads to fill the cache, invalidates, then reads again and
// compares the count. The count runs on through a test, so the order of the reads decides the
// expected numbers.
class InvalidateAttribute : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetInstrument();
        ASSERT_EQ(openTestSession("", &vi), VI_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS); }
    // Reads of the instance's value that reached the callback.
    int readsOf(ViAttr id, const char *instance)
    {
        ViInt32 v = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, instance, id, 0, &v), VI_SUCCESS);
        // The count belongs to the attribute, so reads of its other instances are in it too.
        return counters(id).reads;
    }
    ViSession vi = 0;
};

TEST_F(InvalidateAttribute, TheNextGetAsksAgain)
{
    ViReal64 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 1);
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "", kReal), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v), VI_SUCCESS);
    EXPECT_EQ(counters(kReal).reads, 2);
}

TEST_F(InvalidateAttribute, OneInstanceOrEvery)
{
    for (const char *t : {"TRACE1", "TRACE2", "TRACE3"}) readsOf(kPerTrace, t);
    ASSERT_EQ(counters(kPerTrace).reads, 3);
    // Only TRACE2 is dropped, under a name in another case: TRACE1 then leaves the count at 3, and
    // TRACE2 raises it to 4.
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "trace2", kPerTrace), VI_SUCCESS);
    EXPECT_EQ(readsOf(kPerTrace, "TRACE1"), 3);
    EXPECT_EQ(readsOf(kPerTrace, "TRACE2"), 4);
    // The empty name drops the instances together, so TRACE1 and TRACE3 each cost one more read.
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "", kPerTrace), VI_SUCCESS);
    EXPECT_EQ(readsOf(kPerTrace, "TRACE1"), 5);
    EXPECT_EQ(readsOf(kPerTrace, "TRACE3"), 6);
}

TEST_F(InvalidateAttribute, UnknownAttributesAndInstancesAreRefused)
{
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "", 4242), IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "TRACE9", kPerTrace), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(Ivi_InvalidateAttribute(0, "", kReal), IVI_ENGINE_ERROR_INVALID_SESSION);
}

}  // namespace
