// SPDX-License-Identifier: MIT
// Encrypted HiSLIP (TLS, AES-GCM) against plain HiSLIP on one emulator: a
// 1 000 001-point trace read by the driver (ZEMRO_FetchYTrace) and a small
// query round trip.  The certificates are made at start with OpenSSL, in a
// temporary folder that goes at exit.
//
//   build-rel/bench/bench_hislip_tls_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// As in bench_hislip_bench, the two sides alternate operation by operation
// (the order flipped every time, both sessions open throughout) and each
// repetition reports the median of each side and their ratio (`ratio` =
// encrypted / plain); the median of those ratios is the figure to quote.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"
#include "test_certificates.h"
#include "timing.h"

namespace {

constexpr std::size_t kTracePoints = 1000001;

struct Bed {
    zemro::test::TestCertificates pki;
    std::unique_ptr<zemro::sim::Emulator> emulator;
    Bed()
    {
        const auto server = pki.issue("server");
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        o.hislipTls.certFile = server.cert;
        o.hislipTls.keyFile = server.key;
        emulator = std::make_unique<zemro::sim::Emulator>(o);
        emulator->start();
        emulator->setRecording(false);  // the log would grow without bound
        std::vector<double> v(kTracePoints);
        for (std::size_t i = 0; i < kTracePoints; ++i) v[i] = -90.0 + static_cast<double>(i % 97) * 0.01;
        std::string data(reinterpret_cast<const char *>(v.data()), v.size() * 8);
        std::string length = std::to_string(data.size());
        emulator->overrideReply(zemro::sim::Emulator::normaliseHeader(":TRAC?"),
                                "#" + std::to_string(length.size()) + length + data + "\n", -1);
    }
};

Bed &bed()
{
    static Bed b;
    return b;
}

struct DriverSession {
    explicit DriverSession(bool encrypted) : out(kTracePoints)
    {
        std::string options = encrypted ? "DriverSetup=Encrypt=1,TlsCaFile=" + bed().pki.caFile() : "DriverSetup=Encrypt=0";
        std::string resource = bed().emulator->resource();
        if (ZEMRO_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, options.data(), &vi) < 0) vi = VI_NULL;
    }
    ~DriverSession()
    {
        if (vi != VI_NULL) ZEMRO_close(vi);
    }
    bool fetch()
    {
        ViInt32 actual = 0;
        return ZEMRO_FetchYTrace(vi, "TRACE1", static_cast<ViInt32>(kTracePoints), &actual, out.data()) >= 0 &&
               static_cast<std::size_t>(actual) == kTracePoints;
    }
    bool query()
    {
        ViChar reply[256] = "";
        ViInt32 n = 0;
        return ZEMRO_WriteInstrData(vi, const_cast<ViChar *>("*OPC?\n")) >= 0 &&
               ZEMRO_ReadInstrData(vi, sizeof reply, reply, &n) >= 0 && n > 0;
    }
    ViSession vi = VI_NULL;
    std::vector<double> out;
};

using zemro::measure::median;

void paired(benchmark::State &state, const std::function<bool()> &plain, const std::function<bool()> &secure, double unit,
            const char *suffix)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> tp, ts;
    bool flip = false;
    for (auto _ : state) {
        double took[2];
        for (int k = 0; k < 2; ++k) {
            const bool s = (k == 0) == flip;
            const auto t0 = Clock::now();
            if (!(s ? secure() : plain())) {
                state.SkipWithError("operation failed");
                return;
            }
            took[s] = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        tp.push_back(took[0]);
        ts.push_back(took[1]);
        flip = !flip;
    }
    const double mp = median(tp), ms = median(ts);
    state.counters[std::string("plain_") + suffix] = mp * unit;
    state.counters[std::string("tls_") + suffix] = ms * unit;
    state.counters["ratio"] = mp > 0 ? ms / mp : 0;
}

void PairedTrace(benchmark::State &state)
{
    DriverSession p(false), s(true);
    if (p.vi == VI_NULL || s.vi == VI_NULL) {
        state.SkipWithError("init failed");
        return;
    }
    paired(
        state, [&] { return p.fetch(); }, [&] { return s.fetch(); }, 1e3, "ms");
}

void PairedQuery(benchmark::State &state)
{
    DriverSession p(false), s(true);
    if (p.vi == VI_NULL || s.vi == VI_NULL) {
        state.SkipWithError("init failed");
        return;
    }
    paired(
        state, [&] { return p.query(); }, [&] { return s.query(); }, 1e6, "us");
}

}  // namespace

BENCHMARK(PairedTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PairedQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);

BENCHMARK_MAIN();
