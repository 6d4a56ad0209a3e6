// SPDX-License-Identifier: MIT
#include "marker_peaks.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "engineering_units.h"
#include "json_text.h"

namespace zemro::tool {

namespace {

// Walks the analyzer's own marker from peak to peak and turns the results into trace indices for
// the plot, a text table and a JSON fragment. The search has to run first, on a live session; the
// other functions work only on the list it returns and keep its order. Marker 1 carries the state
// between searches, since each next peak is sought from where the last search left it.
constexpr ViInt32 kMarker = 1;
constexpr ViInt32 kHighestPeak = 1;
constexpr ViInt32 kNextPeak = 3;
// What the instrument queues when no peak is left to find.
constexpr const char *kNoPeak = "-200,";

}  // namespace

// A count of zero or less returns an empty list without searching.
std::vector<MarkerPeak> findMarkerPeaks(const DriverSession &session, long long count)
{
    const ViSession vi = session.vi();
    std::vector<MarkerPeak> peaks;
    for (long long n = 1; n <= count; ++n) {
        const std::string what = "searching peak " + std::to_string(n) + " with marker 1";
        session.call(what, [&] { return ZEMRO_MarkerSearch(vi, kMarker, n == 1 ? kHighestPeak : kNextPeak); });
        // The search reports nothing itself: a marker that found no peak
        // stays where it was and says so in the error queue.
        const std::vector<std::string> errors = session.drainErrors();
        // One entry that does not start with "-200," is enough to throw, and the peaks read so far
        // are then lost.
        if (!errors.empty()) {
            for (const std::string &e : errors)
                if (e.rfind(kNoPeak, 0) != 0) throw DriverFailure(what + ": the instrument reports " + e);
            // Leaves no execution error behind for the status checks that follow.
            session.call("clearing the instrument status", [&] { return ZEMRO_WriteInstrData(vi, "*CLS\n"); });
            // Stops before the marker is read: it still sits on the previous peak, which would be
            // listed twice. With a count of 5 and a failed third search, two peaks are returned.
            break;
        }
        MarkerPeak peak;
        session.call("reading marker 1", [&] { return ZEMRO_QueryMarker(vi, kMarker, &peak.frequencyHz, &peak.level); });
        peaks.push_back(peak);
    }
    return peaks;
}

// Gives one index per peak in the same order, so two close peaks can share an index.
std::vector<std::size_t> markerPeakPoints(const Spectrum &spectrum, const std::vector<MarkerPeak> &peaks)
{
    std::vector<std::size_t> points;
    const std::size_t n = spectrum.levels.size();
    // Without this, n - 1 would wrap around to a huge unsigned value.
    if (n == 0) return points;
    const double span = spectrum.stopHz - spectrum.startHz;
    for (const MarkerPeak &p : peaks) {
        // n points span n - 1 intervals: from 100 to 200 MHz with 101 points, a peak at 150.4 MHz
        // gives 50.4 and so index 50. A zero span would divide by zero, so its peaks go to index
        // 0.
        const double at = span > 0 ? (p.frequencyHz - spectrum.startHz) / span * static_cast<double>(n - 1) : 0.0;
        // Clamped while still a double, because converting a negative value to an unsigned type is
        // undefined.
        points.push_back(static_cast<std::size_t>(std::clamp(std::round(at), 0.0, static_cast<double>(n - 1))));
    }
    return points;
}

std::string markerPeakTable(const std::vector<MarkerPeak> &peaks, const std::string &unit)
{
    std::string table = "marker peaks (" + std::to_string(peaks.size()) + "):\n";
    table += "   #  frequency          level\n";
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        char line[128];
        // snprintf cuts an overlong row at the buffer's size, its newline included. The formatted
        // temporaries live until the call ends, so their c_str() pointers stay valid.
        std::snprintf(line, sizeof line, "  %2zu  %-17s  %s%s\n", i + 1,
                      formatEngineering(peaks[i].frequencyHz, "Hz", 7).c_str(),
                      formatNumber(peaks[i].level, 5).c_str(), unit.c_str());
        table += line;
    }
    return table;
}

std::string markerPeaksJson(const std::vector<MarkerPeak> &peaks)
{
    // The leading comma means the fragment must follow another member of an object that the caller
    // opens and closes; no peaks give an empty array.
    std::string json = ",\n  \"marker_peaks\": [";
    for (std::size_t i = 0; i < peaks.size(); ++i)
        json += std::string(i ? ", " : "") + "{\"frequency_hz\": " + jsonNumber(peaks[i].frequencyHz) +
                ", \"level\": " + jsonNumber(peaks[i].level) + "}";
    return json + "]";
}

}  // namespace zemro::tool
