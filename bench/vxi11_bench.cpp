// SPDX-License-Identifier: MIT
// The same emulated analyzer over VXI-11, over its raw socket, and over
// VXI-11 from PyVISA's pure-Python backend, in one run: (a) a small query's
// round trip, (b) a 1 000 001-point trace fetched by the driver (PyVISA:
// query_binary_values).
//
//   build/bench/bench_vxi11_bench --benchmark_min_time=1
//
// PairedTrace/points:N is the figure to quote: in each round the driver
// fetches an N-point trace over VXI-11 and over the raw socket, and the
// minimal VXI-11 client of vxi11_min_client.h makes the same calls (two
// device_writes, one device_read), the order turned every round, all three
// sessions open throughout, on one emulator.  It reports the median of each
// side, their 90th percentile (the spread), and the ratios of the medians
// (vxi11 / socket, vxi11 / minimal).  On a shared machine pin it and repeat:
//
//   taskset -c 2,3 build-rel/bench/bench_vxi11_bench --benchmark_filter=Paired
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The emulator serves VXI-11 on its own loopback address with its own
// portmapper (port 111: root or CAP_NET_BIND_SERVICE).  The PyVISA lines
// run /usr/bin/python3 once per iteration and report the time it measured
// (connection and start-up excluded); they are skipped without PyVISA.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "bench_support.h"
#include "emulator.h"
#include "platform/visa/visa.h"
#include "timing.h"
#include "vxi11_min_client.h"

namespace {

constexpr std::size_t kTracePoints = 1000001;

zemro::sim::Emulator &emulator()
{
    static zemro::sim::Emulator *e = [] {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Vxi11;
        o.bindAddress = "127.77.0.1";
        auto *sim = new zemro::sim::Emulator(o);
        if (!sim->start()) {
            std::fprintf(stderr, "the emulator cannot serve VXI-11 on %s (port 111)\n", o.bindAddress.c_str());
            std::exit(1);
        }
        sim->setRecording(false);
        zemro::bench::serveFixedTrace(*sim, kTracePoints);
        return sim;
    }();
    return *e;
}

std::string resourceOf(bool vxi11) { return vxi11 ? emulator().resource() : emulator().socketResource(); }

void serveTraceOf(std::size_t points);

void Query(benchmark::State &state)
{
    ViSession rm = VI_NULL, vi = VI_NULL;
    viOpenDefaultRM(&rm);
    if (viOpen(rm, resourceOf(state.range(0) != 0).c_str(), VI_NULL, VI_NULL, &vi) < VI_SUCCESS) {
        state.SkipWithError("open failed");
        viClose(rm);
        return;
    }
    viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    for (auto _ : state) {
        double start = 0;
        if (viQueryf(vi, ":SENS:FREQ:STAR?\n", "%lf", &start) < VI_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
    }
    viClose(rm);
}

void Trace(benchmark::State &state)
{
    std::string resource = resourceOf(state.range(0) != 0);
    ViSession vi = VI_NULL;
    if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<ViChar *>(""), &vi) < 0) {
        state.SkipWithError("init failed");
        return;
    }
    serveTraceOf(kTracePoints);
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
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTracePoints * 8));
}

// The ":TRAC?" reply: an N-point block of doubles and its line feed.
void serveTraceOf(std::size_t points) { zemro::bench::serveFixedTrace(emulator(), points); }

struct DriverSession {
    explicit DriverSession(bool vxi11, std::size_t points) : out(points)
    {
        std::string resource = resourceOf(vxi11);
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

using zemro::measure::quantile;

void PairedTrace(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const auto points = static_cast<std::size_t>(state.range(0));
    serveTraceOf(points);
    DriverSession vxi11(true, points), socket(false, points);
    VxMin minimal{};
    std::vector<double> minimalOut(points);
    const std::string address = emulator().options().bindAddress;
    if (vxi11.vi == VI_NULL || socket.vi == VI_NULL || vxOpen(&minimal, address.c_str()) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    const std::function<bool()> sides[3] = {
        [&] { return vxi11.fetch(); }, [&] { return socket.fetch(); },
        [&] { return vxFetchTrace(&minimal, "TRACE1", minimalOut.data(), points) == static_cast<long>(points); }};
    std::vector<double> took[3];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int side = (k + round) % 3;
            const auto t0 = Clock::now();
            if (!sides[side]()) {
                state.SkipWithError("fetch failed");
                close(minimal.fd);
                return;
            }
            took[side].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        ++round;
    }
    close(minimal.fd);
    const double mv = quantile(took[0], 0.5), ms = quantile(took[1], 0.5), mm = quantile(took[2], 0.5);
    state.counters["vxi11_ms"] = mv;
    state.counters["socket_ms"] = ms;
    state.counters["minimal_ms"] = mm;
    state.counters["vxi11_p90"] = quantile(took[0], 0.9);
    state.counters["socket_p90"] = quantile(took[1], 0.9);
    state.counters["minimal_p90"] = quantile(took[2], 0.9);
    state.counters["vs_socket"] = ms > 0 ? mv / ms : 0;
    state.counters["vs_minimal"] = mm > 0 ? mv / mm : 0;
}

void PyVisa(benchmark::State &state, const char *mode, int count)
{
    const std::string script = ZEMRO_BENCH_DIR "/vxi11_pyvisa.py";
    const std::string command = "/usr/bin/python3 " + script + " " + emulator().resource() + " " + mode + " " +
                                std::to_string(count) + " 2>/dev/null";
    for (auto _ : state) {
        FILE *p = ::popen(command.c_str(), "r");
        double seconds = -1;
        if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
        if (p != nullptr) ::pclose(p);
        if (seconds < 0) {
            state.SkipWithError("PyVISA with its pure-Python backend is not available");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void PyVisaQuery(benchmark::State &state) { PyVisa(state, "query", 500); }
void PyVisaTrace(benchmark::State &state) { PyVisa(state, "trace", 2); }

}  // namespace

// Arg 0: the raw socket, 1: VXI-11.
BENCHMARK(Query)->ArgName("vxi11")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PyVisaQuery)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);
BENCHMARK(Trace)->ArgName("vxi11")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PairedTrace)->ArgName("points")->Arg(1001)->Arg(100001)->Arg(1000001)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PyVisaTrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();
