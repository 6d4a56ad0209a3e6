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

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "system_visa_direct.h"
#include "timing.h"

namespace {

constexpr std::size_t kTracePoints = 1000001;

zemro::sim::Emulator &emulator()
{
    static zemro::sim::Emulator *sim = [] {
        auto *e = new zemro::sim::Emulator(zemro::sim::EmulatorOptions{});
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
    bool fetch()
    {
        ViInt32 actual = 0;
        return ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(kTracePoints), &actual, out.data()) >= 0 &&
               static_cast<std::size_t>(actual) == kTracePoints;
    }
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
    using Clock = std::chrono::steady_clock;
    Backend b;
    Direct d;
    if (b.vi == VI_NULL || d.d == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<double> tb, td;
    bool flip = false;
    for (auto _ : state) {
        double took[2];
        for (int k = 0; k < 2; ++k) {
            const bool viaBackend = (k == 0) == flip;
            const auto t0 = Clock::now();
            if (!(viaBackend ? b.fetch() : d.fetch())) {
                state.SkipWithError("fetch failed");
                return;
            }
            took[viaBackend] = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        td.push_back(took[0]);
        tb.push_back(took[1]);
        flip = !flip;
    }
    const double mb = zemro::measure::median(tb), md = zemro::measure::median(td);
    state.counters["backend_ms"] = mb * 1e3;
    state.counters["direct_ms"] = md * 1e3;
    state.counters["ratio"] = md > 0 ? mb / md : 0;
}

}  // namespace

BENCHMARK(Trace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PairedTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
