// SPDX-License-Identifier: MIT
#include "arguments.h"

#include <algorithm>

#include "engineering_units.h"

namespace zemro::tool {

// Sorts a command line into named value lists and positional words, then reads those values back
// as text or numbers. parseArguments checks each option against the caller's table and fills the
// ParsedArguments that the lookups and number readers work on. Wrong input at either stage ends in
// a UsageError that starts with the caller's context.
std::optional<std::string> ParsedArguments::value(const std::string &name) const
{
    const auto found = values_.find(name);
    if (found == values_.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

std::vector<std::string> ParsedArguments::values(const std::string &name) const
{
    const auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

ParsedArguments parseArguments(std::span<const std::string> args, std::span<const Option> options,
                               const std::string &context)
{
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Just "-h" and words that start with "--" go on as options; "-", "-x" and an empty word
        // are positional. The size test comes first so that arg[1] exists.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
            // A lone "-5" is a negative number, not an option.
            parsed.positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // The first '=' splits, so "--a=b=c" gives the value "b=c", and "--a=" gives an empty
        // value that still counts as given.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const auto option = std::find_if(options.begin(), options.end(), [&](const Option &s) { return name == s.name; });
        if (option == options.end()) throw UsageError(context + ": unknown option '--" + name + "'");
        std::string value;
        if (option->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next word is taken as it stands, even one that starts with "--", and ++i
                // keeps the loop from reading it again.
                value = args[++i];
            } else {
                throw UsageError(context + ": option '--" + name + "' needs a value");
            }
        } else if (inlineValue) {
            throw UsageError(context + ": option '--" + name + "' takes no value");
        }
        auto &slot = parsed.values_[name];
        if (!slot.empty() && !option->repeatable && option->takesValue)
            throw UsageError(context + ": option '--" + name + "' given twice");
        // A flag stores an empty string, which is enough for has() to find it; a repeated flag
        // adds another.
        slot.push_back(value);
    }
    return parsed;
}

namespace {

double numberWithUnit(const ParsedArguments &args, const std::string &name, const std::string &context,
                      std::string_view unit)
{
    // An option that was not given reads as empty text and so ends in the "is not a number" error;
    // callers with an optional setting must test has() first.
    const std::string text = args.value(name).value_or("");
    const EngineeringRead read = readEngineering(text, unit);
    // An out-of-range read carries no value either, so this test must come before the next one.
    if (read.outOfRange) throw UsageError(context + ": --" + name + ": '" + text + "' is out of range");
    if (!read.value)
        throw UsageError(context + ": --" + name + ": '" + text + "' is not a number (e.g. " +
                         (unit.empty() ? "-20, 2.5, 1.5k" : "1.5G, 100k, 2.4e9, 1GHz, 100 kHz") +
                         "; suffixes T G M k m u n)");
    return *read.value;
}

}  // namespace

double frequencyOption(const ParsedArguments &args, const std::string &name, const std::string &context)
{
    return numberWithUnit(args, name, context, "Hz");
}

double numberOption(const ParsedArguments &args, const std::string &name, const std::string &context)
{
    return numberWithUnit(args, name, context, "");
}

long long countOption(const ParsedArguments &args, const std::string &name, long long minimum, long long maximum,
                      const std::string &context)
{
    const std::string text = args.value(name).value_or("");
    // Suffixes work here too: "1.5k" gives 1500, while "1.5" is not whole and is refused.
    const std::optional<long long> value = parseEngineeringCount(text, minimum, maximum);
    if (!value)
        throw UsageError(context + ": --" + name + ": '" + text + "' is not a whole number from " +
                         std::to_string(minimum) + " to " + std::to_string(maximum));
    return *value;
}

}  // namespace zemro::tool
