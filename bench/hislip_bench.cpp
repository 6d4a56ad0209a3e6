// SPDX-License-Identifier: MIT
// HiSLIP against the raw socket on the same emulator in one run: a small
// query round trip (viQueryf) and a 1 000 001-point trace read by the driver
// (ZEMRO_FetchYTrace).
//
//   build-rel/bench/bench_hislip_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// On a shared machine the load changes faster than one benchmark runs, so
// two runs taken one after the other compare badly.  PairedQuery and
// PairedTrace therefore alternate the two transports operation by operation
// (the order flipped every time, both sessions open throughout) and report
// the median time of each side and their ratio (`ratio` = HiSLIP / socket)
// per repetition; the median of those ratios over the repetitions is the
// figure to quote.  PairedHeldTrace does the same on the instrument's own
// trace, held, instead of a fixed reply.  Query and Trace (argument 0 the socket, 1 HiSLIP) time
// each side alone, for absolute figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "bench_support.h"
#include "emulator.h"
#include "platform/visa/visa.h"

namespace {

constexpr std::size_t kTracePoints = 1000001;

zemro::sim::Emulator &emulator()
{
    static zemro::sim::Emulator *sim = [] {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        auto *e = new zemro::sim::Emulator(o);
        e->start();
        e->setRecording(false);  // the log would grow without bound
        zemro::bench::serveFixedTrace(*e, kTracePoints);
        return e;
    }();
    return *sim;
}

std::string resourceOf(bool hislip) { return hislip ? emulator().resource() : emulator().socketResource(); }

// An emulator that answers with its own trace, swept once and then held:
// the block goes out from the trace's memory as the instrument's replies do,
// not from a fixed string.
zemro::sim::Emulator &heldTraceEmulator()
{
    static zemro::sim::Emulator *sim = [] {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        o.maxSweepDuration = std::chrono::milliseconds(1);
        auto *e = new zemro::sim::Emulator(o);
        e->start();
        e->setRecording(false);
        return e;
    }();
    return *sim;
}

// One I/O session of each kind, and one query on it.
struct IoSession {
    explicit IoSession(bool hislip)
    {
        viOpenDefaultRM(&rm);
        if (viOpen(rm, resourceOf(hislip).c_str(), VI_NULL, 2000, &vi) < 0) vi = VI_NULL;
    }
    ~IoSession() { viClose(rm); }
    bool query() const
    {
        double start = 0;
        return viQueryf(vi, ":SENS:FREQ:STAR?\n", "%lf", &start) >= 0;
    }
    ViSession rm = VI_NULL, vi = VI_NULL;
};

// One driver session of each kind, and one trace read on it.
struct DriverSession {
    explicit DriverSession(bool hislip) : DriverSession(resourceOf(hislip)) {}
    explicit DriverSession(std::string resource) : out(kTracePoints)
    {
        if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0) vi = VI_NULL;
    }
    ~DriverSession()
    {
        if (vi != VI_NULL) ZEMRO_close(vi);
    }
    bool fetch() { return zemro::bench::fetchWholeTrace(vi, out); }
    ViSession vi = VI_NULL;
    std::vector<double> out;
};

void Query(benchmark::State &state)
{
    const bool hislip = state.range(0) != 0;
    IoSession s(hislip);
    if (s.vi == VI_NULL) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!s.query()) {
            state.SkipWithError("query failed");
            break;
        }
    }
    state.SetLabel(hislip ? "hislip" : "socket");
}

void Trace(benchmark::State &state)
{
    const bool hislip = state.range(0) != 0;
    DriverSession s(hislip);
    if (s.vi == VI_NULL) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        if (!s.fetch()) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetLabel(hislip ? "hislip" : "socket");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTracePoints * 8));
}

// Times `socket` and `hislip` alternately, one operation each per iteration;
// the iteration's time is both together.
void paired(benchmark::State &state, const std::function<bool()> &socket, const std::function<bool()> &hislip, double unit,
            const char *suffix)
{
    const auto m = zemro::bench::timePaired(state, socket, hislip, "operation failed");
    if (!m) return;
    state.counters[std::string("socket_") + suffix] = m->first * unit;
    state.counters[std::string("hislip_") + suffix] = m->second * unit;
    state.counters["ratio"] = m->ratio();
}

void PairedQuery(benchmark::State &state)
{
    IoSession s(false), h(true);
    if (s.vi == VI_NULL || h.vi == VI_NULL) {
        state.SkipWithError("open failed");
        return;
    }
    paired(
        state, [&] { return s.query(); }, [&] { return h.query(); }, 1e6, "us");
}

void PairedTrace(benchmark::State &state)
{
    DriverSession s(false), h(true);
    if (s.vi == VI_NULL || h.vi == VI_NULL) {
        state.SkipWithError("init failed");
        return;
    }
    paired(
        state, [&] { return s.fetch(); }, [&] { return h.fetch(); }, 1e3, "ms");
}

// PairedTrace on the instrument's own held trace.
void PairedHeldTrace(benchmark::State &state)
{
    zemro::sim::Emulator &e = heldTraceEmulator();
    DriverSession s(e.socketResource()), h(e.resource());
    ViInt32 actual = 0;
    if (s.vi == VI_NULL || h.vi == VI_NULL ||
        ZEMRO_SetAttributeViInt32(s.vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, static_cast<ViInt32>(kTracePoints)) < 0 ||
        ZEMRO_ReadYTrace(s.vi, "TRACE1", 30000, static_cast<ViInt32>(kTracePoints), &actual, s.out.data()) < 0 ||
        ZEMRO_WriteInstrData(s.vi, const_cast<ViChar *>(":INIT:CONT OFF;:TRAC:MODE VIEW\n")) < 0) {
        state.SkipWithError("setting up the held trace failed");
        return;
    }
    paired(
        state, [&] { return s.fetch(); }, [&] { return h.fetch(); }, 1e3, "ms");
}

}  // namespace

BENCHMARK(Query)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Trace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PairedQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(PairedTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PairedHeldTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
