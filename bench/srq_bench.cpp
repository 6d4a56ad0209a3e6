// SPDX-License-Identifier: MIT
// A service request's way from the emulator to a waiting caller: the time
// from the emulator raising SRQ (the end of an "*OPC" sweep, as it tells
// its servers) to the return of the caller's viWaitOnEvent, over HiSLIP
// (AsyncServiceRequest) and VXI-11 (device_intr_srq on the interrupt
// channel), and over the raw socket, whose session polls "*STB?" at
// ZEMRO_ATTR_SRQ_POLL_INTERVAL (10 ms by default, and 1 ms): about half an
// interval plus a round trip is to be expected there; the 1 ms goal is
// VXI-11's and HiSLIP's.  Each iteration is one sweep; the time measured is
// that latency alone (manual time), and `median_us` is the median of them.
// transport: 0 HiSLIP, 1 VXI-11, 2 socket polled every 10 ms, 3 every 1 ms.
//
//   build/bench/bench_srq_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"
#include "timing.h"

namespace {

using zemro::sim::Emulator;
using zemro::sim::EmulatorOptions;
using zemro::sim::Protocol;

Emulator *emulatorFor(Protocol protocol)
{
    static Emulator *hislip = nullptr;
    static Emulator *vxi11 = nullptr;
    static Emulator *socket = nullptr;
    Emulator *&e = protocol == Protocol::Hislip ? hislip : protocol == Protocol::Vxi11 ? vxi11
                                                                                       : socket;
    if (e == nullptr) {
        EmulatorOptions o;
        o.protocol = protocol;
        // VXI-11 needs port 111 of an address of its own.
        o.bindAddress = protocol == Protocol::Vxi11 ? "127.77.0.2" : "127.0.0.1";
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

// The time from the emulator's last service request to now, taken as the
// iteration's time and kept for the median.
void recordSinceRequest(benchmark::State &state, const Emulator &sim, std::vector<double> &latencies)
{
    const double seconds = zemro::measure::secondsSince(sim.lastServiceRequest());
    state.SetIterationTime(seconds);
    latencies.push_back(seconds);
}

void serviceRequestLatency(benchmark::State &state)
{
    const Protocol protocols[] = {Protocol::Hislip, Protocol::Vxi11, Protocol::Socket, Protocol::Socket};
    const Protocol protocol = protocols[state.range(0)];
    const ViUInt32 pollMs = state.range(0) == 3 ? 1 : zemro::visa::kDefaultSrqPollMs;
    Emulator *sim = emulatorFor(protocol);
    ViSession rm = VI_NULL, vi = VI_NULL;
    if (sim == nullptr || viOpenDefaultRM(&rm) < VI_SUCCESS ||
        viOpen(rm, sim->resource().c_str(), VI_NULL, 2000, &vi) < VI_SUCCESS ||
        viSetAttribute(vi, ZEMRO_ATTR_SRQ_POLL_INTERVAL, pollMs) < VI_SUCCESS ||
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
        recordSinceRequest(state, *sim, latencies);
    }
    if (!latencies.empty()) state.counters["median_us"] = zemro::measure::median(latencies) * 1e6;
    viClose(rm);
}
BENCHMARK(serviceRequestLatency)->DenseRange(0, 3)->ArgNames({"transport"})->UseManualTime()->Unit(benchmark::kMicrosecond);

// The end of a sweep as the driver's caller hears of it: from the emulator
// raising its request (the end of the "*OPC" sweep ZEMRO_StartSweep began) to
// the return of ZEMRO_WaitForSweep, its acknowledgement (serial poll and
// "*ESR?") included.  On the raw socket the driver polls "*STB?" every 10 ms.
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
        recordSinceRequest(state, *sim, latencies);
    }
    if (!latencies.empty()) state.counters["median_us"] = zemro::measure::median(latencies) * 1e6;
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
