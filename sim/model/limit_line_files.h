// SPDX-License-Identifier: MIT
// The mass memory's limit-line files, which outlive *RST as files do.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace zemro::sim {

// The files ":MMEM:STOR:LIM" wrote: for each file name, the settings of the
// line saved there, by leaf ("TRAC", "CONT:DATA", ...).
struct LimitLineFiles {
    static constexpr std::size_t kMaxFiles = 64;
    std::map<std::string, std::map<std::string, std::string>> files;
};

}  // namespace zemro::sim
