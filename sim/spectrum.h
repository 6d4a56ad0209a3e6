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

#include <cstdint>
#include <vector>

#include "emulator.h"

namespace zemro::sim {

enum class Detector { Peak, Negative, Sample, Average };

struct SweepSettings {
    double startHz = 0;
    double stopHz = 0;
    std::size_t points = 1001;
    double rbwHz = 3e6;
    double attenuationDb = 10;
    double levelOffsetDb = 0;  // the reference level offset, added to every point
    Detector detector = Detector::Peak;
};

// The mean noise power of a sweep, in dBm, before the detector's offset.
double noiseFloorDbm(const SweepSettings &settings);

// One sweep's amplitudes in dBm, `points` values from start to stop.  The
// noise depends only on (seed, sweepIndex), so runs repeat exactly.
void computeSpectrum(const SweepSettings &settings, const std::vector<Tone> &tones, std::uint64_t seed,
                     std::uint64_t sweepIndex, std::vector<double> &out);

}  // namespace zemro::sim
