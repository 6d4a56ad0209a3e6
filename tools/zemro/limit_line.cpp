// SPDX-License-Identifier: MIT
#include "limit_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "arguments.h"

namespace zemro::tool {

namespace {

// Reads a limit line from a CSV file and measures a spectrum against it. limitLineOption loads the
// file named by the option through readLimitLineFile and parseLimitLineCsv, which enforces at
// least two points in ascending order, and then marks the line as an upper or lower limit. limitAt
// interpolates on such a line and relies on that order. worstPoint and failingPoints both call it
// for each spectrum point and pass over points outside the line or with a level that is not
// finite.
bool parseNumber(const std::string &text, double &out)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    if (in.fail() || !std::isfinite(out)) return false;
    in >> std::ws;
    return in.eof();
}

// The carriage return is in the set so that files with CRLF line ends parse like others.
std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

LimitLine parseLimitLineCsv(const std::string &text, const std::string &source)
{
    LimitLine line;
    line.source = source;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool first = true;
    while (std::getline(in, raw)) {
        // Counted before blank lines and "#" comments are skipped, so the number in a message
        // matches the line in the file.
        ++number;
        const std::string row = trimmed(raw);
        if (row.empty() || row[0] == '#') continue;
        const std::string where = "--limit: " + source + " line " + std::to_string(number) + ": ";
        const std::size_t comma = row.find(',');
        LimitPoint point{};
        const bool numeric = comma != std::string::npos && parseNumber(row.substr(0, comma), point.frequencyHz) &&
                             parseNumber(row.substr(comma + 1), point.level);
        double firstField = 0.0;
        // Only a first line whose first field holds no number is a header:
        // "0,abc" is a point gone wrong, and taking it for a header would
        // quietly drop it from the line.
        const bool header = first && !parseNumber(row.substr(0, comma), firstField);
        if (!numeric) {
            if (header) {
                first = false;
                continue;
            }
            throw UsageError(where + "'" + row + "' is not frequency_hz,level");
        }
        first = false;
        if (point.frequencyHz < 0) throw UsageError(where + "the frequency is negative");
        // Equal frequencies are accepted, which lets a line hold a vertical step.
        if (!line.points.empty() && point.frequencyHz < line.points.back().frequencyHz)
            throw UsageError(where + "the frequencies must ascend");
        if (line.points.size() == kMaxLimitPoints)
            throw UsageError("--limit: " + source + ": more than " + std::to_string(kMaxLimitPoints) + " points");
        line.points.push_back(point);
    }
    if (line.points.size() < 2) throw UsageError("--limit: " + source + ": a line needs at least two points");
    return line;
}

LimitLine readLimitLineFile(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw UsageError("--limit: cannot read '" + path + "': " + std::strerror(errno));
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // A limit file is a few lines; anything far larger is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20)) text.append(buffer, n);
    std::fclose(file);
    return parseLimitLineCsv(text, path);
}

std::optional<LimitLine> limitLineOption(const ParsedArguments &args, const std::string &context)
{
    if (args.has("limit-lower") && !args.has("limit")) throw UsageError(context + ": --limit-lower needs --limit");
    if (!args.has("limit")) return std::nullopt;
    LimitLine line;
    try {
        line = readLimitLineFile(args.value("limit").value_or(""));
    } catch (const UsageError &error) {
        throw UsageError(context + ": " + error.what());
    }
    // The CSV does not say which side is forbidden, so the direction is set here, after parsing.
    line.lower = args.has("limit-lower");
    return line;
}

// Gives no value outside the line's first and last frequency, so the limit is not extended beyond
// its ends.
std::optional<double> limitAt(const LimitLine &line, double frequencyHz)
{
    const auto &p = line.points;
    if (p.size() < 2 || frequencyHz < p.front().frequencyHz || frequencyHz > p.back().frequencyHz) return std::nullopt;
    std::size_t i = 0;
    while (i + 2 < p.size() && frequencyHz > p[i + 1].frequencyHz) ++i;
    const double span = p[i + 1].frequencyHz - p[i].frequencyHz;
    // Reached when the first two points share a frequency, where the division below would be by
    // zero. The stricter level is taken: of -10 and -30, an upper limit uses -30 and a lower one
    // -10.
    if (span <= 0) return line.lower ? std::max(p[i].level, p[i + 1].level) : std::min(p[i].level, p[i + 1].level);
    // Linear in hertz: between 1 GHz at -20 and 2 GHz at -40, the limit at 1.25 GHz is -25.
    return p[i].level + (p[i + 1].level - p[i].level) * (frequencyHz - p[i].frequencyHz) / span;
}

std::optional<WorstPoint> worstPoint(const Spectrum &spectrum, const LimitLine &line)
{
    std::optional<WorstPoint> worst;
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        const std::optional<double> limit = limitAt(line, spectrum.frequencyAt(i));
        if (!limit || !std::isfinite(spectrum.levels[i])) continue;
        // Positive means beyond the limit, whichever side it is on: -27 against an upper limit of
        // -30 gives 3. When every point passes, the worst excess is zero or negative and tells the
        // margin left. Ties keep the earlier point.
        const double excess = line.lower ? *limit - spectrum.levels[i] : spectrum.levels[i] - *limit;
        if (!worst || excess > worst->excessDb) worst = WorstPoint{i, excess};
    }
    return worst;
}

LimitFailures failingPoints(const Spectrum &spectrum, const LimitLine &line)
{
    LimitFailures failures;
    for (std::size_t i = 0; i < spectrum.levels.size(); ++i) {
        const std::optional<double> limit = limitAt(line, spectrum.frequencyAt(i));
        if (!limit || !std::isfinite(spectrum.levels[i])) continue;
        // A level exactly on the limit passes, in agreement with worstPoint, where its excess is
        // 0.
        if (line.lower ? spectrum.levels[i] >= *limit : spectrum.levels[i] <= *limit) continue;
        if (!failures.first) failures.first = i;
        ++failures.count;
    }
    return failures;
}

}  // namespace zemro::tool
