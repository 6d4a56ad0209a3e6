// SPDX-License-Identifier: MIT
// Lexical side of the instrument: program messages into units, headers into
// nodes, parameters into typed data.  No instrument knowledge lives here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/reply_form.h"

namespace zemro::sim {

struct HeaderNode {
    std::string name;  // upper case, without its numeric suffix
    int suffix = -1;   // -1: no suffix was written
};

enum class ParameterKind { Number,
                           Character,
                           String };

struct Parameter {
    ParameterKind kind = ParameterKind::Number;
    std::string text;     // Character: upper case; String: the content, quotes undoubled
    double number = 0.0;  // Number: in base units (suffix multiplier applied)
    std::string unit;     // Number: base unit in upper case ("HZ", "S", "DB"...), "" when none
};

struct ProgramUnit {
    bool common = false;    // IEEE 488.2 common command, e.g. *IDN
    bool absolute = false;  // written with a leading colon
    bool query = false;
    std::vector<HeaderNode> nodes;  // common: one node holding e.g. "*IDN"
    std::vector<Parameter> parameters;
};

// Splits a program message (line feed and carriage return already removed) at
// the semicolons outside quoted strings.
std::vector<std::string_view> splitUnits(std::string_view message);

// Parses one unit; returns 0 or the SCPI error number that the unit raises.
int parseUnit(std::string_view text, ProgramUnit &unit);

// Parses only a header ("SENSe:FREQ:STAR?", ":CALC:MARK3:X", "*IDN?"),
// ignoring anything after it; returns 0 or an error number.
int parseHeader(std::string_view text, ProgramUnit &unit);

// The short form that SCPI derives from a long mnemonic: up to four letters,
// three when the fourth is a vowel ("FREQUENCY" -> "FREQ", "REFERENCE" -> "REF").
std::string derivedShortForm(std::string_view upperMnemonic);

// Character data in reply form: upper case, the alphabetic stem shortened by
// the derivation rule, a trailing number kept ("MAXHOLD" -> "MAXH",
// "EXTERNAL1" -> "EXT1").
std::string shortCharacterData(std::string_view upper);

std::string toUpper(std::string_view text);

}  // namespace zemro::sim
