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

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "bench_support.h"
#include "emulator.h"
#include "test_certificates.h"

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
        zemro::bench::serveFixedTrace(*emulator, kTracePoints);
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
    bool fetch() { return zemro::bench::fetchWholeTrace(vi, out); }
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

void paired(benchmark::State &state, const std::function<bool()> &plain, const std::function<bool()> &secure, double unit,
            const char *suffix)
{
    const auto m = zemro::bench::timePaired(state, plain, secure, "operation failed");
    if (!m) return;
    state.counters[std::string("plain_") + suffix] = m->first * unit;
    state.counters[std::string("tls_") + suffix] = m->second * unit;
    state.counters["ratio"] = m->ratio();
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
