// SPDX-License-Identifier: MIT
#include "platform/scpi/reply_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zemro::scpi {
namespace {

// Turns the text of a reply into a real, an integer, or a code with its message, and renders raw
// bytes for error texts. parseReal does the numeric work and parseInt32 narrows its result, while
// parseCodeAndMessage has its own digit loop. These three read zero-terminated text, so they see
// nothing past a NUL; holdsNul takes the length and finds one. Their outputs are left untouched
// when they return false.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the number's leading digit ("123" 2, "0.05" -2,
// "1e400" 400), for telling overflow from underflow.
long long decimalMagnitude(const char *p, const char *end)
{
    long long intDigits = 0, leadingFractionZeros = 0;
    bool nonzero = false;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    for (; p < end && isDigit(*p); ++p) {
        if (*p != '0') nonzero = true;
        if (nonzero) ++intDigits;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            if (*p != '0') nonzero = true;
            if (!nonzero) ++leadingFractionZeros;
        }
    }
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // Digits past the cap are consumed but no longer counted, so an absurdly long exponent
        // cannot overflow the long long.
        for (; p < end && isDigit(*p); ++p)
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    // Exponent and digit position offset each other: "0.001e400" gives 400 - 3 = 397, "1000e-400"
    // gives -400 + 3 = -397.
    return exponent + (intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1));
}

}  // namespace

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void quoteInto(char *out, std::size_t n, const char *text, std::size_t length, std::size_t limit)
{
    std::size_t o = 0;
    auto put = [&](char c) {
        // The last byte is kept for the terminator, so n must be at least 1. With n = 4, abc comes
        // out as the opening quote, a and b.
        if (o + 1 < n) out[o++] = c;
    };
    put('"');
    std::size_t i = 0;
    for (; i < length && i < limit; ++i) {
        // Unsigned, or a byte such as 0xE9 could be negative and print as FFFFFFE9 instead of E9.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') put('\\'), put('n');
        else if (c == '\r') put('\\'), put('r');
        else if (c == '"' || c == '\\') put('\\'), put(static_cast<char>(c));
        else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            for (const char *h = hex; *h; ++h) put(*h);
        } else put(static_cast<char>(c));
    }
    put('"');
    // True only when `limit` stopped the loop; it counts bytes of `text`, not the longer escaped
    // output.
    if (i < length) put('.'), put('.'), put('.');
    out[o] = '\0';
}

bool parseReal(const char *text, ViReal64 &out)
{
    if (text == nullptr) return false;
    const char *p = text;
    while (isWhiteSpace(*p)) ++p;
    const char *begin = p;
    if (*p == '+' || *p == '-') ++p;
    // Only digits and a point may start the number: from_chars would also
    // take "inf", "nan" and hexadecimal, which no SCPI reply is.
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) return false;
    const char *end = begin + std::strlen(begin);
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    const char *numberStart = *begin == '+' ? begin + 1 : begin;
    double v = 0;
    auto r = std::from_chars(numberStart, end, v, std::chars_format::general);
    // from_chars leaves v unset here but still points r.ptr past the number, so the magnitude
    // decides: "1e400" is refused, "1e-400" becomes zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow is no usable value; underflow is as good as zero.
        if (decimalMagnitude(numberStart, r.ptr) > 0) return false;
        v = *begin == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    // from_chars stops at the first character it cannot use, so "1.5 V" has parsed as 1.5 by now;
    // the V refuses it.
    for (const char *q = r.ptr; *q; ++q)
        if (!isWhiteSpace(*q)) return false;
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInt32(const char *text, ViInt32 &out)
{
    ViReal64 v = 0;
    if (!parseReal(text, v)) return false;
    if (v != std::trunc(v)) return false;
    // A double holds both limits exactly. The check must precede the cast, which is undefined for
    // values outside the range.
    if (v < static_cast<double>(std::numeric_limits<ViInt32>::min()) ||
        v > static_cast<double>(std::numeric_limits<ViInt32>::max()))
        return false;
    out = static_cast<ViInt32>(v);
    return true;
}

bool parseCodeAndMessage(const char *text, long minCode, long maxCode, long &code, char *message)
{
    const char *p = text;
    while (isWhiteSpace(*p)) ++p;
    const char *digits = p;
    if (*p == '+' || *p == '-') ++p;
    if (!isDigit(*p)) return false;
    long long v = 0;
    // Further digits are consumed without effect, which keeps v below 10^12 and clear of overflow.
    for (; isDigit(*p); ++p)
        if (v < 100000000000LL) v = v * 10 + (*p - '0');
    if (*digits == '-') v = -v;
    if (v < minCode || v > maxCode) return false;
    std::size_t n = 0;
    if (*p == ',') {
        ++p;
        while (isWhiteSpace(*p)) ++p;
        if (*p++ != '"') return false;
        for (; *p != '"' && *p != '\0' && n < 256; ++p) message[n++] = *p;
    } else {
        for (; *p; ++p)
            if (!isWhiteSpace(*p)) return false;  // a bare code, and nothing else
    }
    message[n] = '\0';
    code = static_cast<long>(v);
    return true;
}

bool holdsNul(const char *text, std::size_t length) { return std::memchr(text, '\0', length) != nullptr; }

}  // namespace zemro::scpi
