// SPDX-License-Identifier: MIT
// The driver as the command uses it: a session that closes itself, failures
// turned into the driver's own composed error text together with what the
// instrument put in its error queue, and the built-in emulator for runs
// without hardware.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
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

class DriverSession {
public:
    // Opens with the identification query and instrument status checking on,
    // without a reset.  The whole open, connection and identification
    // included, must end within `timeoutMs`, or the command ends with 1.
    DriverSession(const std::string &resource, long long timeoutMs);
    ~DriverSession();
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    ViSession vi() const { return vi_; }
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
    ViSession vi_ = VI_NULL;
};

// Starts the emulator on an ephemeral loopback port and says so on standard
// error in one line.
std::unique_ptr<zemro::sim::Emulator> startBuiltInEmulator(const std::vector<zemro::sim::Tone> &tones);

}  // namespace zemro::tool
