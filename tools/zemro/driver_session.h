// The driver as the command uses it: a session that closes itself, failures
// turned into the driver's own composed error text, and the built-in emulator
// for runs without hardware.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "emulator.h"

namespace zemro::tool {

// A failed driver call; what() is the complete message to print.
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
    // Opens with the identification query on and without a reset.
    explicit DriverSession(const std::string &resource);
    ~DriverSession();
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    ViSession vi() const { return vi_; }
    void check(ViStatus status, const std::string &what) const { tool::check(vi_, status, what); }

    std::string getString(ViAttr attribute, const char *channel = "") const;
    double getReal(ViAttr attribute) const;
    ViInt32 getInt(ViAttr attribute) const;

private:
    ViSession vi_ = VI_NULL;
};

// The tones of the built-in emulator when none are given.
std::vector<zemro::sim::Tone> defaultTones();

// Starts the emulator on an ephemeral loopback port and says so on standard
// error in one line.
std::unique_ptr<zemro::sim::Emulator> startBuiltInEmulator(const std::vector<zemro::sim::Tone> &tones);

// "HZ:DBM" with engineering suffixes, e.g. "1.5G:-30"; throws UsageError.
zemro::sim::Tone parseTone(const std::string &text, const std::string &context);

}  // namespace zemro::tool
