// SPDX-License-Identifier: MIT
// The analyzer's six limit lines: each a list of frequencies
// (":CALC:LLIN<n>:CONT f1,f2,...") with a list of levels for an upper or a
// lower line (":CALC:LLIN<n>:UPP l1,..." or ":LOW"), the trace it applies
// to, interpolation, relative switches and a margin; the limit test of the
// latest sweep (":CALC:LLIN<n>:FAIL?"); and the mass memory's limit-line
// files, which outlive *RST as files do.
#pragma once

#include <span>

#include "model/limit_line_files.h"

namespace zemro::sim {

struct CommandRow;

std::span<const CommandRow> limitLineCommands();

}  // namespace zemro::sim
