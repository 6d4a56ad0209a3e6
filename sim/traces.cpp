// Sweeps and the six traces of the emulated analyzer.
#include <algorithm>
#include <cmath>

#include "instrument_model.h"
#include "spectrum.h"

namespace zemro::sim {

namespace {

// A running average over no count set averages this many sweeps, as
// analyzers do.
constexpr int kDefaultAverageCount = 10;
constexpr double kMaxFrequencyHz = 26.5e9;

std::string traceModeKey(int trace) { return trace == 1 ? "TRAC:MODE" : "TRAC" + std::to_string(trace) + ":MODE"; }

Detector detectorOf(const std::string &keyword)
{
    if (keyword == "NEG") return Detector::Negative;
    if (keyword == "SAMP") return Detector::Sample;
    if (keyword == "AVER" || keyword == "RMS" || keyword == "SCAL") return Detector::Average;
    return Detector::Peak;  // POS, APE, NORM, QPE
}

}  // namespace

int traceModeCode(const std::string &mode)
{
    if (mode == "WRIT") return 1;
    if (mode == "AVER") return 2;
    if (mode == "MAXH") return 3;
    if (mode == "MINH") return 4;
    if (mode == "VIEW") return 5;
    return 6;  // BLAN
}

std::string InstrumentModel::traceMode(int trace) const { return valueOf(traceModeKey(trace)); }

double InstrumentModel::sweepTimeSeconds() const { return numberOf("SENS:SWE:TIME"); }

std::chrono::steady_clock::duration InstrumentModel::sweepDuration() const
{
    const auto nominal = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, sweepTimeSeconds())));
    return std::min<std::chrono::steady_clock::duration>(nominal, maxSweepDuration);
}

void InstrumentModel::startSweep()
{
    settleSweeps();  // a sweep that has ended keeps its data; one still running starts over
    sweepPending_ = true;
    operationsEnd = std::chrono::steady_clock::now() + sweepDuration();
}

void InstrumentModel::abortSweep()
{
    // The unfinished sweep is dropped; the traces keep what they had.
    sweepPending_ = false;
    operationsEnd = std::chrono::steady_clock::now();
}

void InstrumentModel::finishSweep()
{
    if (sweepPending_ && std::chrono::steady_clock::now() >= operationsEnd) {
        sweepPending_ = false;
        runSweep();
        lastSweepEnd_ = operationsEnd;
    }
}

void InstrumentModel::settleSweeps()
{
    finishSweep();
    const auto now = std::chrono::steady_clock::now();
    // Continuous sweeping: whenever a sweep time has passed, the traces have
    // moved on by one sweep (not by every sweep that would have run; a hold
    // or average is slower than on hardware, but never costs more than one
    // sweep per look).
    if (!sweepPending_ && sweepCount_ > 0 && valueOf("INIT:CONT") == "1" && now - lastSweepEnd_ >= sweepDuration()) {
        runSweep();
        lastSweepEnd_ = now;
    }
}

std::array<StoredTrace, InstrumentModel::kTraceCount> &InstrumentModel::currentTraces()
{
    settleSweeps();
    if (sweepCount_ == 0) {
        runSweep();
        lastSweepEnd_ = std::chrono::steady_clock::now();
    }
    return traces_;
}

void InstrumentModel::runSweep()
{
    SweepSettings s;
    s.startHz = numberOf("SENS:FREQ:STAR");
    s.stopHz = numberOf("SENS:FREQ:STOP");
    s.points = static_cast<std::size_t>(std::max(1.0, numberOf("SENS:SWE:POIN")));
    s.rbwHz = numberOf("SENS:BAND:RES");
    s.attenuationDb = numberOf("SENS:POW:RF:ATT");
    s.levelOffsetDb = numberOf("DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS");
    s.detector = detectorOf(valueOf("SENS:DET:FUNC"));
    std::vector<double> sweep;
    computeSpectrum(s, tones, seed, sweepCount_, sweep);
    ++sweepCount_;

    int averageCount = static_cast<int>(numberOf("SENS:AVER:COUN"));
    if (averageCount <= 0) averageCount = kDefaultAverageCount;
    for (int t = 1; t <= kTraceCount; ++t) {
        StoredTrace &trace = traces_[static_cast<std::size_t>(t - 1)];
        const std::string mode = traceMode(t);
        if (mode == "VIEW" || mode == "BLAN") continue;
        // A hold or average restarts when the frequency axis changed under it.
        const bool restart = trace.sweeps == 0 || mode == "WRIT" || trace.values.size() != sweep.size() ||
                             trace.startHz != s.startHz || trace.stopHz != s.stopHz;
        if (restart) {
            trace.values = sweep;
            trace.sweeps = 1;
        } else if (mode == "AVER") {
            // Video averaging, on the log scale as the display shows it:
            // the mean of the sweeps so far, then a running mean over the count.
            trace.sweeps = std::min(trace.sweeps + 1, averageCount);
            const double weight = 1.0 / trace.sweeps;
            for (std::size_t i = 0; i < sweep.size(); ++i) trace.values[i] += (sweep[i] - trace.values[i]) * weight;
        } else if (mode == "MAXH") {
            ++trace.sweeps;
            for (std::size_t i = 0; i < sweep.size(); ++i) trace.values[i] = std::max(trace.values[i], sweep[i]);
        } else if (mode == "MINH") {
            ++trace.sweeps;
            for (std::size_t i = 0; i < sweep.size(); ++i) trace.values[i] = std::min(trace.values[i], sweep[i]);
        }
        trace.startHz = s.startHz;
        trace.stopHz = s.stopHz;
        trace.version = ++traceVersions_;
    }

    // Signal tracking: the span moves so that the strongest signal of the
    // sweep is at the center for the next one.
    if (valueOf("CALC:MARK:TRCK:STAT") == "1" && sweep.size() > 1 && s.stopHz > s.startHz) {
        const auto peak = static_cast<double>(std::max_element(sweep.begin(), sweep.end()) - sweep.begin());
        const double span = s.stopHz - s.startHz;
        const double center = std::clamp(s.startHz + span * peak / static_cast<double>(sweep.size() - 1), span / 2,
                                         kMaxFrequencyHz - span / 2);
        store("SENS:FREQ:CENT", formatNumber(center));
        store("SENS:FREQ:STAR", formatNumber(center - span / 2));
        store("SENS:FREQ:STOP", formatNumber(center + span / 2));
    }
}

}  // namespace zemro::sim
