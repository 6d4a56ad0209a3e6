// SPDX-License-Identifier: MIT
// Sweeps and the six traces of the emulated analyzer.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "instrument_model.h"
#include "reply_form.h"
#include "spectrum.h"

namespace zemro::sim {

namespace {

// A running average over no count set averages this many sweeps, as
// analyzers do.
constexpr int kDefaultAverageCount = 10;
constexpr double kMaxFrequencyHz = 26.5e9;
// Free buffers kept for reuse: a sweep, a trace's next hold or average and a
// reply still being sent each hold one at a time.
constexpr std::size_t kKeptBuffers = 3;
// From this size on, the next sweep is computed while the last is read out
// (spectrum.h); below it a sweep costs less than starting a thread.
constexpr std::size_t kSweepAheadPoints = 100000;

std::string traceModeKey(int trace) { return trace == 1 ? "TRAC:MODE" : "TRAC" + std::to_string(trace) + ":MODE"; }

Detector detectorOf(const std::string &keyword)
{
    if (keyword == "NEG") return Detector::Negative;
    if (keyword == "SAMP") return Detector::Sample;
    if (keyword == "AVER" || keyword == "RMS" || keyword == "SCAL") return Detector::Average;
    return Detector::Peak;  // POS, APE, NORM, QPE
}

}  // namespace

struct TraceBuffers::Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Samples>> free;  // capacity kKeptBuffers: giving back never allocates
};

// What a buffer's last owner calls.  Copies of it exist only while the
// shared pointer is made; `sent` and `lent` are set by whoever sends from
// the buffer, possibly on several connections at once.
struct TraceBuffers::GiveBack {
    std::shared_ptr<Pool> pool;  // outlives the emulator's model when a reply is let go last
    std::atomic<bool> sent{false};
    std::atomic<bool> lent{false};

    explicit GiveBack(std::shared_ptr<Pool> p) : pool(std::move(p)) {}
    GiveBack(const GiveBack &other) : pool(other.pool), sent(other.sent.load()), lent(other.lent.load()) {}

    void operator()(Samples *v) const
    {
        std::unique_ptr<Samples> owned(v);
        if (lent.load() && !v->empty()) {
            // The kernel may still hold these pages in a socket's queue: the
            // mapping lets go of them (they live on until sent) and the next
            // write faults in zeroed ones.  Only pages wholly inside the
            // buffer were lent (the socket copies the partial ones).
            const Pages pages = wholePages(v->data(), v->size() * sizeof(double));
            if (pages.last > pages.first)
                ::madvise(const_cast<char *>(pages.first), static_cast<std::size_t>(pages.last - pages.first),
                          MADV_DONTNEED);
        }
        std::lock_guard lock(pool->mutex);
        if (pool->free.size() < kKeptBuffers) pool->free.push_back(std::move(owned));
    }
};

TraceBuffers::TraceBuffers() : pool_(std::make_shared<Pool>()) { pool_->free.reserve(kKeptBuffers); }

std::shared_ptr<Samples> TraceBuffers::take(std::size_t size)
{
    std::unique_ptr<Samples> buffer;
    {
        std::lock_guard lock(pool_->mutex);
        if (!pool_->free.empty()) {
            buffer = std::move(pool_->free.back());
            pool_->free.pop_back();
        }
    }
    if (!buffer) buffer = std::make_unique<Samples>();
    buffer->resize(size);
    return std::shared_ptr<Samples>(buffer.release(), GiveBack(pool_));
}

TraceBuffers::Pages TraceBuffers::wholePages(const void *data, std::size_t n)
{
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = std::max(first, (begin + n) / page * page);
    return {reinterpret_cast<const char *>(first), reinterpret_cast<const char *>(last)};
}

bool TraceBuffers::lend(const TraceValues &values)
{
    GiveBack *giveBack = values ? std::get_deleter<GiveBack>(values) : nullptr;
    if (giveBack == nullptr || !giveBack->sent.exchange(true)) return false;
    giveBack->lent.store(true);
    return true;
}

const Samples &StoredTrace::values() const
{
    static const Samples none;
    return data ? *data : none;
}

int traceModeCode(const std::string &mode)
{
    if (mode == "WRIT") return 1;
    if (mode == "AVER") return 2;
    if (mode == "MAXH") return 3;
    if (mode == "MINH") return 4;
    if (mode == "VIEW") return 5;
    return 6;  // BLAN
}

std::string InstrumentModel::traceMode(int trace) const { return valueOf(traceModeKey(trace)); }

double InstrumentModel::sweepTimeSeconds() const { return numberOf("SENS:SWE:TIME"); }

std::chrono::steady_clock::duration InstrumentModel::sweepDuration() const
{
    const auto nominal = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, sweepTimeSeconds())));
    return std::min<std::chrono::steady_clock::duration>(nominal, maxSweepDuration);
}

void InstrumentModel::startSweep()
{
    settleSweeps();  // a sweep that has ended keeps its data; one still running starts over
    sweepPending_ = true;
    paused_ = false;
    operationsEnd = std::chrono::steady_clock::now() + sweepDuration();
}

void InstrumentModel::abortSweep()
{
    // The unfinished sweep is dropped; the traces keep what they had.
    sweepPending_ = false;
    paused_ = false;
    operationsEnd = std::chrono::steady_clock::now();
}

void InstrumentModel::pauseSweep()
{
    if (paused_) return;
    finishSweep();  // a sweep that ended before the pause keeps its data
    paused_ = true;
    if (sweepPending_) {
        pausedLeft_ = operationsEnd - std::chrono::steady_clock::now();
        operationsEnd = std::chrono::steady_clock::time_point::max();
    }
}

void InstrumentModel::resumeSweep()
{
    if (!paused_) return;
    paused_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (sweepPending_) operationsEnd = now + pausedLeft_;
    lastSweepEnd_ = now;  // continuous sweeping picks up a sweep time from now
}

void InstrumentModel::restartSweep()
{
    abortSweep();
    for (int t = 1; t <= kTraceCount; ++t) restartTrace(t);
    startSweep();
}

void InstrumentModel::finishSweep()
{
    if (sweepPending_ && std::chrono::steady_clock::now() >= operationsEnd) {
        sweepPending_ = false;
        runSweep();
        lastSweepEnd_ = operationsEnd;
    }
}

void InstrumentModel::settleSweeps()
{
    finishSweep();
    const auto now = std::chrono::steady_clock::now();
    // Continuous sweeping: whenever a sweep time has passed, the traces have
    // moved on by one sweep (not by every sweep that would have run; a hold
    // or average is slower than on hardware, but never costs more than one
    // sweep per look).
    if (!sweepPending_ && !paused_ && sweepCount_ > 0 && valueOf("INIT:CONT") == "1" &&
        now - lastSweepEnd_ >= sweepDuration()) {
        runSweep();
        lastSweepEnd_ = now;
    }
}

std::array<StoredTrace, InstrumentModel::kTraceCount> &InstrumentModel::currentTraces()
{
    settleSweeps();
    if (sweepCount_ == 0) {
        runSweep();
        lastSweepEnd_ = std::chrono::steady_clock::now();
    }
    return traces_;
}

void InstrumentModel::runSweep()
{
    SweepSettings s;
    s.startHz = numberOf("SENS:FREQ:STAR");
    s.stopHz = numberOf("SENS:FREQ:STOP");
    s.points = static_cast<std::size_t>(std::max(1.0, numberOf("SENS:SWE:POIN")));
    s.rbwHz = numberOf("SENS:BAND:RES");
    s.attenuationDb = numberOf("SENS:POW:RF:ATT");
    s.levelOffsetDb = numberOf("DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS");
    s.detector = detectorOf(valueOf("SENS:DET:FUNC"));
    const std::uint64_t index = sweepCount_++;

    // What the sweep does to each trace, decided before it runs: a trace the
    // sweep replaces lets go of its old data (and the reply built from it)
    // first, so that a buffer nobody else holds any more takes this sweep.
    enum class Fold { None,
                      Replace,
                      Average,
                      MaxHold,
                      MinHold };
    std::array<Fold, kTraceCount> folds{};
    bool seen = valueOf("CALC:MARK:TRCK:STAT") == "1";  // tracking looks at every sweep
    for (int t = 1; t <= kTraceCount; ++t) {
        StoredTrace &trace = traces_[static_cast<std::size_t>(t - 1)];
        const std::string mode = traceMode(t);
        Fold &fold = folds[static_cast<std::size_t>(t - 1)];
        if (mode == "VIEW" || mode == "BLAN") continue;
        seen = true;
        // A hold or average restarts when the frequency axis changed under it.
        if (trace.sweeps == 0 || mode == "WRIT" || trace.values().size() != s.points || trace.startHz != s.startHz ||
            trace.stopHz != s.stopHz) {
            fold = Fold::Replace;
            trace.data.reset();
            trace.reply.reset();
        } else {
            fold = mode == "AVER" ? Fold::Average : mode == "MAXH" ? Fold::MaxHold
                                                                   : Fold::MinHold;
        }
    }
    if (!seen) return;
    SweepJob job{s, tones, seed, index};
    std::shared_ptr<Samples> fresh = sweepAhead_ ? sweepAhead_->take(job) : nullptr;
    if (!fresh) {
        fresh = traceBuffers.take(s.points);
        computeSpectrum(s, tones, seed, index, *fresh);
    }
    if (s.points >= kSweepAheadPoints) {
        if (!sweepAhead_) sweepAhead_ = {new SweepAhead, [](SweepAhead *ahead) { delete ahead; }};
        job.sweepIndex = index + 1;
        sweepAhead_->start(std::move(job), traceBuffers);
    }
    const TraceValues sweepData = std::move(fresh);
    const Samples &sweep = *sweepData;

    int averageCount = static_cast<int>(numberOf("SENS:AVER:COUN"));
    if (averageCount <= 0) averageCount = kDefaultAverageCount;
    for (std::size_t t = 0; t < traces_.size(); ++t) {
        StoredTrace &trace = traces_[t];
        const Fold fold = folds[t];
        if (fold == Fold::None) continue;
        if (fold == Fold::Replace) {
            trace.data = sweepData;
            trace.sweeps = 1;
        } else {
            // The trace's buffer may be shared or still on its way out in a
            // reply: the fold writes a new one.
            const Samples &old = trace.values();
            std::shared_ptr<Samples> next = traceBuffers.take(sweep.size());
            Samples &out = *next;
            if (fold == Fold::Average) {
                // Video averaging, on the log scale as the display shows it:
                // the mean of the sweeps so far, then a running mean over the count.
                trace.sweeps = std::min(trace.sweeps + 1, averageCount);
                const double weight = 1.0 / trace.sweeps;
                for (std::size_t i = 0; i < sweep.size(); ++i) out[i] = old[i] + (sweep[i] - old[i]) * weight;
            } else if (fold == Fold::MaxHold) {
                ++trace.sweeps;
                for (std::size_t i = 0; i < sweep.size(); ++i) out[i] = std::max(old[i], sweep[i]);
            } else {
                ++trace.sweeps;
                for (std::size_t i = 0; i < sweep.size(); ++i) out[i] = std::min(old[i], sweep[i]);
            }
            trace.data = std::move(next);
        }
        trace.startHz = s.startHz;
        trace.stopHz = s.stopHz;
        trace.version = ++traceVersions_;
    }

    // Signal tracking: the span moves so that the strongest signal of the
    // sweep is at the center for the next one.
    if (valueOf("CALC:MARK:TRCK:STAT") == "1" && sweep.size() > 1 && s.stopHz > s.startHz) {
        const auto peak = static_cast<double>(std::max_element(sweep.begin(), sweep.end()) - sweep.begin());
        const double span = s.stopHz - s.startHz;
        const double center = std::clamp(s.startHz + span * peak / static_cast<double>(sweep.size() - 1), span / 2,
                                         kMaxFrequencyHz - span / 2);
        store("SENS:FREQ:CENT", formatNumber(center));
        store("SENS:FREQ:STAR", formatNumber(center - span / 2));
        store("SENS:FREQ:STOP", formatNumber(center + span / 2));
    }
}

}  // namespace zemro::sim
