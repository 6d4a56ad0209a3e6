// SPDX-License-Identifier: MIT
// What the benchmarks of this folder share: the fixed trace the emulator
// serves them, the driver's read of it, and timing two sides alternately.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "timing.h"

namespace zemro::bench {

// Makes `e` answer every ":TRAC?" with a fixed block of `points` doubles (a
// saw tooth between -90 and -89.04) and its line feed, from memory, so that a
// trace read times the transfer and not the instrument's sweep.
inline void serveFixedTrace(sim::Emulator &e, std::size_t points)
{
    std::vector<double> v(points);
    for (std::size_t i = 0; i < points; ++i) v[i] = -90.0 + static_cast<double>(i % 97) * 0.01;
    std::string data(reinterpret_cast<const char *>(v.data()), v.size() * 8);
    std::string length = std::to_string(data.size());
    e.overrideReply(sim::Emulator::normaliseHeader(":TRAC?"), "#" + std::to_string(length.size()) + length + data + "\n",
                    -1);
}

// ZEMRO_FetchYTrace of TRACE1 into all of `out`; true when it filled it.
inline bool fetchWholeTrace(ViSession vi, std::vector<double> &out)
{
    ViInt32 actual = 0;
    return ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(out.size()), &actual, out.data()) >= 0 &&
           static_cast<std::size_t>(actual) == out.size();
}

struct PairedMedians {
    double first = 0, second = 0;
    double ratio() const { return first > 0 ? second / first : 0; }  // second / first
};

// Times `first` and `second` alternately, one operation each per iteration
// and the order flipped every time, so that a shared machine's changing load
// falls on both alike; the iteration's time is both together.  The median
// time of each side, in seconds; nothing when an operation failed, the
// benchmark then skipped with `failure`.
inline std::optional<PairedMedians> timePaired(benchmark::State &state, const std::function<bool()> &first,
                                               const std::function<bool()> &second, const char *failure)
{
    std::vector<double> times[2];
    bool flip = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool isSecond = (k == 0) == flip;
            const auto t0 = measure::Clock::now();
            if (!(isSecond ? second() : first())) {
                state.SkipWithError(failure);
                return std::nullopt;
            }
            times[isSecond].push_back(measure::secondsSince(t0));
        }
        flip = !flip;
    }
    return PairedMedians{measure::median(times[0]), measure::median(times[1])};
}

}  // namespace zemro::bench
