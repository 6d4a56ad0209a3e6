// HiSLIP against the raw socket on the same emulator in one run: a small
// query round trip (viQueryf) and a 1 000 001-point trace read by the driver
// (ZEMRO_FetchYTrace).  Argument 0 is the socket, 1 HiSLIP.
//
//   build/bench/bench_hislip_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
//       --benchmark_report_aggregates_only=true
//
// Interleaved repetitions keep the order of the runs (and the load of the
// machine at the time) from favouring either side.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "visa.h"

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
        std::vector<double> v(kTracePoints);
        for (std::size_t i = 0; i < kTracePoints; ++i) v[i] = -90.0 + static_cast<double>(i % 97) * 0.01;
        std::string data(reinterpret_cast<const char *>(v.data()), v.size() * 8);
        std::string length = std::to_string(data.size());
        e->overrideReply(zemro::sim::Emulator::normaliseHeader(":TRAC?"),
                         "#" + std::to_string(length.size()) + length + data + "\n", -1);
        return e;
    }();
    return *sim;
}

std::string resourceOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? emulator().socketResource() : emulator().resource();
}

void Query(benchmark::State &state)
{
    ViSession rm = VI_NULL, vi = VI_NULL;
    viOpenDefaultRM(&rm);
    if (viOpen(rm, resourceOf(state).c_str(), VI_NULL, 2000, &vi) < 0) {
        state.SkipWithError("open failed");
        viClose(rm);
        return;
    }
    for (auto _ : state) {
        double start = 0;
        if (viQueryf(vi, ":SENS:FREQ:STAR?\n", "%lf", &start) < 0) {
            state.SkipWithError("query failed");
            break;
        }
    }
    viClose(rm);
    state.SetLabel(state.range(0) == 0 ? "socket" : "hislip");
}

void Trace(benchmark::State &state)
{
    std::string resource = resourceOf(state);
    ViSession vi = 0;
    if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<double> out(kTracePoints);
    for (auto _ : state) {
        ViInt32 actual = 0;
        if (ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(kTracePoints), &actual, out.data()) < 0 ||
            static_cast<std::size_t>(actual) != kTracePoints) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    ZEMRO_close(vi);
    state.SetLabel(state.range(0) == 0 ? "socket" : "hislip");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTracePoints * 8));
}

}  // namespace

BENCHMARK(Query)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Trace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
