// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "engineering_units.h"

namespace zemro::tool {
namespace {

// Tables of cases fix how numbers with metric suffixes are read and written. parseEngineering
// accepts a bare suffix letter; readEngineering can also take a unit word and tells a number out
// of range from text that is no number. parseEngineeringCount further asks for a whole number
// within bounds. formatEngineering goes the other way, and the last test feeds its output back to
// the parser to check that the two agree.
struct ParseCase {
    const char *text;
    bool ok;
    double value;
};

TEST(EngineeringUnits, ParsesNumbersWithSuffixes)
{
    // An exponent and a suffix multiply, so "1e3k" is 1000 * 1000. That is also why "1e300T" is
    // refused: 1e312 is beyond the largest double, about 1.8e308, though 1e300 alone is not.
    const ParseCase cases[] = {
        {"1.5G", true, 1.5e9},
        {"100k", true, 1e5},
        {"2.4e9", true, 2.4e9},
        {"10M", true, 1e7},
        {"3m", true, 3e-3},
        {"4u", true, 4e-6},
        {"7n", true, 7e-9},
        {"2T", true, 2e12},
        {"-20", true, -20.0},
        {"+5", true, 5.0},
        {".5k", true, 500.0},
        {"0", true, 0.0},
        {"1e3k", true, 1e6},
        {"-3.5m", true, -3.5e-3},
        // m and M differ; no other letters, no units, no spaces, finite only.
        {"1K", false, 0},
        {"1g", false, 0},
        {"1GHz", false, 0},
        {"1 G", false, 0},
        {"", false, 0},
        {"G", false, 0},
        {"1e", false, 0},
        {"1.5X", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"1e400", false, 0},
        {"1e300T", false, 0},
        {"+-1", false, 0},
        {"0x10", false, 0},
        {"1MM", false, 0},
        {"--1", false, 0},
    };
    for (const ParseCase &c : cases) {
        const std::optional<double> value = parseEngineering(c.text);
        EXPECT_EQ(value.has_value(), c.ok) << c.text;
        // Compares values only where both sides have one; a mismatch is already reported above,
        // and an empty optional must not be dereferenced.
        if (value && c.ok) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
}

// Frequencies as options take them: the suffix letters as above, or a unit
// word in any case, with a space before it or none.
TEST(EngineeringUnits, FrequenciesTakeTheUnitWordAndTellOutOfRangeFromNoNumber)
{
    struct ReadCase {
        const char *text;
        std::optional<double> value;
        bool outOfRange;
    };
    // Out of range is kept for text that is otherwise well formed: "1e400 GHz" is, while "1e400X"
    // fails on its last letter whatever its size. A single space may stand before the whole unit
    // word, not inside it or before a bare suffix.
    const ReadCase cases[] = {
        {"1GHz", 1e9, false},
        {"1.5 MHz", 1.5e6, false},
        {"2.4ghz", 2.4e9, false},
        {"100 kHz", 1e5, false},
        {"100 KHZ", 1e5, false},
        {"10Hz", 10.0, false},
        {"10 Hz", 10.0, false},
        {"1mhz", 1e6, false},  // with the unit word, no millihertz
        {"1G", 1e9, false},
        {"1.5M", 1.5e6, false},
        {"3m", 3e-3, false},  // without it, m is milli as ever
        {"1g", std::nullopt, false},
        {"1 G", std::nullopt, false},
        {"1  GHz", std::nullopt, false},
        {"1 G Hz", std::nullopt, false},
        {"GHz", std::nullopt, false},
        {" Hz", std::nullopt, false},
        {"1uHz", std::nullopt, false},
        {"1 XHz", std::nullopt, false},
        {"1e400", std::nullopt, true},
        {"-1e400", std::nullopt, true},
        {"1e300T", std::nullopt, true},
        {"1e400 GHz", std::nullopt, true},
        {"1e400X", std::nullopt, false},
        {"inf", std::nullopt, false},
    };
    for (const ReadCase &c : cases) {
        const EngineeringRead read = readEngineering(c.text, "Hz");
        // Optionals compare exactly here, without the tolerance of EXPECT_DOUBLE_EQ, so a new row
        // needs the very double the reader returns. An empty one equals only another empty one.
        EXPECT_EQ(read.value, c.value) << c.text;
        EXPECT_EQ(read.outOfRange, c.outOfRange) << c.text;
    }
    EXPECT_FALSE(readEngineering("1GHz").value);  // no unit asked for, none taken
}

TEST(EngineeringUnits, CountsAreWholeAndInRange)
{
    EXPECT_EQ(parseEngineeringCount("1001", 1, 1000001), 1001);
    EXPECT_EQ(parseEngineeringCount("10k", 1, 1000001), 10000);
    // Both bounds belong to the range: 1000001 passes and 1000002 does not.
    EXPECT_EQ(parseEngineeringCount("1000001", 1, 1000001), 1000001);
    EXPECT_FALSE(parseEngineeringCount("1000002", 1, 1000001));
    EXPECT_FALSE(parseEngineeringCount("0", 1, 10));
    EXPECT_FALSE(parseEngineeringCount("2.5", 1, 10));
    // Holds only if the result is 1500, since an empty optional also differs from 1500. Wholeness
    // is judged after the suffix: 1.5 * 1000 is whole, while the 2.5 above is not.
    EXPECT_FALSE(parseEngineeringCount("1.5k", 1, 10000) != 1500);
    EXPECT_FALSE(parseEngineeringCount("abc", 1, 10));
}

TEST(EngineeringUnits, FormatsWithThePrefixThatFits)
{
    struct FormatCase {
        double value;
        const char *unit;
        const char *text;
    };
    // The prefix has to fit the rounded number: 999.99999e6 would round to 1000 MHz and is
    // expected as 1 GHz. The ends of the scale show too: 1e13 stays in T as 10, and 1e-12 in n as
    // 0.001. Without prefix and unit no space is left at the end.
    const FormatCase cases[] = {
        {2.4e9, "Hz", "2.4 GHz"},
        {1e9, "Hz", "1 GHz"},
        {0.0, "Hz", "0 Hz"},
        {1.5e6, "Hz", "1.5 MHz"},
        {999.99999e6, "Hz", "1 GHz"},
        {26.5e9, "Hz", "26.5 GHz"},
        {250.0, "Hz", "250 Hz"},
        {0.0015, "s", "1.5 ms"},
        {-3e6, "Hz", "-3 MHz"},
        {1e13, "Hz", "10 THz"},
        {1e-12, "s", "0.001 ns"},
        {12.0, "", "12"},
    };
    for (const FormatCase &c : cases) EXPECT_EQ(formatEngineering(c.value, c.unit), c.text) << c.value;
    // What is printed parses back to the value, to the digits asked for.
    for (double v : {1.23456e9, 7.5e3, 3.3e-4}) {
        const std::string text = formatEngineering(v, "", 6);
        // The parser takes no space before a suffix, so "330 u" is joined to "330u". This relies
        // on a space being there, which holds because all three values get a prefix.
        const std::string compact = text.substr(0, text.find(' ')) + text.substr(text.find(' ') + 1);
        ASSERT_TRUE(parseEngineering(compact)) << text;
        // Six significant digits leave a relative error of at most 5e-6, within the 1e-5 allowed.
        EXPECT_NEAR(*parseEngineering(compact), v, std::fabs(v) * 1e-5) << text;
    }
}

}  // namespace
}  // namespace zemro::tool
