// SPDX-License-Identifier: MIT
// A service request's way from the emulator to a waiting caller: the time
// from the emulator raising SRQ (the end of an "*OPC" sweep, as it tells
// its servers) to the return of the caller's viWaitOnEvent, over HiSLIP
// (AsyncServiceRequest) and VXI-11 (device_intr_srq on the interrupt
// channel).  Each iteration is one sweep; the time measured is that
// latency alone (manual time), and `median_us` is the median of them.
//
//   build/bench/bench_srq_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "emulator.h"
#include "platform/visa/visa.h"
#include "timing.h"

namespace {

using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

Emulator *emulatorFor(Protocol protocol)
{
    static Emulator *hislip = nullptr;
    static Emulator *vxi11 = nullptr;
    Emulator *&e = protocol == Protocol::Hislip ? hislip : vxi11;
    if (e == nullptr) {
        EmulatorOptions o;
        o.protocol = protocol;
        // VXI-11 needs port 111 of an address of its own.
        o.bindAddress = protocol == Protocol::Hislip ? "127.0.0.1" : "127.77.0.2";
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

void serviceRequestLatency(benchmark::State &state)
{
    const Protocol protocol = state.range(0) == 0 ? Protocol::Hislip : Protocol::Vxi11;
    Emulator *sim = emulatorFor(protocol);
    ViSession rm = VI_NULL, vi = VI_NULL;
    if (sim == nullptr || viOpenDefaultRM(&rm) < VI_SUCCESS ||
        viOpen(rm, sim->resource().c_str(), VI_NULL, 2000, &vi) < VI_SUCCESS ||
        viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL) < VI_SUCCESS ||
        viPrintf(vi, "*CLS;*SRE 32;*ESE 1;SENS:SWE:TIME 0.002\n") < VI_SUCCESS) {
        state.SkipWithError("no session with service requests");
        if (rm != VI_NULL) viClose(rm);
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        if (viPrintf(vi, "*CLS;:INIT;*OPC\n") < VI_SUCCESS ||
            viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr) < VI_SUCCESS) {
            state.SkipWithError("the request did not come");
            break;
        }
        const auto returned = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(returned - sim->lastServiceRequest()).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
    }
    if (!latencies.empty()) {
        state.counters["median_us"] = zemro::measure::median(latencies) * 1e6;
    }
    viClose(rm);
}
BENCHMARK(serviceRequestLatency)->Arg(0)->Arg(1)->ArgNames({"vxi11"})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
