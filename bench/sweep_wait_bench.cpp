// SPDX-License-Identifier: MIT
// The end of a sweep as the driver's caller hears of it: the time from the
// emulator raising its service request (the end of the "*OPC" sweep that
// ZEMRO_StartSweep began) to the return of ZEMRO_WaitForSweep, the
// acknowledgement included (serial poll and "*ESR?").  HiSLIP and VXI-11
// are told by the instrument; the raw socket polls "*STB?" every 10 ms, so
// its figure is what polling costs.  `median_us` is the median latency.
//
//   build/bench/bench_sweep_wait_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"

namespace {

using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

Emulator *emulatorFor(Protocol protocol)
{
    static Emulator *emulators[3] = {};
    Emulator *&e = emulators[static_cast<int>(protocol)];
    if (e == nullptr) {
        EmulatorOptions o;
        o.protocol = protocol;
        // VXI-11 needs port 111 of an address of its own.
        o.bindAddress = protocol == Protocol::Vxi11 ? "127.77.0.3" : "127.0.0.1";
        e = new Emulator(o);
        if (!e->start()) {
            std::fprintf(stderr, "cannot start the emulator: %s\n", e->startFailure().c_str());
            delete e;
            e = nullptr;
            return nullptr;
        }
        e->setRecording(false);
    }
    return e;
}

void sweepEndLatency(benchmark::State &state)
{
    const auto protocol = static_cast<Protocol>(state.range(0));
    Emulator *sim = emulatorFor(protocol);
    ViSession vi = VI_NULL;
    std::string resource = sim ? sim->resource() : "";
    if (sim == nullptr || ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0 ||
        ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_SWEEP_TIME, 0.002) < 0) {
        state.SkipWithError("no driver session");
        if (vi != VI_NULL) ZEMRO_close(vi);
        return;
    }
    state.SetLabel(protocol == Protocol::Hislip ? "hislip" : protocol == Protocol::Vxi11 ? "vxi11"
                                                                                         : "socket (polled)");
    std::vector<double> latencies;
    for (auto _ : state) {
        ViBoolean done = VI_FALSE;
        if (ZEMRO_StartSweep(vi) < 0 || ZEMRO_WaitForSweep(vi, 5000, &done) < 0 || !done) {
            state.SkipWithError("the sweep's end was not told");
            break;
        }
        const auto returned = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(returned - sim->lastServiceRequest()).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
    }
    if (!latencies.empty()) {
        std::nth_element(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(latencies.size() / 2),
                         latencies.end());
        state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
    }
    ZEMRO_close(vi);
}
BENCHMARK(sweepEndLatency)
    ->Arg(static_cast<int>(Protocol::Hislip))
    ->Arg(static_cast<int>(Protocol::Vxi11))
    ->Arg(static_cast<int>(Protocol::Socket))
    ->ArgNames({"protocol"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
