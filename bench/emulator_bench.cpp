// SPDX-License-Identifier: MIT
// The emulator's own cost of a trace fetch at 1 000 001 points, read by the
// raw-socket client: "Sweeping" takes a new sweep before every fetch (the
// sweep time is capped at zero, so each look at the traces runs one), and
// "Frozen" reads a trace in view mode with sweeps stopped, whose reply never
// changes.  The difference is what the emulator spends on a sweep and a
// fresh reply.
//
//   build/bench/bench_emulator_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulator.h"
#include "raw_client.h"

namespace {

constexpr std::size_t kPoints = 1000001;

// "#<n><length>", the data straight into the array, then the line feed.
bool fetch(int fd, std::vector<double> &out)
{
    if (rawSend(fd, "FORM:TRAC REAL,64\n") != 0 || rawSend(fd, ":TRAC? TRACE1\n") != 0) return false;
    unsigned char c = 0, digits[10];
    for (int guard = 0; c != '#'; ++guard)
        if (guard > 64 || rawReadExactly(fd, &c, 1) != 0) return false;
    if (rawReadExactly(fd, &c, 1) != 0 || c < '1' || c > '9') return false;
    const int n = c - '0';
    if (rawReadExactly(fd, digits, static_cast<size_t>(n)) != 0) return false;
    size_t length = 0;
    for (int i = 0; i < n; ++i) length = length * 10 + static_cast<size_t>(digits[i] - '0');
    if (length != out.size() * sizeof(double)) return false;
    return rawReadExactly(fd, reinterpret_cast<unsigned char *>(out.data()), length) == 0 &&
           rawReadExactly(fd, &c, 1) == 0 && c == '\n';
}

void fetchLoop(benchmark::State &state, bool sweeping)
{
    zemro::sim::Emulator emulator;
    emulator.setRecording(false);
    if (!emulator.start()) {
        state.SkipWithError("emulator did not start");
        return;
    }
    emulator.setMaxSweepDuration(sweeping ? std::chrono::milliseconds(0) : std::chrono::milliseconds(200));
    const int fd = rawConnect(emulator.port());
    std::vector<double> out(kPoints);
    double ignored = 0;
    const std::string setup = ":SWE:POIN " + std::to_string(kPoints) + ";:INIT:CONT ON\n";
    if (fd < 0 || rawSend(fd, setup.c_str()) != 0 || !fetch(fd, out) ||
        (!sweeping && rawSend(fd, ":INIT:CONT OFF;:TRAC:MODE VIEW\n") != 0) ||
        rawQueryNumber(fd, "*OPC?\n", &ignored) != 0) {
        state.SkipWithError("setup failed");
        if (fd >= 0) close(fd);
        return;
    }
    const std::uint64_t before = emulator.sweepCount();
    for (auto _ : state) {
        if (!fetch(fd, out)) {
            state.SkipWithError("fetch failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["sweeps/fetch"] =
        static_cast<double>(emulator.sweepCount() - before) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPoints * sizeof(double)));
}

void Sweeping(benchmark::State &state) { fetchLoop(state, true); }
void Frozen(benchmark::State &state) { fetchLoop(state, false); }

}  // namespace

BENCHMARK(Sweeping)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Frozen)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
