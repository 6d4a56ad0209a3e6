// SPDX-License-Identifier: MIT
#include <string>

#include "sim_fixture.h"

namespace zemro::sim::testing {
namespace {

// Sends program messages to the emulator through the fixture's client and checks what they leave
// behind: entries in the error queue, bits in the status registers, and stored settings. Two
// tables, one of faulty units and one of numeric and string parameters, feed loops that send a row
// and then read its outcome. Reading an error removes it, so each test has to account for the
// entries it causes, in order. Some tests also reach into the emulator directly, to push errors,
// change the identification or look at its log and settings.
struct ErrorCase {
    const char *command;
    const char *error;  // the queue entry it leaves
};

// Faulty program units, each answered with nothing but a queue entry.
const ErrorCase kErrors[] = {
    {":OPER:CH:ALL:OFF", "-113,\"Undefined header\""},
    {":SENS:FREQ:BOGUS?", "-113,\"Undefined header\""},
    {"*FOO", "-113,\"Undefined header\""},
    {"*IDN", "-113,\"Undefined header\""},              // a query-only header set
    {":SYST:ERR:COUN 3", "-113,\"Undefined header\""},  // likewise
    {":DISP:WIND:TRAC:Y:SCAL:RLEV 200", "-222,\"Data out of range\""},
    {":SENS:POW:ATT -1", "-222,\"Data out of range\""},
    {":CALC:MARK:TRAC 7", "-222,\"Data out of range\""},
    {":TRAC:MODE SIDEWAYS", "-224,\"Illegal parameter value\""},
    {":INIT:CONT MAYBE", "-224,\"Illegal parameter value\""},
    {":TRAC:MODE 3", "-104,\"Data type error\""},
    {":FREQ:STAR \"1\"", "-104,\"Data type error\""},
    {":FREQ:STAR", "-109,\"Missing parameter\""},
    {":FREQ:STAR 1,2", "-108,\"Parameter not allowed\""},
    {":FREQ:STAR 1 parsec", "-131,\"Invalid suffix\""},
    {":FREQ:STAR 1e", "-120,\"Numeric data error\""},
    {":MMEM:NAME \"open", "-150,\"String data error\""},
    {":FREQ::STAR 1", "-102,\"Syntax error\""},
    {"FREQ:STAR@ 1", "-111,\"Header separator error\""},
    {":FREQUENCYFREQUENCY:STAR 1", "-112,\"Program mnemonic too long\""},
};

// All rows share one connection and no reset comes between them, so a row must leave neither a
// queue entry nor a partly read message for the next.
TEST_F(EmulatorTest, FaultyUnitsLeaveTheirErrorAndNoReply)
{
    for (const ErrorCase &c : kErrors) {
        SCOPED_TRACE(c.command);
        // The queue must be empty before the row is sent, otherwise an entry left by the previous
        // row could pass for this one's.
        EXPECT_EQ(nextError(), "0,\"No error\"\n");
        ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        EXPECT_EQ(nextError(), std::string(c.error) + "\n");
    }
    EXPECT_EQ(client.readFor(std::chrono::milliseconds(50)), "");  // no stray reply to any of them
}

TEST_F(EmulatorTest, ErrorQueueIsFirstInFirstOut)
{
    ASSERT_TRUE(client.send(":FOO\n:TRAC:MODE X\n"));
    // The count is a plain look: both entries are still there to be read afterwards.
    EXPECT_EQ(client.query(":SYST:ERR:COUN?\n"), "2\n");
    EXPECT_EQ(nextError(), "-113,\"Undefined header\"\n");
    EXPECT_EQ(nextError(), "-224,\"Illegal parameter value\"\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
    emulator.pushError(-222, "Data out of range");
    // The semicolon is inside the message text on purpose: it must come back within the quotes and
    // not split the reply.
    emulator.pushError(-300, "Device-specific error;hot");
    // One query drains the queue here, with the entries joined by commas, oldest first.
    EXPECT_EQ(client.query(":SYST:ERR:ALL?\n"), "-222,\"Data out of range\",-300,\"Device-specific error;hot\"\n");
}

TEST_F(EmulatorTest, ErrorQueueOverflowReplacesTheNewestEntry)
{
    const std::size_t capacity = 20;
    // 25 errors go into 20 places, their codes cycling from -100 to -109.
    for (std::size_t i = 0; i < capacity + 5; ++i) emulator.pushError(-100 - static_cast<int>(i % 10), "");
    EXPECT_EQ(client.query(":SYST:ERR:COUN?\n"), std::to_string(capacity) + "\n");
    // The first 19 entries survive untouched; entry 12, for example, still reads -102.
    for (std::size_t i = 0; i + 1 < capacity; ++i) EXPECT_EQ(nextError().substr(0, 4), "-10" + std::to_string(i % 10));
    // The twentieth place held error 19 until error 20 found the queue full and turned it into the
    // overflow entry. Errors 21 to 24 leave no trace.
    EXPECT_EQ(nextError(), "-350,\"Queue overflow\"\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, ClearStatusEmptiesTheQueueAndTheEventRegister)
{
    ASSERT_TRUE(client.send(":FOO\n:FREQ:STAR -5\n"));
    // Both errors have also set event bits, but no event is enabled through *ESE, so the status
    // byte shows 4 alone.
    EXPECT_EQ(client.query("*STB?\n"), "4\n");  // error queue not empty
    ASSERT_TRUE(client.send("*CLS\n"));
    EXPECT_EQ(client.query("*ESR?;*STB?\n"), "0;0\n");
    EXPECT_EQ(nextError(), "0,\"No error\"\n");
}

TEST_F(EmulatorTest, CommonCommands)
{
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,100042,2.01.05\n");
    emulator.setIdentification("ZOLVEK,ZK9020,777,9.9");
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,777,9.9\n");
    EXPECT_EQ(client.query("*OPC?\n"), "1\n");
    EXPECT_EQ(client.query("*TST?\n"), "0,\"Self-test passed\"\n");
    EXPECT_EQ(client.query("*WAI;*OPC?\n"), "1\n");
    // Event status: errors of each class set their bit, *OPC sets bit 0, reading clears.
    ASSERT_TRUE(client.send(":FOO\n:FREQ:STAR -5\n*OPC\n"));
    // The unknown header gives 0x20, the out-of-range value 0x10 and *OPC 0x01: 49 together.
    EXPECT_EQ(client.query("*ESR?\n"), std::to_string(0x20 | 0x10 | 0x01) + "\n");
    EXPECT_EQ(client.query("*ESR?\n"), "0\n");
    // A summary of enabled events reaches the status byte and its service request bit.
    ASSERT_TRUE(client.send("*ESE 32;*SRE 32\n:FOO\n"));
    // 4 for the queue, 32 for the enabled event and 64 because *SRE selects that same bit: 100 in
    // all.
    EXPECT_EQ(client.query("*ESE?;*SRE?;*STB?\n"), "32;32;" + std::to_string(0x04 | 0x20 | 0x40) + "\n");
    // Three errors are queued by now. Unless they are cleared, the entry read after *RST would be
    // an older one and say nothing about what *RST keeps.
    ASSERT_TRUE(client.send("*CLS\n"));
    // *RST keeps the queue (only *CLS clears it) and the identification.
    ASSERT_TRUE(client.send(":FOO\n*RST\n"));
    EXPECT_EQ(nextError(), "-113,\"Undefined header\"\n");
    EXPECT_EQ(client.query("*IDN?\n"), "ZOLVEK,ZK9020,777,9.9\n");
}

TEST_F(EmulatorTest, QueryWithoutLineFeedIsAnsweredOnceTheInputGoesQuiet)
{
    ASSERT_TRUE(client.send("*TST?"));
    EXPECT_EQ(client.readLine(), "0,\"Self-test passed\"\n");
    EXPECT_EQ(emulator.pending(), "*TST?");  // the log keeps the bytes as they came
    // The answered query is still in the log, so it has to go before the pending bytes are
    // compared again.
    emulator.clearLog();
    // A command without a line feed waits for one.
    ASSERT_TRUE(client.send(":OPER:CH:ALL:OFF;"));
    EXPECT_EQ(client.readFor(std::chrono::milliseconds(150)), "");
    EXPECT_EQ(emulator.pending(), ":OPER:CH:ALL:OFF;");
    ASSERT_TRUE(client.send("\n"));
    EXPECT_EQ(nextError(), "-113,\"Undefined header\"\n");
}

// A grace of zero turns the early answer off instead of making it immediate.
TEST(EmulatorGrace, ZeroGraceWaitsForTheLineFeed)
{
    EmulatorOptions options;
    options.unterminatedQueryGrace = std::chrono::milliseconds(0);
    Emulator emulator(options);
    ASSERT_TRUE(emulator.start());
    SimClient client(emulator.port());
    ASSERT_TRUE(client.send("*TST?"));
    EXPECT_EQ(client.readFor(std::chrono::milliseconds(200)), "");
    ASSERT_TRUE(client.send("\n"));
    EXPECT_EQ(client.readLine(), "0,\"Self-test passed\"\n");
}

struct NumberCase {
    const char *command;
    // The normalised header, which may be longer than the one sent: :FREQ:STAR is looked up as
    // SENS:FREQ:STAR.
    const char *key;
    const char *stored;
};

// Numeric data: signs, points, exponents, unit suffixes with multipliers,
// MIN/MAX/DEF, rounding for integers, booleans as keywords or numbers.
const NumberCase kNumbers[] = {
    {":FREQ:STAR 0Hz", "SENS:FREQ:STAR", "0"},
    {":FREQ:STAR 1.5GHz", "SENS:FREQ:STAR", "1500000000"},
    {":FREQ:STAR 1.5 ghz", "SENS:FREQ:STAR", "1500000000"},
    {":FREQ:STAR 250kHz", "SENS:FREQ:STAR", "250000"},
    {":FREQ:STAR 12.5MHz", "SENS:FREQ:STAR", "12500000"},
    {":FREQ:STAR +7.25e+3", "SENS:FREQ:STAR", "7250"},
    {":FREQ:STAR .5", "SENS:FREQ:STAR", "0.5"},
    {":FREQ:STAR 1000000.000000", "SENS:FREQ:STAR", "1000000"},
    {":FREQ:STAR 123456789.123456", "SENS:FREQ:STAR", "123456789.123"},
    {":FREQ:STAR MAX", "SENS:FREQ:STAR", "26500000000"},
    {":FREQ:OFFS -1.25E-3", "SENS:FREQ:OFFS", "-0.00125"},
    {":SWE:TIME 20ms", "SENS:SWE:TIME", "0.02"},
    {":SWE:TIME 5us", "SENS:SWE:TIME", "5e-06"},
    {":SWE:TIME 1 s", "SENS:SWE:TIME", "1"},
    {":DISP:WIND:TRAC:Y:SCAL:RLEV -20dBm", "DISP:WIND:TRAC:Y:SCAL:RLEV", "-20"},
    {":POW:ATT 30dB", "SENS:POW:ATT", "30"},
    {":SWE:POIN 2001.4", "SENS:SWE:POIN", "2001"},
    {":SWE:POIN MIN", "SENS:SWE:POIN", "1"},
    {":SWE:POIN DEF", "SENS:SWE:POIN", "1001"},
    {":INIT:CONT ON", "INIT:CONT", "1"},
    {":INIT:CONT 0", "INIT:CONT", "0"},
    {":INIT:CONT 2", "INIT:CONT", "1"},
    {":CALC:MARK:STAT off", "CALC:MARK:STAT", "0"},
    {":SENS:MIX:BIAS:LIM 1.500000", "SENS:MIX:BIAS:LIM", "1.5"},
    {":SENS:MIX:BIAS:LIM ON", "SENS:MIX:BIAS:LIM", "1"},
    {":SENS:LIST:NAME 'single ''quoted'''", "SENS:LIST:NAME", "\"single 'quoted'\""},
    {":SENS:LIST:NAME \"a;b,c\"", "SENS:LIST:NAME", "\"a;b,c\""},
    {":SENS:LIST:MODE Logarithmic,Externally1", "SENS:LIST:MODE", "LOG,EXT1"},
};

// Values are compared as text, so formatting counts: 123456789.123456 is kept to twelve
// significant digits as 123456789.123, and 5us becomes 5e-06.
TEST_F(EmulatorTest, ParametersAreStoredInReplyForm)
{
    for (const NumberCase &c : kNumbers) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(client.send(std::string(c.command) + "\n"));
        // Besides showing that the value was accepted, this reply proves the command has been
        // executed. The look-up below bypasses the socket and could otherwise run ahead of it.
        EXPECT_EQ(nextError(), "0,\"No error\"\n");
        EXPECT_EQ(emulator.setting(c.key), c.stored);
    }
}

}  // namespace
}  // namespace zemro::sim::testing
