// SPDX-License-Identifier: MIT
// The synthetic spectrum one sweep of the emulated analyzer sees: thermal
// noise at the level the resolution bandwidth lets through, with the
// fluctuation of a noise envelope, plus the configured tones, each shaped by
// the resolution filter.
//
// Noise: -174 dBm/Hz + a 24 dB noise figure + 10*log10(RBW / 1 Hz), raised
// 1 dB for every dB of input attenuation above 10 dB.  Each point draws one
// value of a precomputed table of log-Rayleigh fluctuations (a power that is
// exponentially distributed, seen in dB), scaled and offset by the detector:
// peak reads high and steady, negative low, sample raw, average and RMS close
// to the mean power.
//
// Tones: a Gaussian filter, level(f) = L - 3.01 * ((f - ft) / (RBW / 2))^2 dB,
// that is -3 dB at +-RBW/2, power-summed with the noise.  A point covers the
// frequencies half way to its neighbours; every detector but sample takes the
// filter's response at the nearest frequency of that interval, so a tone
// narrower than a point still shows at its level, as on a real analyzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <thread>
#include <vector>

#include "tone.h"

namespace zemro::sim {

enum class Detector { Peak,
                      Negative,
                      Sample,
                      Average };

struct SweepSettings {
    double startHz = 0;
    double stopHz = 0;
    std::size_t points = 1001;
    double rbwHz = 3e6;
    double attenuationDb = 10;
    double levelOffsetDb = 0;  // the reference level offset, added to every point
    Detector detector = Detector::Peak;

    bool operator==(const SweepSettings &) const = default;
};

// The mean noise power of a sweep, in dBm, before the detector's offset.
double noiseFloorDbm(const SweepSettings &settings);

// Where a large trace's values lie: 64 bytes past the start of a memory
// page.  The kernel copies a block with rep movsb, which on some processors
// runs at a third of its speed when the destination is 1 to 31 bytes past
// the source modulo 4 kB.  The kernel starts a reply's socket buffers on a
// page, so the copy out of a trace is that slow when the bytes a reply puts
// before the values (the block header alone on the raw socket, 9 bytes; a
// HiSLIP header and it, 25; the RPC headers and it on VXI-11, 49) exceed
// the values' page offset by 1 to 31: with malloc's offset of 16 a HiSLIP
// trace took 6 to 10 ms instead of 2 to 4.  64 clears every protocol, and a
// trace sent by reference (whose pages the client copies from) lands at full
// speed in arrays 0 or 16 bytes past a page (huge-page and malloc'd ones).
template <class T>
struct TraceAllocator {
    using value_type = T;
    static constexpr std::size_t kPage = 4096, kPhase = 64, kFrom = std::size_t{64} << 10;
    TraceAllocator() = default;
    template <class U>
    TraceAllocator(const TraceAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kFrom) return static_cast<T *>(::operator new(bytes));
        void *raw = std::aligned_alloc(kPage, (bytes + kPhase + kPage - 1) / kPage * kPage);
        if (raw == nullptr) throw std::bad_alloc();
        return reinterpret_cast<T *>(static_cast<char *>(raw) + kPhase);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kFrom) ::operator delete(p);
        else std::free(reinterpret_cast<char *>(p) - kPhase);
    }
    template <class U>
    bool operator==(const TraceAllocator<U> &) const noexcept
    {
        return true;
    }
};
using Samples = std::vector<double, TraceAllocator<double>>;

// One sweep's amplitudes in dBm, `points` values from start to stop.  The
// noise depends only on (seed, sweepIndex), so runs repeat exactly.
void computeSpectrum(const SweepSettings &settings, const std::vector<Tone> &tones, std::uint64_t seed,
                     std::uint64_t sweepIndex, Samples &out);
void computeSpectrum(const SweepSettings &settings, const std::vector<Tone> &tones, std::uint64_t seed,
                     std::uint64_t sweepIndex, std::vector<double> &out);

// What one sweep's spectrum is a function of.
struct SweepJob {
    SweepSettings settings;
    std::vector<Tone> tones;
    std::uint64_t seed = 0;
    std::uint64_t sweepIndex = 0;
};
bool sameSpectrum(const SweepJob &a, const SweepJob &b);

class TraceBuffers;

// The spectrum of the sweep expected next, computed on a thread of its own
// while the last one is read out, as an analyzer sweeps on while it
// transfers a trace: a million points cost about a millisecond, which a
// client fetching trace after trace would otherwise wait for on every
// fetch.  The noise depends only on the job, so a sweep that takes the
// result sees exactly what it would have computed; any other sweep computes
// its own.  Not locked: one owner starts and takes, as the model does.
class SweepAhead {
public:
    SweepAhead() = default;
    SweepAhead(const SweepAhead &) = delete;
    SweepAhead &operator=(const SweepAhead &) = delete;
    ~SweepAhead() { finish(); }

    // Computes `job` into a buffer of `buffers` (any job under way ends first).
    void start(SweepJob job, const TraceBuffers &buffers);
    // The buffer computed for a job with the same spectrum as `job`, once it
    // is done; null when the job was another (its buffer goes back).
    std::shared_ptr<Samples> take(const SweepJob &job);

private:
    void finish();

    std::thread thread_;
    SweepJob job_;
    std::shared_ptr<Samples> result_;
};

}  // namespace zemro::sim
