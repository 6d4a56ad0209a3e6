// SPDX-License-Identifier: MIT
// The emulated analyzer's state: its settings, its error queue and status
// registers, its sweeps and six traces.  Settings are keyed by normalised
// header and held in reply form (scpi/command_table.h describes both), so
// that a query answers what a set stored; what a setting is before anything
// set it belongs to the command table, which the model asks through the
// lookup it was made with.
//
// The model is not locked internally: the emulator serialises every access.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "spectrum.h"
#include "tone.h"

namespace zemro::sim {

class SweepAhead;       // spectrum.h
struct LimitLineFiles;  // limit_line_files.h

// The amplitudes of one sweep or trace.  A buffer is written only by whoever
// took it from TraceBuffers and is read-only once published here, so that
// traces in write mode, trace copies and replies still being sent share it
// without a copy and without a lock.
using TraceValues = std::shared_ptr<const Samples>;

// A large reply sent as it stands, line feed included: `text`, then the
// bytes of `values` when set (binary64 in the host's little-endian order,
// the block's own), then `end`.  A trace in the instrument's own unit and
// format thus goes out from the trace's memory, never copied into a reply.
struct BulkReply {
    std::string text;
    TraceValues values;
    std::string end;
};

// Where trace buffers go back when the last trace or reply lets go of them,
// and where sweeps take theirs: a million-point sweep then writes warm
// memory instead of a fresh zero-filled allocation.  A reply may let go on a
// connection's thread, so the pool has its own lock.
class TraceBuffers {
public:
    TraceBuffers();
    // A buffer of `size` values, the caller's alone until published; the
    // values are left from its last use.
    std::shared_ptr<Samples> take(std::size_t size);

    // For a socket about to send `values`: true when the buffer may go out
    // by reference (its whole memory pages passed to the kernel, not
    // copied), and it is then lent: when it comes back, those pages are
    // given up and its next use writes fresh ones, so no later sweep can
    // overwrite bytes still on their way to a client.  Fresh pages cost more
    // than a copy (page faults: 1.5 to 5 ms for 8 MB in a virtual machine),
    // so only a buffer that went out before, and is likely to go out again
    // (a trace that no sweep replaces), is lent; a sweep's first reply and
    // values that are no pool's buffer go by copy.
    static bool lend(const TraceValues &values);
    // The memory pages wholly inside [data, data + n), [first, last): what a
    // socket sends by reference, and so what a lent buffer gives up.
    struct Pages {
        const char *first, *last;
    };
    static Pages wholePages(const void *data, std::size_t n);

private:
    struct Pool;
    struct GiveBack;
    std::shared_ptr<Pool> pool_;
};

// One of the analyzer's six traces: amplitudes in dBm over the frequencies
// of the sweep that wrote them.
struct StoredTrace {
    TraceValues data;  // null until a sweep or a trace operation wrote it
    double startHz = 0;
    double stopHz = 0;
    int sweeps = 0;             // sweeps folded into an average or a hold since it restarted
    std::uint64_t version = 0;  // changes with every new content
    // The last reply built from it, kept while the trace and format stay.
    std::shared_ptr<const BulkReply> reply;
    std::uint64_t replyVersion = 0;
    std::string replyFormat;

    const Samples &values() const;  // empty while data is null
};

// Trace modes and their numeric codes as this instrument reports them.
int traceModeCode(const std::string &mode);

// What the model takes from the emulator's options.
struct ModelOptions {
    std::string identification;
    std::vector<Tone> tones;
    std::uint64_t seed = 1;
    std::chrono::milliseconds maxSweepDuration{0};
};

// The default of a setting by its normalised key ("" when there is none).
using DefaultValue = std::string (*)(const std::string &key);

class InstrumentModel {
public:
    static constexpr std::size_t kErrorQueueCapacity = 20;

    InstrumentModel(const ModelOptions &options, DefaultValue defaultValue);

    // ---- error queue and status ---------------------------------------------
    void pushError(int code, const std::string &message = {});
    std::string popError();  // reply form, `0,"No error"` when empty
    std::size_t errorCount() const { return errors_.size(); }
    std::string allErrors();
    void clearStatus();
    int eventStatus();  // *ESR?: reads and clears
    // Bit 6 (RQS/MSS) is set while the status byte and its enable register
    // share a bit; an *OPC whose operations have ended counts as set.
    int statusByte() const;
    // When the status byte changes next by itself (an armed *OPC whose
    // sweep ends); time_point::max() when only a command can change it.
    std::chrono::steady_clock::time_point nextStatusChange() const;
    int eventStatusEnable = 0;
    int serviceRequestEnable = 0;
    void armOperationComplete();
    // The user-request bit of the event status register (bit 6), as a key
    // pressed on the front panel sets it.
    void userRequest() { eventStatus_ |= 0x40; }

    // ---- settings ---------------------------------------------------------------
    std::string stored(const std::string &key) const;  // "" when never set
    bool isStored(const std::string &key) const { return settings_.count(key) != 0; }
    void store(const std::string &key, std::string value) { settings_[key] = std::move(value); }
    // The stored value, else the default of the key's setting, else "".
    std::string valueOf(const std::string &key) const;
    double numberOf(const std::string &key) const;
    void reset();

    // ---- pending operations -------------------------------------------------------
    // A sweep sets this to the time it ends; *WAI and *OPC? hold until then.
    std::chrono::steady_clock::time_point operationsEnd;
    bool operationsPending() const { return std::chrono::steady_clock::now() < operationsEnd; }

    // ---- sweeps and traces (traces.cpp) ----------------------------------------------
    static constexpr int kTraceCount = 6;
    static constexpr int kMarkerCount = 12;
    // INIT:IMM: a sweep that ends after the sweep time (no longer than
    // maxSweepDuration); its trace data is taken when it ends.
    void startSweep();
    void abortSweep();
    // INIT:PAUS holds the sweep where it is (and continuous sweeping with
    // it); INIT:RES goes on from there for the time the sweep had left;
    // INIT:REST drops the sweep, restarts every average and hold and sweeps
    // anew.  Operations stay pending while a started sweep is paused.
    void pauseSweep();
    void resumeSweep();
    void restartSweep();
    bool sweepPaused() const { return paused_; }
    // Takes the data of a sweep that has ended, and in continuous mode of one
    // more sweep when a sweep time has passed since the last.
    void settleSweeps();
    // Only the first half of that: a sweep that has ended moves what it
    // moves (traces, a tracked span) before the next command runs.
    void finishSweep();
    // The traces as a read sees them: settled, and computed once (as if one
    // sweep had run) when no sweep ever ran.
    std::array<StoredTrace, kTraceCount> &currentTraces();
    // Runs one sweep at once with the present settings and folds it into
    // every trace by its mode.  A trace in write mode takes the sweep's
    // buffer itself; one in view or blank mode costs nothing; a hold or an
    // average folds every sweep in.  With no trace to take it and no signal
    // tracking, the sweep is counted but its spectrum never computed: nobody
    // could see it.
    void runSweep();
    // The sweep time in seconds as the instrument reports it.
    double sweepTimeSeconds() const;
    std::chrono::steady_clock::duration sweepDuration() const;
    std::string traceMode(int trace) const;  // short keyword, e.g. "MAXH"
    // Restarts an average or hold, e.g. when the trace's mode is set.
    void restartTrace(int trace) { traces_[static_cast<std::size_t>(trace - 1)].sweeps = 0; }
    void touchTrace(int trace) { traces_[static_cast<std::size_t>(trace - 1)].version = ++traceVersions_; }
    bool sweepPending() const { return sweepPending_; }
    std::uint64_t sweepCount() const { return sweepCount_; }

    std::chrono::milliseconds maxSweepDuration;
    TraceBuffers traceBuffers;
    std::string identification;
    std::vector<Tone> tones;
    std::uint64_t seed;
    // ---- limit lines (limit_lines.cpp) ----
    // The mass memory's limit-line files: untouched by *RST, they live as
    // long as the emulator.  Made on first use.
    std::shared_ptr<LimitLineFiles> limitLineFiles;

private:
    void settleOperationComplete();

    DefaultValue defaultValue_;

    std::map<std::string, std::string> settings_;
    std::array<StoredTrace, kTraceCount> traces_;
    std::uint64_t traceVersions_ = 0;
    std::uint64_t sweepCount_ = 0;
    bool sweepPending_ = false;
    bool paused_ = false;
    std::chrono::steady_clock::duration pausedLeft_{};  // of the sweep that was running
    std::chrono::steady_clock::time_point lastSweepEnd_;
    // Made by the first sweep large enough to want it; the model's alone.
    std::unique_ptr<SweepAhead, void (*)(SweepAhead *)> sweepAhead_{nullptr, nullptr};
    std::deque<std::pair<int, std::string>> errors_;
    int eventStatus_ = 0;
    bool opcArmed_ = false;
};

}  // namespace zemro::sim
