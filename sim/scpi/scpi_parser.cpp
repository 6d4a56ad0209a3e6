// SPDX-License-Identifier: MIT
#include "scpi_parser.h"

#include <array>
#include <charconv>
#include <cctype>

#include "model/scpi_errors.h"

namespace zemro::sim {

namespace {

// Turns SCPI message text into program units. splitUnits cuts a message at its semicolons;
// parseUnit then has scanHeader read the mnemonics, their numbers and the query mark, and hands
// the comma-separated rest piece by piece to parseParameter. parseHeader does the header step
// alone. The parsing functions return 0 or an error code and stop at the first error, so a unit
// may be partly filled after a failure. Both cutting loops skip separators inside quotes.
// Mnemonics and keywords come out in upper case, while quoted text keeps its case.
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Plain ASCII comparisons, so the result does not depend on the locale or on whether char is
// signed.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The result still points into the caller's text; nothing is copied.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Maps a suffix to its base unit, so that later code compares numbers in one unit.
struct UnitSuffix {
    const char *text;
    double multiplier;
    const char *base;
};

// "MHZ" is megahertz by long custom although SCPI's "M" alone means milli.
constexpr std::array kUnitSuffixes{
    UnitSuffix{"HZ", 1.0, "HZ"},
    UnitSuffix{"KHZ", 1e3, "HZ"},
    UnitSuffix{"MHZ", 1e6, "HZ"},
    UnitSuffix{"MAHZ", 1e6, "HZ"},
    UnitSuffix{"GHZ", 1e9, "HZ"},
    UnitSuffix{"THZ", 1e12, "HZ"},
    UnitSuffix{"S", 1.0, "S"},
    UnitSuffix{"KS", 1e3, "S"},
    UnitSuffix{"MS", 1e-3, "S"},
    UnitSuffix{"US", 1e-6, "S"},
    UnitSuffix{"NS", 1e-9, "S"},
    UnitSuffix{"PS", 1e-12, "S"},
    UnitSuffix{"DB", 1.0, "DB"},
    UnitSuffix{"DBM", 1.0, "DBM"},
    UnitSuffix{"DBMV", 1.0, "DBMV"},
    UnitSuffix{"DBUV", 1.0, "DBUV"},
    UnitSuffix{"DBUA", 1.0, "DBUA"},
    UnitSuffix{"DBPW", 1.0, "DBPW"},
    UnitSuffix{"V", 1.0, "V"},
    UnitSuffix{"KV", 1e3, "V"},
    UnitSuffix{"MV", 1e-3, "V"},
    UnitSuffix{"UV", 1e-6, "V"},
    UnitSuffix{"NV", 1e-9, "V"},
    UnitSuffix{"W", 1.0, "W"},
    UnitSuffix{"KW", 1e3, "W"},
    UnitSuffix{"MW", 1e-3, "W"},
    UnitSuffix{"UW", 1e-6, "W"},
    UnitSuffix{"NW", 1e-9, "W"},
    UnitSuffix{"PW", 1e-12, "W"},
    UnitSuffix{"A", 1.0, "A"},
    UnitSuffix{"MA", 1e-3, "A"},
    UnitSuffix{"UA", 1e-6, "A"},
    UnitSuffix{"NA", 1e-9, "A"},
    UnitSuffix{"PCT", 1.0, "PCT"},
    UnitSuffix{"DEG", 1.0, "DEG"},
    UnitSuffix{"RAD", 1.0, "RAD"},
    UnitSuffix{"OHM", 1.0, "OHM"},
};

int parseNumber(std::string_view s, Parameter &p)
{
    std::size_t i = 0;
    bool negative = false;
    // The sign is kept out of the text for from_chars, which does not accept a leading plus.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." are numbers but "." is
    // not.
    if (digits == 0) return kNumericDataError;
    std::string numeric(s.substr(mantissaStart, i - mantissaStart));
    // No unit in the table begins with E, so an E here can only open an exponent. Spaces after it
    // are skipped and left out of the copy: "1E 3" is converted as "1e3".
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        while (j < s.size() && isSpace(s[j])) ++j;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) exponent += s[j++], ++expDigits;
        if (expDigits == 0) return kNumericDataError;
        numeric += exponent;
        i = j;
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(numeric.data(), numeric.data() + numeric.size(), value);
    // Also catches values outside the range of double, such as 1e999, which from_chars reports as
    // an error.
    if (ec != std::errc() || end != numeric.data() + numeric.size()) return kNumericDataError;
    if (negative) value = -value;

    while (i < s.size() && isSpace(s[i])) ++i;
    std::string_view suffix = s.substr(i);
    p.kind = ParameterKind::Number;
    p.unit.clear();
    if (!suffix.empty()) {
        const std::string u = toUpper(suffix);
        const UnitSuffix *found = nullptr;
        for (const auto &candidate : kUnitSuffixes)
            if (u == candidate.text) found = &candidate;
        // parseParameter looks for this code to try the text as a keyword instead, so it must stay
        // distinct from the malformed number error.
        if (found == nullptr) return kInvalidSuffix;
        value *= found->multiplier;
        p.unit = found->base;
    }
    p.number = value;
    return 0;
}

// Expects text that begins with its quote character. Inside, that quote is written twice: 'it''s'
// gives it's, and the other kind of quote is an ordinary character.
int parseString(std::string_view s, Parameter &p)
{
    const char quote = s.front();
    std::string content;
    std::size_t i = 1;
    for (;;) {
        if (i >= s.size()) return kStringDataError;
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                content += quote;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        content += s[i++];
    }
    // Only the end of the parameter may follow the closing quote; 'a'b is refused.
    if (i != s.size()) return kInvalidSeparator;
    p.kind = ParameterKind::String;
    p.text = std::move(content);
    return 0;
}

// Some keywords of this analyzer begin with a digit ("3PI8PSK8"), which
// plain SCPI character data never does.  No unit contains a digit, so a
// number whose "suffix" does is one of those keywords.
bool isKeywordStartingWithDigit(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isDigit(s[i])) ++i;
    // Refuses plain numbers and texts such as "3 MHZ" or "3.5X", where the leading digits are not
    // followed directly by a letter.
    if (i == 0 || i == s.size() || !isAlpha(s[i])) return false;
    bool digitAfterLetter = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i]))
            digitAfterLetter = true;
        else if (!isAlpha(s[i]))
            return false;
    }
    // "3PI8PSK8" has an 8 after letters and is a keyword; "10XYZ" has none and remains a number
    // with a bad unit.
    return digitAfterLetter;
}

int parseParameter(std::string_view s, Parameter &p)
{
    s = trim(s);
    // Makes an empty place between commas, as in "1,,2", an error rather than a default.
    if (s.empty()) return kMissingParameter;
    const char c = s.front();
    if (c == '"' || c == '\'') return parseString(s, p);
    if (isAlpha(c)) {
        for (char ch : s)
            if (!isAlpha(ch) && !isDigit(ch) && ch != '_') return kInvalidCharacterData;
        p.kind = ParameterKind::Character;
        p.text = toUpper(s);
        return 0;
    }
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
        const int error = parseNumber(s, p);
        // The number is tried first, so a valid number with a unit cannot be taken for a keyword.
        // Kind and text are then set anew, since parseNumber has already marked the parameter as a
        // number.
        if (error == kInvalidSuffix && isKeywordStartingWithDigit(s)) {
            p.kind = ParameterKind::Character;
            p.text = toUpper(s);
            return 0;
        }
        return error;
    }
    return kSyntaxError;
}

// Scans the header at the start of `s`; `consumed` tells where it ended.
int scanHeader(std::string_view s, ProgramUnit &unit, std::size_t &consumed)
{
    // Clears what an earlier parse left, so a unit object can be used again.
    unit = ProgramUnit{};
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == s.size()) {
        consumed = i;
        return 0;  // an empty unit, e.g. after a trailing semicolon
    }
    if (s[i] == '*') {
        std::string name = "*";
        ++i;
        while (i < s.size() && isAlpha(s[i])) name += upper(s[i++]);
        if (name.size() < 2) return kSyntaxError;
        unit.common = true;
        // The asterisk stays in the name, as in "*RST", and -1 stands for no numeric suffix.
        unit.nodes.push_back({name, -1});
    } else {
        if (s[i] == ':') {
            unit.absolute = true;
            ++i;
        }
        for (;;) {
            // Runs for the first node and after each colon, so "CALC:" and "CALC::MARK" are syntax
            // errors.
            if (i >= s.size() || !isAlpha(s[i])) return kSyntaxError;
            HeaderNode node;
            while (i < s.size() && (isAlpha(s[i]) || s[i] == '_')) node.name += upper(s[i++]);
            std::string digits;
            while (i < s.size() && isDigit(s[i])) digits += s[i++];
            // Digits may only end a mnemonic: "MARK3" is split into MARK and 3, but "MA3RK" is
            // refused.
            if (i < s.size() && (isAlpha(s[i]) || s[i] == '_')) return kSyntaxError;
            if (node.name.size() > 12) return kProgramMnemonicTooLong;
            if (!digits.empty()) {
                // Six digits at most keep the value within the range of stoi, which would
                // otherwise throw.
                if (digits.size() > 6) return kHeaderSuffixOutOfRange;
                node.suffix = std::stoi(digits);
            }
            unit.nodes.push_back(std::move(node));
            if (i < s.size() && s[i] == ':') {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i < s.size() && s[i] == '?') {
        unit.query = true;
        ++i;
    }
    consumed = i;
    return 0;
}

}  // namespace

std::string toUpper(std::string_view text)
{
    std::string out(text);
    for (char &c : out) c = upper(c);
    return out;
}

// The views point into the message, which must outlive them. "A;B;" gives "A", "B" and an empty
// unit, which scanHeader accepts as a unit without nodes.
std::vector<std::string_view> splitUnits(std::string_view message)
{
    std::vector<std::string_view> units;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (quote != 0) {
            if (c == quote) quote = 0;  // a doubled quote reopens at once
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            units.push_back(message.substr(start, i - start));
            start = i + 1;
        }
    }
    units.push_back(message.substr(start));
    return units;
}

int parseHeader(std::string_view text, ProgramUnit &unit)
{
    std::size_t consumed = 0;
    return scanHeader(text, unit, consumed);
}

int parseUnit(std::string_view text, ProgramUnit &unit)
{
    std::size_t i = 0;
    if (const int error = scanHeader(text, unit, i)) return error;
    std::string_view rest = text.substr(i);
    if (rest.empty()) return 0;
    // A space must separate header and parameters, so "FREQ,1" fails here.
    if (!isSpace(rest.front())) return kHeaderSeparatorError;
    rest = trim(rest);
    if (rest.empty()) return 0;
    if (unit.nodes.empty()) return kSyntaxError;
    std::size_t start = 0;
    char quote = 0;
    // Runs one step past the last character so that the final parameter, which no comma follows,
    // is handled too. An unclosed quote also ends there, and parseString reports it.
    for (std::size_t k = 0; k <= rest.size(); ++k) {
        const bool atEnd = k == rest.size();
        if (!atEnd && quote != 0) {
            if (rest[k] == quote) quote = 0;
            continue;
        }
        if (!atEnd && (rest[k] == '"' || rest[k] == '\'')) {
            quote = rest[k];
            continue;
        }
        if (atEnd || rest[k] == ',') {
            Parameter p;
            if (const int error = parseParameter(rest.substr(start, k - start), p)) return error;
            unit.parameters.push_back(std::move(p));
            // After a trailing comma this equals the length of the text, so the last round sees an
            // empty parameter and "1," is refused.
            start = k + 1;
        }
    }
    return 0;
}

// Applies the usual SCPI rule to an upper-case mnemonic: four letters, or three if the fourth is a
// vowel. "FREQUENCY" gives "FREQ" and "POWER" gives "POW"; four letters or fewer stay as they are.
std::string derivedShortForm(std::string_view upperMnemonic)
{
    if (upperMnemonic.size() <= 4) return std::string(upperMnemonic);
    const char fourth = upperMnemonic[3];
    const bool vowel = fourth == 'A' || fourth == 'E' || fourth == 'I' || fourth == 'O' || fourth == 'U';
    return std::string(upperMnemonic.substr(0, vowel ? 3 : 4));
}

// Shortens the letters and puts the trailing digits back: "LLINE3" becomes "LLIN3".
std::string shortCharacterData(std::string_view upperText)
{
    std::size_t stem = upperText.size();
    while (stem > 0 && isDigit(upperText[stem - 1])) --stem;
    // A digit or underscore before the trailing digits marks a keyword that must not be cut, so
    // "3PI8PSK8" is returned whole.
    for (std::size_t k = 0; k < stem; ++k)
        if (!isAlpha(upperText[k])) return std::string(upperText);
    return derivedShortForm(upperText.substr(0, stem)) + std::string(upperText.substr(stem));
}

}  // namespace zemro::sim
