// SPDX-License-Identifier: MIT
// zemro sweep --limit: a limit line read from a small CSV of
// frequency_hz,level points, the worst point of a trace against it, and
// (limit_line_driver.cpp) the line defined on the instrument and its verdict
// read back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "spectrum.h"

namespace zemro::tool {

class DriverSession;
class ParsedArguments;

struct LimitPoint {
    double frequencyHz;
    double level;
};

struct LimitLine {
    std::vector<LimitPoint> points;  // ascending in frequency
    bool lower = false;              // a lower line: a trace point below it fails
    std::string source;              // the file it came from
};

// As many points as one line of the analyzer holds.
inline constexpr std::size_t kMaxLimitPoints = 200;

// "frequency_hz,level" lines; a first line with no number in its first
// field is a header,
// blank lines and lines starting with '#' are skipped.  At least two points,
// frequencies ascending.  A file that breaks a rule is a wrong command line
// (UsageError naming the file and line).
LimitLine parseLimitLineCsv(const std::string &text, const std::string &source);
LimitLine readLimitLineFile(const std::string &path);
// --limit FILE and --limit-lower as sweep and view take them: none without
// --limit; a file that breaks a rule, or --limit-lower alone, is a
// UsageError that starts with the command's name.
std::optional<LimitLine> limitLineOption(const ParsedArguments &args, const std::string &context);

// The line's level at a frequency, linear in both between its points (as
// the instrument is told to interpolate); none outside the line.
std::optional<double> limitAt(const LimitLine &line, double frequencyHz);

// The trace point nearest to failing, or furthest past the line: how far
// it lies on the failing side (positive: beyond the line, dB).
struct WorstPoint {
    std::size_t index = 0;
    double excessDb = 0.0;
};
// None when no point of the trace lies within the line's frequencies.
std::optional<WorstPoint> worstPoint(const Spectrum &spectrum, const LimitLine &line);

// The trace points on the failing side of the line (beyond it, not on it),
// and the first of them in frequency.
struct LimitFailures {
    std::size_t count = 0;
    std::optional<std::size_t> first;
};
LimitFailures failingPoints(const Spectrum &spectrum, const LimitLine &line);

// ---- on the instrument (limit_line_driver.cpp) ----
// Defines line 1 for TRACE1 with the file's points, shows it and switches
// the limit test on.
void defineLimitLine(const DriverSession &session, const LimitLine &line);
// The instrument's verdict on the latest sweep: true when it failed.
bool limitLineFailed(const DriverSession &session);

}  // namespace zemro::tool
