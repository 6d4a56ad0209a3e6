// SPDX-License-Identifier: MIT
// The analyzer's traces and markers as callers name them in text.  A text
// is taken only when the whole of it names one: a number read off the front
// of "2abc" or "1;*RST" would act on something the caller never named.
#pragma once

#include <strings.h>

#include "platform/visa/visa.h"

namespace zemro {

constexpr int kTraceCount = 6;
constexpr int kMarkerCount = 12;

namespace detail {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves p past "TRACE" (any case) when the text starts with it.
inline bool skipTraceWord(const char *&p)
{
    if (strncasecmp(p, "TRACE", 5) != 0) return false;
    p += 5;
    return true;
}

// Decimal digits from p, within 1..max; p moves past them.  0 when none or out of range.
inline int numberIn(const char *&p, int max)
{
    if (*p < '0' || *p > '9') return 0;
    long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n <= max) n = n * 10 + (*p - '0');
    return n >= 1 && n <= max ? static_cast<int>(n) : 0;
}

}  // namespace detail

// "TRACE1".."TRACE6" (any case), exactly: the text goes into commands as it
// stands, so nothing else may come with it.  1..6, or 0 for anything else.
inline int traceOfName(ViConstString text)
{
    if (text == nullptr) return 0;
    const char *p = text;
    if (!detail::skipTraceWord(p)) return 0;
    const int n = detail::numberIn(p, kTraceCount);
    return *p == '\0' ? n : 0;
}

// A trace given by its number ("3") or its name ("TRACE3"), blanks around it
// allowed (a value read back ends with the instrument's line feed): the
// number is what goes out, never the text.  1..6, or 0.
inline int traceOfText(ViConstString text)
{
    if (text == nullptr) return 0;
    const char *p = text;
    while (detail::isBlank(*p)) ++p;
    detail::skipTraceWord(p);
    const int n = detail::numberIn(p, kTraceCount);
    while (detail::isBlank(*p)) ++p;
    return *p == '\0' ? n : 0;
}

// A marker by its number as text ("5"), blanks around it allowed.  1..12, or 0.
inline int markerOfText(ViConstString text)
{
    if (text == nullptr) return 0;
    const char *p = text;
    while (detail::isBlank(*p)) ++p;
    const int n = detail::numberIn(p, kMarkerCount);
    while (detail::isBlank(*p)) ++p;
    return *p == '\0' ? n : 0;
}

}  // namespace zemro
