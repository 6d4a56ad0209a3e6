// SPDX-License-Identifier: MIT
// The driver end to end: session creation and close (simulated and against
// the emulator), and trace transfer with ZEMRO_FetchYTrace side by side with a
// minimal raw-socket client reading the same block from the same emulator.
//
//   build/bench/bench_driver_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ZEMRO.h"
#include "bench_support.h"
#include "emulator.h"
#include "platform/ivi/ivi_internal.h"
#include "raw_client.h"

namespace {

// Measures how long driver sessions take to open and close, and how fast a trace block comes
// across through the driver and through a bare socket. The emulator-backed benchmarks share one
// process-wide emulator, started on first use. Each fetch benchmark first calls armBlock to
// install a canned reply of its own size, then connects and loops over the exchange. Connecting
// and closing stay outside the timed loop there, whereas the session benchmarks time exactly those
// calls.
zemro::sim::Emulator &emulator()
{
    // Held by a pointer that is never deleted, so no emulator destructor runs at program exit.
    static zemro::sim::Emulator *sim = [] {
        auto *e = new zemro::sim::Emulator();
        e->start();
        e->setRecording(false);  // the log would grow without bound
        return e;
    }();
    return *sim;
}

void SessionSimulated(benchmark::State &state)
{
    ViInt32 attributes = 0;
    for (auto _ : state) {
        ViSession vi = 0;
        if (ZEMRO_InitWithOptions(const_cast<ViChar *>("TCPIP::127.0.0.1::5025::SOCKET"), VI_TRUE, VI_TRUE,
                                  const_cast<ViChar *>("Simulate=1"), &vi) < 0) {
            state.SkipWithError("init failed");
            break;
        }
        // Asked only until a non-zero count is in hand, so that from then on an iteration times
        // init and close alone.
        if (attributes == 0) iviListAttributes(vi, 0, nullptr, &attributes);
        ZEMRO_close(vi);
    }
    state.counters["attributes"] = attributes;
}

void SessionEmulator(benchmark::State &state)
{
    std::string resource = emulator().resource();
    for (auto _ : state) {
        ViSession vi = 0;
        if (ZEMRO_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0) {
            state.SkipWithError("init failed");
            break;
        }
        ZEMRO_close(vi);
    }
}

// Drops the reply left by an earlier run before setting the new one, since the sizes share one
// emulator. 1001 points make 8008 data bytes, sent as "#48008", the data and a line feed.
void armBlock(size_t points)
{
    emulator().clearOverrides();
    zemro::bench::serveFixedTrace(emulator(), points);
}

void FetchDriver(benchmark::State &state)
{
    const size_t points = static_cast<size_t>(state.range(0));
    armBlock(points);
    std::string resource = emulator().resource();
    ViSession vi = 0;
    if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<double> out(points);
    for (auto _ : state) {
        ViInt32 actual = 0;
        // A short trace counts as a failure too, or the rates below would credit points that never
        // arrived.
        if (ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(points), &actual, out.data()) < 0 ||
            static_cast<size_t>(actual) != points) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    ZEMRO_close(vi);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(points * 8));
}

// The same exchange on a plain socket: two commands, then "#", the header, the
// data straight into the array and the terminator.
void FetchRaw(benchmark::State &state)
{
    const size_t points = static_cast<size_t>(state.range(0));
    armBlock(points);
    int fd = rawConnect(emulator().port());
    std::vector<double> out(points);
    for (auto _ : state) {
        if (rawSend(fd, "FORM:TRAC REAL,64\n") != 0 || rawSend(fd, ":TRAC? TRACE1\n") != 0) {
            state.SkipWithError("send failed");
            break;
        }
        // Skips whatever precedes the block; digits has room for the nine that a one-digit count
        // can announce.
        unsigned char c = 0, digits[10];
        while (c != '#') rawReadExactly(fd, &c, 1);
        rawReadExactly(fd, &c, 1);
        const int n = c - '0';
        rawReadExactly(fd, digits, static_cast<size_t>(n));
        size_t length = 0;
        // For 1001 points n is 4 and the length builds up as 8, 80, 800, 8008.
        for (int i = 0; i < n; ++i) length = length * 10 + static_cast<size_t>(digits[i] - '0');
        rawReadExactly(fd, reinterpret_cast<unsigned char *>(out.data()), length);
        // Takes the line feed, so the whole reply is consumed within the iteration that asked for
        // it.
        rawReadExactly(fd, &c, 1);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(points * 8));
}

}  // namespace

BENCHMARK(SessionSimulated)->Unit(benchmark::kMicrosecond);
// Wall-clock time, since waiting for the emulator's answers uses no CPU time in this thread.
BENCHMARK(SessionEmulator)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FetchRaw)->Arg(1001)->Arg(100001)->Arg(1000001)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FetchDriver)->Arg(1001)->Arg(100001)->Arg(1000001)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
