// SPDX-License-Identifier: MIT
// Command-line options of the form "--name VALUE", "--name=VALUE" or "--flag".
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemro::tool {

// A wrong command line; the command prints the message and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Option {
    const char *name;  // without the leading "--"
    bool takesValue;
    bool repeatable = false;
};

class ParsedArguments {
public:
    bool has(const std::string &name) const { return values_.count(name) != 0; }
    // The value of a single-valued option (the last one given).
    std::optional<std::string> value(const std::string &name) const;
    std::vector<std::string> values(const std::string &name) const;
    const std::vector<std::string> &positional() const { return positional_; }

private:
    friend ParsedArguments parseArguments(std::span<const std::string>, std::span<const Option>, const std::string &);
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
};

// `context` prefixes the messages ("zemro sweep").  Everything after "--" is
// positional.  "-h" is taken as "--help" when the options have it.
ParsedArguments parseArguments(std::span<const std::string> args, std::span<const Option> options,
                               const std::string &context);

// Option values as numbers, with a message that names the option.  A
// frequency also takes the unit word ("1.5 GHz"), a plain number does not.
double frequencyOption(const ParsedArguments &args, const std::string &name, const std::string &context);
double numberOption(const ParsedArguments &args, const std::string &name, const std::string &context);
long long countOption(const ParsedArguments &args, const std::string &name, long long minimum, long long maximum,
                      const std::string &context);

}  // namespace zemro::tool
