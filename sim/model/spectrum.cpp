// SPDX-License-Identifier: MIT
#include "spectrum.h"

#include "instrument_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zemro::sim {

namespace {

constexpr double kThermalNoiseDbmPerHz = -174.0;
constexpr double kNoiseFigureDb = 24.0;
constexpr double kReferenceAttenuationDb = 10.0;
// Below the noise by this much a tone's skirt no longer changes a point.
constexpr double kSkirtMarginDb = 40.0;

constexpr std::size_t kTableBits = 12;
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;

// The quantiles of 10*log10(P) for an exponentially distributed power P of
// mean 1, less their mean: drawing an entry at random draws a noise point.
const std::array<double, kTableSize> &fluctuationTable()
{
    static const std::array<double, kTableSize> table = [] {
        std::array<double, kTableSize> t{};
        double sum = 0;
        for (std::size_t k = 0; k < kTableSize; ++k) {
            const double p = (static_cast<double>(k) + 0.5) / static_cast<double>(kTableSize);
            t[k] = 10.0 * std::log10(-std::log1p(-p));
            sum += t[k];
        }
        const double mean = sum / static_cast<double>(kTableSize);
        for (double &v : t) v -= mean;
        return t;
    }();
    return table;
}

std::uint64_t splitMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct DetectorShape {
    double scale;   // of the zero-mean fluctuation
    double offset;  // dB relative to the mean noise power
};

DetectorShape shapeOf(Detector d)
{
    switch (d) {
    case Detector::Peak:
        return {0.4, 5.0};
    case Detector::Negative:
        return {0.7, -9.0};
    case Detector::Sample:
        return {1.0, -2.51};  // the log of an exponential power averages 2.51 dB below its mean
    case Detector::Average:
        return {0.3, 0.0};
    }
    return {1.0, 0.0};
}

}  // namespace

double noiseFloorDbm(const SweepSettings &s)
{
    return kThermalNoiseDbmPerHz + kNoiseFigureDb + 10.0 * std::log10(std::max(s.rbwHz, 1.0)) +
           std::max(0.0, s.attenuationDb - kReferenceAttenuationDb) + s.levelOffsetDb;
}

namespace {

void fillSpectrum(const SweepSettings &s, const std::vector<Tone> &tones, std::uint64_t seed, std::uint64_t sweepIndex,
                  double *const points)
{
    const std::size_t n = s.points;
    if (n == 0) return;
    const auto &table = fluctuationTable();
    const DetectorShape shape = shapeOf(s.detector);
    const double floor = noiseFloorDbm(s);
    const double base = floor + shape.offset;

    // Every noise point is one of the table's levels: scale and offset them
    // once rather than per point.
    std::array<double, kTableSize> levels;
    for (std::size_t k = 0; k < kTableSize; ++k) levels[k] = base + shape.scale * table[k];

    // One 64-bit draw feeds several points: 12 bits each.
    constexpr std::size_t kPointsPerDraw = 64 / kTableBits;
    std::uint64_t state = splitMix(seed ^ splitMix(sweepIndex + 1));
    const auto draw = [&](double *p, std::size_t count) {
        state = splitMix(state);
        std::uint64_t bits = state;
        for (std::size_t j = 0; j < count; ++j, bits >>= kTableBits) p[j] = levels[bits & (kTableSize - 1)];
    };
    double *const out = points;
    const std::size_t whole = n / kPointsPerDraw * kPointsPerDraw;
    for (std::size_t i = 0; i < whole; i += kPointsPerDraw) draw(points + i, kPointsPerDraw);
    if (whole < n) draw(points + whole, n - whole);

    const double span = s.stopHz - s.startHz;
    const double step = n > 1 ? span / static_cast<double>(n - 1) : 0.0;
    // The half width of the interval one point covers (sample: its centre only).
    const double halfBin = s.detector == Detector::Sample ? 0.0 : (n > 1 ? step / 2 : std::max(span, 0.0) / 2);
    const double halfRbw = std::max(s.rbwHz, 1.0) / 2;
    for (const Tone &tone : tones) {
        const double level = tone.levelDbm + s.levelOffsetDb;
        const double reach = level - (floor - kSkirtMarginDb);
        if (reach <= 0) continue;
        const double skirt = halfRbw * std::sqrt(reach / 3.01) + halfBin;
        std::size_t first = 0, last = n - 1;
        if (step > 0) {
            const double lo = std::ceil((tone.frequencyHz - skirt - s.startHz) / step);
            const double hi = std::floor((tone.frequencyHz + skirt - s.startHz) / step);
            if (hi < 0 || lo > static_cast<double>(n - 1)) continue;
            first = lo < 0 ? 0 : static_cast<std::size_t>(lo);
            last = hi > static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(hi);
        }
        for (std::size_t i = first; i <= last; ++i) {
            const double f = s.startHz + step * static_cast<double>(i);
            const double d = std::max(0.0, std::abs(f - tone.frequencyHz) - halfBin) / halfRbw;
            const double response = level - 3.01 * d * d;
            if (response < out[i] - kSkirtMarginDb) continue;
            out[i] = 10.0 * std::log10(std::pow(10.0, out[i] / 10.0) + std::pow(10.0, response / 10.0));
        }
    }
}

}  // namespace

void computeSpectrum(const SweepSettings &s, const std::vector<Tone> &tones, std::uint64_t seed,
                     std::uint64_t sweepIndex, Samples &out)
{
    out.resize(s.points);
    fillSpectrum(s, tones, seed, sweepIndex, out.data());
}

void computeSpectrum(const SweepSettings &s, const std::vector<Tone> &tones, std::uint64_t seed,
                     std::uint64_t sweepIndex, std::vector<double> &out)
{
    out.resize(s.points);
    fillSpectrum(s, tones, seed, sweepIndex, out.data());
}

bool sameSpectrum(const SweepJob &a, const SweepJob &b)
{
    if (a.settings != b.settings || a.seed != b.seed || a.sweepIndex != b.sweepIndex || a.tones.size() != b.tones.size())
        return false;
    for (std::size_t i = 0; i < a.tones.size(); ++i)
        if (a.tones[i].frequencyHz != b.tones[i].frequencyHz || a.tones[i].levelDbm != b.tones[i].levelDbm) return false;
    return true;
}

void SweepAhead::start(SweepJob job, const TraceBuffers &buffers)
{
    finish();
    result_.reset();
    job_ = std::move(job);
    // The buffer is taken on the thread too: a fresh one is zero-filled
    // megabytes, which the sweep that started this has no need to wait for.
    thread_ = std::thread([this, buffers] {
        std::shared_ptr<Samples> out = TraceBuffers(buffers).take(job_.settings.points);
        computeSpectrum(job_.settings, job_.tones, job_.seed, job_.sweepIndex, *out);
        result_ = std::move(out);
    });
}

std::shared_ptr<Samples> SweepAhead::take(const SweepJob &job)
{
    finish();
    std::shared_ptr<Samples> out = std::move(result_);
    result_.reset();
    return out && sameSpectrum(job_, job) ? out : nullptr;
}

void SweepAhead::finish()
{
    if (thread_.joinable()) thread_.join();
}

}  // namespace zemro::sim
