// SPDX-License-Identifier: MIT
// The I/O layer against a raw-socket C client, side by side, with the same
// emulated analyzer: (a) a small numeric query, (b) an 8 MB block reply read
// in one viRead and the driver's way (single bytes up to '#', then the rest).
//
//   bench_io_bench --benchmark_min_time=2
//
// Compare each Visa* line with the Raw* line of the same work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator.h"
#include "raw_client.h"
#include "platform/visa/visa.h"

namespace {

// Compares the VISA layer with a plain socket client on the same two jobs, a numeric query and an
// 8 MiB block read. One lazily built Bench holds the emulator, a VISA session and a raw
// connection, and all the benchmarks share it. The session normally has its termination character
// enabled; a VISA block read switches it off for the binary data and must switch it on again,
// because the next benchmark inherits the setting.
constexpr std::size_t kBlockData = 8 * 1024 * 1024;
const char *const kQuery = ":SENS:FREQ:STAR?\n";
const char *const kBlockQuery = ":TRAC? TRACE1\n";

struct Bench {
    Bench()
    {
        emulator.start();
        std::string len = std::to_string(kBlockData);
        // 8388608 has seven digits, so the block is "#78388608", the data and a line feed, 8388618
        // bytes in all.
        block = "#" + std::to_string(len.size()) + len + std::string(kBlockData, '\x5a') + "\n";
        emulator.overrideReply(":TRAC? TRACE1", block);
        viOpenDefaultRM(&rm);
        viOpen(rm, emulator.resource().c_str(), VI_NULL, VI_NULL, &vi);
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
        viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000);
        // With flush on access each viPrintf sends its command before it returns, which the viRead
        // calls that follow rely on.
        viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
        viSetAttribute(vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
        viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        raw = rawConnect(emulator.port());
        buffer.resize(block.size());
    }
    // Closing the resource manager session also closes vi, which was opened through it. This body
    // runs before the members are destroyed, so both clients disconnect while the emulator still
    // exists.
    ~Bench()
    {
        viClose(rm);
        if (raw >= 0) ::close(raw);
    }
    zemro::sim::Emulator emulator;
    std::string block;
    ViSession rm = VI_NULL, vi = VI_NULL;
    int raw = -1;
    std::vector<unsigned char> buffer;
};

Bench &bench()
{
    static Bench b;
    return b;
}

void VisaQueryLf(benchmark::State &state)
{
    Bench &b = bench();
    double v = 0;
    for (auto _ : state) {
        if (viQueryf(b.vi, kQuery, "%lf", &v) != VI_SUCCESS) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(v);
    }
}

void RawQueryLf(benchmark::State &state)
{
    Bench &b = bench();
    double v = 0;
    for (auto _ : state) {
        if (rawQueryNumber(b.raw, kQuery, &v) != 0) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(v);
    }
}

void VisaBlockOneRead(benchmark::State &state)
{
    Bench &b = bench();
    // The block ends in a line feed, so with the termination character on, the read could finish
    // with that status instead of the VI_SUCCESS_MAX_CNT expected below.
    viSetAttribute(b.vi, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    for (auto _ : state) {
        ViUInt32 got = 0;
        viPrintf(b.vi, kBlockQuery);
        ViStatus st = viRead(b.vi, b.buffer.data(), static_cast<ViUInt32>(b.block.size()), &got);
        if (st != VI_SUCCESS_MAX_CNT || got != b.block.size()) state.SkipWithError("read failed");
    }
    viSetAttribute(b.vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.block.size()));
}

void VisaBlockDriverStyle(benchmark::State &state)
{
    Bench &b = bench();
    for (auto _ : state) {
        viPrintf(b.vi, kBlockQuery);
        viSetAttribute(b.vi, VI_ATTR_TERMCHAR_EN, VI_FALSE);
        ViByte c = 0;
        ViUInt32 got = 0;
        // Goes byte by byte because the length of the data is unknown until the header has been
        // read.
        do {
            if (viRead(b.vi, &c, 1, &got) < VI_SUCCESS) break;
        } while (c != '#');
        viRead(b.vi, &c, 1, &got);
        // Zero-filled, so up to nine digits stay null-terminated for strtoul; here c is '7' and
        // the digits give 8388608.
        char len[10] = "";
        viRead(b.vi, reinterpret_cast<ViByte *>(len), static_cast<ViUInt32>(c - '0'), &got);
        std::size_t n = std::strtoul(len, nullptr, 10);
        ViStatus st = viRead(b.vi, b.buffer.data(), static_cast<ViUInt32>(n), &got);
        // Counted separately, so that got keeps the size of the data read for the check.
        ViUInt32 last = 0;
        viRead(b.vi, &c, 1, &last);
        // Restored before the check, so that leaving on a failure still hands the next benchmark a
        // session with it on.
        viSetAttribute(b.vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        if (st != VI_SUCCESS_MAX_CNT || got != n) {
            state.SkipWithError(("read failed: " + std::to_string(st) + " " + std::to_string(got) + " of " + std::to_string(n) + " len=" + len).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.block.size()));
}

// Relies on the block size being known beforehand, so header, data and line feed arrive in one
// read without parsing.
void RawBlock(benchmark::State &state)
{
    Bench &b = bench();
    for (auto _ : state) {
        if (rawSend(b.raw, kBlockQuery) != 0 || rawReadExactly(b.raw, b.buffer.data(), b.block.size()) != 0)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.block.size()));
}

}  // namespace

// Interleaved so that drifts of the machine hit both sides alike.
BENCHMARK(RawQueryLf)->UseRealTime();
BENCHMARK(VisaQueryLf)->UseRealTime();
BENCHMARK(RawBlock)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VisaBlockOneRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VisaBlockDriverStyle)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
