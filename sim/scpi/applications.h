// SPDX-License-Identifier: MIT
// The analyzer's measurement applications: spectrum analysis (SA), basic I/Q
// analysis (BASIC), phase noise (PNOISE) and analog demodulation (ADEMOD),
// chosen with INSTrument[:SELect]; within spectrum analysis one of ten
// measurements, chosen with CONFigure:<measurement> and named by CONFigure?.
//
// Each application keeps its own settings: a header that also means
// something to spectrum analysis (FREQ:CENT, SWE:POIN, DISP:TRAC:Y:RLEV ...)
// has a value of its own in each application that has it, and the headers
// only an application has are undefined elsewhere.  Basic I/Q and analog
// demodulation share one centre frequency, sweep point count, average count
// and continuous-sweep switch.  *RST returns to spectrum analysis with every
// application's settings at their reset values.
#pragma once

#include <span>
#include <string>

#include "command_table.h"

namespace zemro::sim {

// The rows the applications add to the analyzer's catalogue (after the
// analyzer's own, which thus match first).
std::span<const CommandRow> applicationCommands();

// Called with the row a header matched (or null) and its normalised key:
// when the current application keeps the setting of its own, points `row`
// at the application's row and `key` at the application's value.  False
// when the header is undefined in the current application (or is a
// measurement no CONFigure row names).
bool applicationSetting(const InstrumentModel &model, const ProgramUnit &unit, const CommandRow *&row,
                        std::string &key);

}  // namespace zemro::sim
