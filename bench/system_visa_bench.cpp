// SPDX-License-Identifier: MIT
// The system VISA backend's cost: a 1 000 001-point ZEMRO_FetchYTrace with
// Backend=system, through the stand-in library of tests/visa/fake_visa,
// next to a plain C program that calls the same library directly
// (system_visa_direct.c: viPrintf, then viRead of the block into its array).
// Both read the same fixed 8 MB block from one emulator on loopback.
// PairedTrace alternates the two operation by operation (the order flipped
// every time) and reports each side's median and `ratio` = backend / direct
// per repetition; a shared machine's load spoils that far less than two
// runs one after the other.  Goal: a median ratio of at most 1.05.  Run it
// with --benchmark_repetitions=10 and quote the median `ratio`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "bench_support.h"
#include "emulator.h"
#include "system_visa_direct.h"

namespace {

constexpr std::size_t kTracePoints = 1000001;

zemro::sim::Emulator &emulator()
{
    static zemro::sim::Emulator *sim = [] {
        auto *e = new zemro::sim::Emulator(zemro::sim::EmulatorOptions{});
        e->start();
        e->setRecording(false);  // the log would grow without bound
        zemro::bench::serveFixedTrace(*e, kTracePoints);
        return e;
    }();
    return *sim;
}

struct Backend {
    Backend() : out(kTracePoints)
    {
        ::setenv("ZEMRO_VISA_LIBRARY", ZEMRO_FAKE_VISA, 1);
        std::string resource = emulator().socketResource();
        if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>("Backend=system"), &vi) < 0)
            vi = VI_NULL;
        ViInt32 which = 0;
        if (vi != VI_NULL && (ZEMRO_IoBackend(vi, &which, 0, nullptr) < 0 || which != 2)) vi = VI_NULL;
    }
    ~Backend()
    {
        if (vi != VI_NULL) ZEMRO_close(vi);
    }
    bool fetch() { return zemro::bench::fetchWholeTrace(vi, out); }
    ViSession vi = VI_NULL;
    std::vector<double> out;
};

struct Direct {
    Direct() : out(kTracePoints), d(direct_visa_open(ZEMRO_FAKE_VISA, emulator().socketResource().c_str())) {}
    ~Direct() { direct_visa_close(d); }
    bool fetch() { return direct_visa_fetch(d, out.data(), out.size()) == static_cast<long>(kTracePoints); }
    std::vector<double> out;
    direct_visa *d;
};

void Trace(benchmark::State &state)
{
    const bool backend = state.range(0) != 0;
    Backend b;
    Direct d;
    if (b.vi == VI_NULL || d.d == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!(backend ? b.fetch() : d.fetch())) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetLabel(backend ? "driver through the backend" : "C program, library direct");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTracePoints * 8));
}

void PairedTrace(benchmark::State &state)
{
    Backend b;
    Direct d;
    if (b.vi == VI_NULL || d.d == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    // The direct program first: `ratio` is the backend over it.
    const auto m = zemro::bench::timePaired(
        state, [&] { return d.fetch(); }, [&] { return b.fetch(); }, "fetch failed");
    if (!m) return;
    state.counters["backend_ms"] = m->second * 1e3;
    state.counters["direct_ms"] = m->first * 1e3;
    state.counters["ratio"] = m->ratio();
}

}  // namespace

BENCHMARK(Trace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PairedTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
