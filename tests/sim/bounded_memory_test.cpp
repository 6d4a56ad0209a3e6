// SPDX-License-Identifier: MIT
// The emulator's memory stays bounded whatever a controller sends: one
// message is taken up to a limit, and the history of what was received
// keeps only recent traffic.
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

using std::chrono::milliseconds;

// A message of `unit` repeated, ';'-joined, up to `bytes`, then its line feed.
std::string repeatedUnits(const std::string &unit, std::size_t bytes)
{
    std::string message = unit;
    message.reserve(bytes + 1);
    while (message.size() + unit.size() + 1 <= bytes) message.append(";").append(unit);
    return message + "\n";
}

struct LongMessageCase {
    const char *name;
    std::size_t bytes;  // of the message, its line feed excluded
    const char *error;  // the queue's entry after it
};

const LongMessageCase kLongMessages[] = {
    {"a long legitimate message fits", 1000000, "0,\"No error\"\n"},
    {"three megabytes are too much", 3u << 20, "-223,\"Too much data\"\n"},
};

TEST_F(EmulatorTest, OneMessageIsTakenUpToItsBound)
{
    for (const LongMessageCase &c : kLongMessages) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(client.query("*RST;*CLS;*OPC?\n"), "1\n");
        // A legitimate message is executed whole; an over-long one not at
        // all, and nothing of its tail is taken for a message of its own.
        // (White space between units keeps the count of units, and the time
        // they take, down.)
        ASSERT_TRUE(client.send(repeatedUnits(":FREQ:STAR 2e6" + std::string(100, ' '), c.bytes)));
        EXPECT_EQ(client.send(":FREQ:STAR?\n") ? client.readLine(milliseconds(20000)) : "", c.bytes <= Emulator::kMaxMessageBytes ? "2000000\n" : "0\n");
        EXPECT_EQ(nextError(), c.error);
        EXPECT_EQ(nextError(), "0,\"No error\"\n");
    }
}

TEST_F(EmulatorTest, TheRestOfAnOverLongMessageIsDroppedUpToItsLineFeed)
{
    // The line feed arrives long after the bound, in a send of its own, and
    // the next message follows it in the same send.
    emulator.clearLog();
    ASSERT_TRUE(client.send(std::string(3u << 20, 'x')));
    ASSERT_TRUE(client.send("\n*IDN?\n"));
    EXPECT_EQ(client.readLine(), "ZOLVEK,ZK9020,100042,2.01.05\n");
    EXPECT_EQ(nextError(), "-223,\"Too much data\"\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
    // The history keeps the message as the instrument took it: cut at the bound.
    const std::vector<std::string> messages = emulator.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::string(Emulator::kMaxMessageBytes, 'x') + "\n");
    EXPECT_EQ(messages[1], "*IDN?\n");
}

TEST(EmulatorHistory, KeepsOnlyRecentTrafficButCountsAll)
{
    EmulatorOptions options;
    options.historyBytes = 4096;
    Emulator emulator(options);
    ASSERT_TRUE(emulator.start());
    SimClient client(emulator.port());
    constexpr int kMessages = 2000;  // about 60 kB, many times the bound
    std::string last;
    for (int i = 0; i < kMessages; ++i) {
        last = ":SENS:FREQ:STAR " + std::to_string(1000000 + i) + "\n";
        ASSERT_TRUE(client.send(last));
    }
    ASSERT_TRUE(emulator.waitForMessages(kMessages, milliseconds(10000)));
    const std::string history = emulator.received();
    EXPECT_GE(history.size(), options.historyBytes);  // whole messages, at least the bound
    EXPECT_LE(history.size(), 2 * options.historyBytes);
    const std::vector<std::string> messages = emulator.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_LT(messages.size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(messages.back(), last);
    EXPECT_EQ(messages.front().rfind(":SENS:FREQ:STAR 1", 0), 0u) << "starts with a whole message";
    EXPECT_EQ(emulator.pending(), "");
    EXPECT_EQ(client.query(":SENS:FREQ:STAR?\n"), std::to_string(1000000 + kMessages - 1) + "\n");
}

}  // namespace
}  // namespace zemro::sim::testing
