// SPDX-License-Identifier: MIT
// What a peak search costs the emulator on a frozen trace of 1 000 001
// points with the two default tones: "FindPeaks" is the peak rule over the
// trace alone, "SearchCommand" one ":CALC:MARK:MAX:NEXT" and its "*OPC?"
// round trip over the socket, search included.
//
//   build/bench/bench_markers_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "emulator.h"
#include "model/peaks.h"
#include "raw_client.h"

namespace {

constexpr std::size_t kPoints = 1000001;

zemro::sim::EmulatorOptions twoTones()
{
    zemro::sim::EmulatorOptions options;
    options.tones = {{1e9, -20.0}, {2.4e9, -40.0}};
    return options;
}

void FindPeaks(benchmark::State &state)
{
    zemro::sim::Emulator emulator(twoTones());
    const std::vector<double> trace = [&] {
        const int fd = emulator.start() ? rawConnect(emulator.port()) : -1;
        double ignored = 0;
        const std::string setup = ":SWE:POIN " + std::to_string(kPoints) + ";:INIT:CONT OFF\n";
        if (fd < 0 || rawSend(fd, setup.c_str()) != 0 || rawQueryNumber(fd, "*OPC?\n", &ignored) != 0) return std::vector<double>{};
        close(fd);
        return emulator.traceData(1);
    }();
    if (trace.size() != kPoints) return state.SkipWithError("no trace");
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<std::size_t> peaks = zemro::sim::findPeaks(trace, {});
        found = peaks.size();
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
}

void SearchCommand(benchmark::State &state)
{
    zemro::sim::Emulator emulator(twoTones());
    emulator.setRecording(false);
    const int fd = emulator.start() ? rawConnect(emulator.port()) : -1;
    double ignored = 0;
    const std::string setup = ":SWE:POIN " + std::to_string(kPoints) + ";:INIT:CONT OFF;:CALC:MARK:MAX\n";
    if (fd < 0 || rawSend(fd, setup.c_str()) != 0 || rawQueryNumber(fd, "*OPC?\n", &ignored) != 0) {
        if (fd >= 0) close(fd);
        return state.SkipWithError("setup failed");
    }
    // From the highest peak the next one is the second tone; from there on
    // the marker walks down the noise, one peak further each time.
    for (auto _ : state) {
        if (rawQueryNumber(fd, ":CALC:MARK:MAX:NEXT;*OPC?\n", &ignored) != 0) {
            state.SkipWithError("search failed");
            break;
        }
    }
    close(fd);
}

}  // namespace

BENCHMARK(FindPeaks)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
