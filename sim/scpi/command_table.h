// SPDX-License-Identifier: MIT
// The command table that drives the emulated analyzer's model.
//
// A command table row is written the way the instrument manual writes the
// command: long form with the short form in upper case, optional nodes in
// brackets, `#` where a numeric suffix may follow, alternatives with `|`:
//
//   //  pattern                                    access     type      default  domain
//   {"[SENSe]:FREQuency:STARt",                    kSetQuery, kReal,    "0",     "0..26.5e9", onFrequencyEdge},
//   {"CALCulate#:MARKer#:MODE",                    kSetQuery, kKeyword, "OFF",   "POSition|DELTa|FIXed|OFF"},
//   {"*IDN",                                       kQueryOnly, kNone,   "",      "", onIdentify},
//
// A row without a handler is a plain setting: a set checks the value against
// the domain ("lo..hi" or a list "-10|-5|0|5" for numbers, "KEYword|..." for
// keywords) and stores it in reply form; a query answers the stored value or
// the row's default.  A handler takes the row over; it may call
// applySetting() to get the plain behaviour and then add the analyzer's
// couplings.
//
// Normalised headers (the keys of the settings, of overrides and of
// setting()): every node of the matched row in its short form, upper case,
// optional nodes included, a numeric suffix written only when it is not 1,
// nodes joined by ':' with no leading colon.  "FREQ:STAR" and
// ":sense:frequency:start" both give "SENS:FREQ:STAR"; "CALC:MARK3:X" and
// "CALCulate1:MARKer3:X" give "CALC:MARK3:X"; "SYST:ERR?" gives "SYST:ERR:NEXT?"
// (queries carry the '?').  Common commands keep their upper-case name
// ("*IDN?").  Headers no row matches, under a known root, are normalised
// node by node with SCPI's derivation rule (four letters, three when the
// fourth is a vowel): ":SENSe:MIXer:BIAS:LIMit" -> "SENS:MIX:BIAS:LIM".
// Such a header with a misspelt mnemonic, one that is neither form of a
// mnemonic the analyzer knows but looks like one ("RATi", "FREQU"), is an
// undefined header, as on an instrument.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/instrument_model.h"
#include "scpi_parser.h"

namespace zemro::sim {

struct CommandRow;

enum Access { kSetOnly,
              kQueryOnly,
              kSetQuery };
enum ValueType { kNone,
                 kReal,
                 kInteger,
                 kBoolean,
                 kKeyword,
                 kText };

// One execution of one row.
struct Invocation {
    InstrumentModel &model;
    const ProgramUnit &unit;
    const CommandRow &row;
    std::string key;            // normalised header, without '?'
    std::vector<int> suffixes;  // the value at each '#' of the pattern, 1 when not written
    bool replied = false;
    std::string reply;               // without the line feed
    bool waitForOperations = false;  // hold the reply and later units until operations end
    // A large reply built once and sent as it stands (a trace block), line
    // feed included; takes the place of `reply`.
    std::shared_ptr<const BulkReply> bulk;

    void answer(std::string text)
    {
        reply = std::move(text);
        replied = true;
    }
    void fail(int code);
    int suffix(std::size_t index) const { return index < suffixes.size() ? suffixes[index] : 1; }
};

using Handler = void (*)(Invocation &);

struct CommandRow {
    const char *pattern;
    Access access;
    ValueType type;
    const char *defaultValue;  // in reply form
    const char *domain = "";
    Handler handler = nullptr;
};

// The analyzer's command table (analyzer_commands.cpp).
std::span<const CommandRow> analyzerCommands();

// The plain behaviour of a row; returns false when it raised an error (a
// handler that couples settings then stops).
bool applySetting(Invocation &inv);

struct Outcome {
    bool replied = false;
    std::string reply;
    bool waitForOperations = false;
    std::shared_ptr<const BulkReply> bulk;  // see Invocation::bulk
};

// Markers: a level in dBm as the instrument reports it in its amplitude
// unit (analyzer_commands.cpp), for the marker readings of markers.cpp.
double inUnit(double dbm, const std::string &unit);

// The couplings of the analyzer's automatic settings (analyzer_commands.cpp):
// recomputes every value whose AUTO is on from the settings it follows.
void applyCouplings(InstrumentModel &model);

// Configuration commands (configuration_commands.cpp): their rows; the span
// each span change records as the one before it; a trace type's set.
// storeSpan (analyzer_commands.cpp) stores start, stop, centre and span together.
std::span<const CommandRow> configurationCommands();
void storeSpan(InstrumentModel &model, double start, double stop);
void noteSpan(InstrumentModel &model);
void setTraceType(Invocation &inv);

// Executes one unit whose nodes are already an absolute path.
Outcome execute(InstrumentModel &model, const ProgramUnit &unit);

// The normalised header of a unit ("SENS:FREQ:STAR", "*IDN"), without '?'.
std::string normalisedHeader(const ProgramUnit &unit);
// The same for a header written as text; "" when it is not a header.
std::string normaliseHeaderText(const std::string &header, bool keepQueryMark);

// The default of the row a normalised key belongs to, "" when no row has it:
// what the model answers for a setting nothing set yet.
std::string defaultValue(const std::string &key);

}  // namespace zemro::sim
