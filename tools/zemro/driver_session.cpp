// SPDX-License-Identifier: MIT
#include "driver_session.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engineering_units.h"

namespace zemro::tool {

namespace {

// Wraps the driver's C calls so that a failure becomes a DriverFailure with readable text and a
// call that hangs cannot hold the command. DriverSession passes its driver calls through bounded,
// which arms a WaitWatchdog before the call and disarms it after; the watchdog's own thread ends
// the process when the deadline passes. Statuses then go to check, which gathers the driver's text
// and, for two statuses, the instrument's error queue. The watchdog's state is shared between the
// two threads under its mutex.
constexpr ViStatus kInstrumentStatusError = static_cast<ViStatus>(0xBFFA0001);
// ViStatus is signed, so codes with the top bit set, such as 0xBFFF0015, turn negative; that is
// why errors are tested with status < 0.
constexpr ViStatus kIoTimeout = static_cast<ViStatus>(0xBFFF0015);
// An instrument's queue holds a few dozen entries at most; a bound keeps a
// misbehaving one from holding the command for ever.
constexpr int kMaxQueueEntries = 64;

// The cast to unsigned shows the code in its usual form, such as 0xBFFF0015, instead of a negative
// number. The text takes 10 characters and a terminator, within the 16 bytes.
std::string hexStatus(ViStatus status)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    return hex;
}

// Each entry starts with a line feed and two spaces, so the result can be appended right after a
// colon; firstLine in the bench command relies on this layout. No entries give an empty text.
std::string queueText(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &entry : entries) text += "\n  " + entry;
    return text;
}

}  // namespace

// Prefers the driver's recorded error and falls back to the general message for the status when
// that record cannot be read or is blank after trimming. It also works with VI_NULL, which the
// failed open in the constructor passes.
std::string driverErrorText(ViSession vi, ViStatus status)
{
    // The driver composes the text in 1024 bytes; a size query first would not
    // reach the record a failed open leaves without a session.
    ViStatus code = 0;
    ViChar buffer[1024] = "";
    std::string text;
    if (ZEMRO_GetError(vi, &code, sizeof buffer, buffer) >= 0) text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) {
        ViChar message[256] = "";
        ZEMRO_error_message(vi, status, message);
        text = message;
    }
    return text;
}

// The plain form, without the error queue: it serves where there is no session yet and where the
// queue itself is being read. Positive statuses are warnings and pass.
void check(ViSession vi, ViStatus status, const std::string &what)
{
    if (status >= 0) return;
    throw DriverFailure(what + " failed (" + hexStatus(status) + "):\n" + driverErrorText(vi, status));
}

// The thread starts at once but sleeps until the first arm.
WaitWatchdog::WaitWatchdog(std::string context, long long timeoutMs)
    : context_(std::move(context)), timeoutMs_(timeoutMs), thread_([this] { watch(); })
{
}

// The flag is set under the mutex so that the thread cannot test it and then miss the wake-up. The
// join keeps the members alive until watch has returned.
WaitWatchdog::~WaitWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    woken_.notify_one();
    thread_.join();
}

// Starts the time limit for one call; a later arm replaces the earlier one, as there is a single
// deadline. With 30000 ms and a grace of 1000, the limit is 31000 ms from now.
void WaitWatchdog::arm(const std::string &what, long long graceMs)
{
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        what_ = what;
        // The steady clock is used because a change of the system time would shift a wall-clock
        // deadline.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_ + graceMs);
    }
    woken_.notify_one();
}

// Sends no wake-up: the thread may sleep on to the old deadline, where it finds armed_ false and
// goes back to waiting.
void WaitWatchdog::disarm()
{
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void WaitWatchdog::watch()
{
    // Held throughout except inside the waits, which release it so that arm and disarm can get in.
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            woken_.wait(lock);
            continue;
        }
        // Copied, since arm may change deadline_ while the lock is released during the wait.
        const auto deadline = deadline_;
        // Waking on time is not enough to end the process. If one call was disarmed and the next
        // armed just before the old deadline, deadline_ no longer equals the copy, and the loop
        // starts over with the new one.
        if (woken_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ && !stopping_ &&
            deadline_ == deadline) {
            std::fprintf(stderr, "%s: %s failed: no answer within %lld ms (--timeout)\n", context_.c_str(),
                         what_.c_str(), timeoutMs_);
            // _Exit runs no destructors and need not flush streams, so output already written to
            // stdout is pushed out first. An ordinary exit or an exception here could not unwind
            // the main thread, which is still inside the call.
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
}

DriverSession::DriverSession(const std::string &resource, long long timeoutMs, const std::string &context,
                             const std::string &backend, const std::string &driverSetup)
    : watchdog_(context, timeoutMs)
{
    // Kept local until the open has succeeded. If the constructor throws, the destructor does not
    // run, so no session is closed.
    ViSession vi = VI_NULL;
    // Builds a comma-separated list: a backend of "own" gives "QueryInstrStatus=1,Backend=own".
    std::string options = "QueryInstrStatus=1";
    if (!backend.empty()) options += ",Backend=" + backend;
    // DriverSetup takes the rest of the string: it goes last.
    if (!driverSetup.empty()) options += ",DriverSetup=" + driverSetup;
    const ViStatus status = bounded("opening " + resource, [&] {
        return ZEMRO_InitWithOptions(const_cast<ViChar *>(resource.c_str()), VI_TRUE, VI_FALSE,
                                     const_cast<ViChar *>(options.c_str()), &vi);
    });
    // A failed open leaves its text on the session-less record.
    if (status < 0) tool::check(VI_NULL, status, "opening " + resource);
    vi_ = vi;
}

DriverSession::~DriverSession()
{
    // The status is dropped because a destructor should not throw, but the close is still under
    // the watch.
    if (vi_ != VI_NULL) bounded("closing the session", [this] { return ZEMRO_close(vi_); });
}

// Returns the status without judging it, so callers choose between throwing and ignoring. Calls
// must not be nested, as the inner one would disarm the watch of the outer.
ViStatus DriverSession::bounded(const std::string &what, const std::function<ViStatus()> &call, long long graceMs) const
{
    watchdog_.arm(what, graceMs);
    const ViStatus status = call();
    watchdog_.disarm();
    return status;
}

void DriverSession::call(const std::string &what, const std::function<ViStatus()> &call, long long graceMs) const
{
    // The watch is already disarmed when check runs, so the queue reads it may start can arm it
    // again.
    check(bounded(what, call, graceMs), what);
}

// Turns a negative status into a DriverFailure; for an instrument status error or an I/O time-out
// it adds what the instrument has queued.
void DriverSession::check(ViStatus status, const std::string &what) const
{
    if (status >= 0) return;
    // Take the driver's text first: the queue reads that follow are calls of
    // their own and would leave theirs in its place.
    std::string message = what + " failed (" + hexStatus(status) + "):\n" + driverErrorText(vi_, status);
    if (status == kInstrumentStatusError || status == kIoTimeout) {
        try {
            const std::vector<std::string> entries = drainErrors();
            message += entries.empty() ? "\nThe instrument reported no error."
                                       : "\nThe instrument reported:" + queueText(entries);
        } catch (const DriverFailure &) {
            // The failure at hand is the one to report.
            message += "\nThe instrument's error queue could not be read either.";
        }
    }
    throw DriverFailure(message);
}

// Reading removes the entries, so they are returned to the caller and cannot be read twice. Stops
// at code 0, which marks an empty queue.
std::vector<std::string> DriverSession::drainErrors() const
{
    std::vector<std::string> entries;
    for (int n = 0; n < kMaxQueueEntries; ++n) {
        ViInt32 code = 0;
        ViChar message[257] = "";
        const std::string what = "reading the instrument's error queue";
        // Uses the free check on purpose: the member would drain the queue again on failure and
        // could call itself without end.
        tool::check(vi_, bounded(what, [&] { return ZEMRO_error_query(vi_, &code, message); }), what);
        if (code == 0) break;
        // Gives the usual SCPI form, such as -222,"Data out of range".
        entries.push_back(std::to_string(code) + ",\"" + message + "\"");
    }
    return entries;
}

// Finds errors the instrument queued even though the driver call itself returned success.
void DriverSession::checkErrorQueue(const std::string &what) const
{
    const std::vector<std::string> entries = drainErrors();
    if (!entries.empty()) throw DriverFailure(what + " failed: the instrument reported:" + queueText(entries));
}

std::string DriverSession::getString(ViAttr attribute, const char *channel) const
{
    ViChar buffer[1024] = "";
    // The failure text names the attribute by its number.
    call("reading attribute " + std::to_string(attribute),
         [&] { return ZEMRO_GetAttributeViString(vi_, channel, attribute, sizeof buffer, buffer); });
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

double DriverSession::getReal(ViAttr attribute) const
{
    ViReal64 value = 0.0;
    call("reading attribute " + std::to_string(attribute), [&] { return ZEMRO_GetAttributeViReal64(vi_, "", attribute, &value); });
    return value;
}

ViInt32 DriverSession::getInt(ViAttr attribute, const char *channel) const
{
    ViInt32 value = 0;
    call("reading attribute " + std::to_string(attribute),
         [&] { return ZEMRO_GetAttributeViInt32(vi_, channel, attribute, &value); });
    return value;
}

// The caller owns the emulator and must keep it for as long as a session uses its resource.
std::unique_ptr<zemro::sim::Emulator> startBuiltInEmulator(const std::vector<zemro::sim::Tone> &tones,
                                                           const std::string &context)
{
    zemro::sim::EmulatorOptions options;
    // By the usual socket convention, port 0 asks the system for a free port, so the resource is
    // read only after start.
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.tones = tones;
    auto emulator = std::make_unique<zemro::sim::Emulator>(options);
    if (!emulator->start()) throw DriverFailure("cannot start the built-in emulator on a loopback port");
    std::string toneText;
    for (const auto &tone : tones)
        toneText += (toneText.empty() ? "" : ", ") + formatEngineering(tone.frequencyHz, "Hz") + " at " +
                    formatNumber(tone.levelDbm) + " dBm";
    // Goes to stderr so that a table or JSON document on stdout is not mixed with it.
    std::fprintf(stderr, "%s: no --resource given: using the built-in emulator at %s (tones: %s)\n", context.c_str(),
                 emulator->resource().c_str(), toneText.empty() ? "none" : toneText.c_str());
    return emulator;
}

// An unknown unit gives an empty text, not an error.
std::string levelUnitName(ViInt32 units)
{
    switch (units) {
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBM: return "dBm";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBMV: return "dBmV";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBUV: return "dBuV";
    case ZEMRO_VAL_AMPLITUDE_UNITS_VOLT: return "V";
    case ZEMRO_VAL_AMPLITUDE_UNITS_WATT: return "W";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBMA: return "dBmA";
    case ZEMRO_VAL_AMPLITUDE_UNITS_AMPERE: return "A";
    case ZEMRO_VAL_AMPLITUDE_UNITS_DBUA: return "dBuA";
    default: return "";
    }
}

}  // namespace zemro::tool
