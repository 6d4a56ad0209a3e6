// SPDX-License-Identifier: MIT
// The driver as the command uses it: a session that closes itself, failures
// turned into the driver's own composed error text together with what the
// instrument put in its error queue, and the built-in emulator for runs
// without hardware.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"

namespace zemro::tool {

// A failed driver call, or a setting the instrument refused; what() is the
// complete message to print.
class DriverFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The composed text the driver holds for the last failure on `vi` (VI_NULL
// for a failure without a session), or the status text when none is held.
std::string driverErrorText(ViSession vi, ViStatus status);

// Throws DriverFailure for a negative status; warnings pass.
void check(ViSession vi, ViStatus status, const std::string &what);

// Ends the program when one wait for the instrument outlasts its time.  The
// driver bounds its connect and each reply by its own time-out (10 s), which
// the command cannot change through the public functions, and there is no
// way to abandon a call in progress; so a wait past --timeout ends the
// command with status 1 and a message naming what it waited for.
class WaitWatchdog {
public:
    WaitWatchdog(std::string context, long long timeoutMs);
    ~WaitWatchdog();
    WaitWatchdog(const WaitWatchdog &) = delete;
    WaitWatchdog &operator=(const WaitWatchdog &) = delete;

    // From now, `what` may take the time-out plus `graceMs`.
    void arm(const std::string &what, long long graceMs = 0);
    void disarm();
    long long timeoutMs() const { return timeoutMs_; }

private:
    void watch();

    const std::string context_;
    const long long timeoutMs_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    bool armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::string what_;
    std::thread thread_;  // last: it starts once the members it uses exist
};

class DriverSession {
public:
    // Opens with the identification query and instrument status checking on,
    // without a reset.  Every wait for the instrument, the whole open
    // (connection and identification included) and each later driver call,
    // must end within `timeoutMs`, or the command ends with 1; `context`
    // ("zemro idn") starts that message.
    // `backend` ("own", "system", "auto" or "") goes to the option string's
    // Backend=; `driverSetup` is its DriverSetup (the secure connection's
    // items, e.g. "Encrypt=1,TlsCaFile=ca.pem").
    DriverSession(const std::string &resource, long long timeoutMs, const std::string &context,
                  const std::string &backend = "", const std::string &driverSetup = "");
    ~DriverSession();
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    ViSession vi() const { return vi_; }
    long long timeoutMs() const { return watchdog_.timeoutMs(); }
    // One driver call that talks to the instrument, bounded by the time-out
    // (plus `graceMs`, for a call the driver already bounds by it, so that
    // the driver's own failure is the one reported); its status unchecked.
    ViStatus bounded(const std::string &what, const std::function<ViStatus()> &call, long long graceMs = 0) const;
    // The same, then check(status, what).
    void call(const std::string &what, const std::function<ViStatus()> &call, long long graceMs = 0) const;
    // On a failure that the instrument may have explained (a status error or
    // a time-out), the entries of its error queue are part of the message.
    void check(ViStatus status, const std::string &what) const;

    // Takes every entry out of the instrument's error queue, oldest first
    // ("-222,\"Data out of range\""); empty when the instrument saw no error.
    std::vector<std::string> drainErrors() const;
    // Throws DriverFailure naming `what` when the error queue is not empty.
    void checkErrorQueue(const std::string &what) const;

    std::string getString(ViAttr attribute, const char *channel = "") const;
    double getReal(ViAttr attribute) const;
    ViInt32 getInt(ViAttr attribute, const char *channel = "") const;

private:
    mutable WaitWatchdog watchdog_;
    ViSession vi_ = VI_NULL;
};

// Starts the emulator on an ephemeral loopback port and says so on standard
// error in one line that starts with `context` ("zemro sweep").
std::unique_ptr<zemro::sim::Emulator> startBuiltInEmulator(const std::vector<zemro::sim::Tone> &tones,
                                                           const std::string &context);

// The name of a ZEMRO_ATTR_AMPLITUDE_UNITS value as plots and JSON show it
// ("dBm", "V", ...); "" for a value the header does not name.
std::string levelUnitName(ViInt32 units);

}  // namespace zemro::tool
