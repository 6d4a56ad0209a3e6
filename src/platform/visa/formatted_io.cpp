// SPDX-License-Identifier: MIT
// printf and scanf with VISA's meanings, on the session's buffers.  Numbers
// are always written and read in the "C" locale: an instrument does not care
// which locale the calling program runs in.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <locale.h>
#include <string>

#include "instr_session.h"

namespace zemro::visa {
namespace {

locale_t cLocale()
{
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches this thread to the "C" locale for the duration of a call.
class CLocaleScope {
public:
    CLocaleScope() : previous_(cLocale() ? ::uselocale(cLocale()) : static_cast<locale_t>(0)) {}
    ~CLocaleScope()
    {
        if (previous_) ::uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t previous_;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// VISA format strings may spell control characters with backslash escapes
// (for callers whose languages have none): \n \r \t \\ \" and \ooo.  Returns
// the character and advances p; an unknown escape stands for the backslash.
char formatEscape(const char *&p)
{
    const char *q = p + 1;
    switch (*q) {
    case 'n': p += 2; return '\n';
    case 'r': p += 2; return '\r';
    case 't': p += 2; return '\t';
    case '\\': p += 2; return '\\';
    case '"': p += 2; return '"';
    default: break;
    }
    if (*q >= '0' && *q <= '7') {
        int v = 0, n = 0;
        while (n < 3 && *q >= '0' && *q <= '7') v = v * 8 + (*q++ - '0'), ++n;
        p = q;
        return static_cast<char>(v);
    }
    ++p;
    return '\\';
}

enum class Length { None,
                    Short,
                    Long,
                    LongLong,
                    LongDouble };

Length parseLength(const char *&p)
{
    if (*p == 'h') {
        ++p;
        if (*p == 'h') ++p;  // hh reads as h: VISA has no byte-sized integers here
        return Length::Short;
    }
    if (*p == 'l') {
        ++p;
        if (*p == 'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    }
    if (*p == 'L') {
        ++p;
        return Length::LongDouble;
    }
    return Length::None;
}

// ---- printf ------------------------------------------------------------------

ViStatus emit(InstrSession &s, const char *conversion, auto value)
{
    char small[512];
    int n = std::snprintf(small, sizeof small, conversion, value);
    if (n < 0) return VI_ERROR_INV_FMT;
    if (static_cast<std::size_t>(n) < sizeof small) return s.put(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conversion, value);
    return s.put(big.data(), static_cast<std::size_t>(n));
}

ViStatus printConversion(InstrSession &s, const char *&p, va_list *ap)
{
    // p is just past '%'.
    std::string conversion = "%";
    while (*p && std::strchr("-+ #0", *p)) conversion += *p++;
    if (*p == '*') {
        conversion += std::to_string(va_arg(*ap, int));
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') conversion += *p++;
    }
    if (*p == '.') {
        conversion += *p++;
        if (*p == '*') {
            conversion += std::to_string(va_arg(*ap, int));
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') conversion += *p++;
        }
    }
    Length len = parseLength(p);
    char conv = *p;
    if (conv == '\0') return VI_ERROR_INV_FMT;
    ++p;
    switch (conv) {
    case 'd':
    case 'i': {
        long long v;
        // %ld is VISA's 32-bit ViInt32, whatever size long has on this host.
        if (len == Length::Short) v = static_cast<ViInt16>(va_arg(*ap, int));
        else if (len == Length::Long) v = va_arg(*ap, ViInt32);
        else if (len == Length::LongLong) v = va_arg(*ap, long long);
        else v = va_arg(*ap, int);
        return emit(s, (conversion + "ll" + conv).c_str(), v);
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        unsigned long long v;
        if (len == Length::Short) v = static_cast<ViUInt16>(va_arg(*ap, unsigned));
        else if (len == Length::Long) v = va_arg(*ap, ViUInt32);
        else if (len == Length::LongLong) v = va_arg(*ap, unsigned long long);
        else v = va_arg(*ap, unsigned);
        return emit(s, (conversion + "ll" + conv).c_str(), v);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (len == Length::LongDouble) return emit(s, (conversion + "L" + conv).c_str(), va_arg(*ap, long double));
        return emit(s, (conversion + conv).c_str(), va_arg(*ap, double));
    case 'c':
        return emit(s, (conversion + 'c').c_str(), va_arg(*ap, int));
    case 's': {
        const char *text = va_arg(*ap, const char *);
        if (text == nullptr) return VI_ERROR_USER_BUF;
        if (conversion == "%") return s.put(text, std::strlen(text));
        return emit(s, (conversion + 's').c_str(), text);
    }
    case '%':
        return s.put("%", 1);
    default:
        return VI_ERROR_NSUP_FMT;
    }
}

ViStatus printFormat(InstrSession &s, const char *p, va_list *ap)
{
    while (*p) {
        if (*p == '%') {
            ++p;
            ViStatus st = printConversion(s, p, ap);
            if (st < VI_SUCCESS) return st;
        } else if (*p == '\\') {
            char c = formatEscape(p);
            ViStatus st = s.put(&c, 1);
            if (st < VI_SUCCESS) return st;
        } else {
            const char *run = p;
            while (*p && *p != '%' && *p != '\\') ++p;
            ViStatus st = s.put(run, static_cast<std::size_t>(p - run));
            if (st < VI_SUCCESS) return st;
        }
    }
    return VI_SUCCESS;
}

// ---- scanf -------------------------------------------------------------------

constexpr ViStatus kMismatch = 1;  // internal: stop scanning, not an error

class Scanner {
public:
    explicit Scanner(InstrSession &s) : s_(s) {}
    int peek() { return s_.peekByte(); }
    void take() { s_.takeByte(); }
    void skipSpace()
    {
        int c;
        while ((c = peek()) >= 0 && isSpace(c)) take();
    }

private:
    InstrSession &s_;
};

// Whether a magnitude read for a conversion fits the type it is stored in.
// Signed targets take [-2^(n-1), 2^(n-1) - 1]; unsigned ones any n-bit
// magnitude (a minus sign wraps, as C's strtoul does).
bool fitsTarget(Length len, bool isUnsigned, bool negative, unsigned long long mag)
{
    unsigned bits = len == Length::Short ? 16 : len == Length::LongLong ? 64
                                                                        : 32;
    unsigned long long maxMag = bits == 64 ? ~0ull : (1ull << bits) - 1;
    if (!isUnsigned) maxMag = (1ull << (bits - 1)) - (negative ? 0 : 1);
    return mag <= maxMag;
}

ViStatus storeInteger(Length len, bool isUnsigned, bool negative, unsigned long long mag, void *out)
{
    // Two's complement by unsigned arithmetic: -2^63 must not be negated as a signed value.
    unsigned long long uv = negative ? 0ull - mag : mag;
    long long sv = static_cast<long long>(uv);
    if (out == nullptr) return VI_ERROR_USER_BUF;
    switch (len) {
    case Length::Short:
        if (isUnsigned) *static_cast<ViUInt16 *>(out) = static_cast<ViUInt16>(uv);
        else *static_cast<ViInt16 *>(out) = static_cast<ViInt16>(sv);
        break;
    case Length::Long:
        if (isUnsigned) *static_cast<ViUInt32 *>(out) = static_cast<ViUInt32>(uv);
        else *static_cast<ViInt32 *>(out) = static_cast<ViInt32>(sv);
        break;
    case Length::LongLong:
        if (isUnsigned) *static_cast<unsigned long long *>(out) = uv;
        else *static_cast<long long *>(out) = sv;
        break;
    default:
        if (isUnsigned) *static_cast<unsigned *>(out) = static_cast<unsigned>(uv);
        else *static_cast<int *>(out) = static_cast<int>(sv);
        break;
    }
    return VI_SUCCESS;
}

int digitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

ViStatus scanInteger(Scanner &in, char conv, Length len, bool suppress, std::size_t width, va_list *ap)
{
    in.skipSpace();
    std::size_t used = 0;
    bool negative = false;
    int c = in.peek();
    if ((c == '+' || c == '-') && used < width) {
        negative = c == '-';
        in.take();
        ++used;
    }
    int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8
                                                             : 10;
    bool any = false;
    if ((conv == 'i' || base == 16) && used < width && in.peek() == '0') {
        in.take();
        ++used;
        any = true;
        c = in.peek();
        if ((c == 'x' || c == 'X') && used < width) {
            in.take();
            ++used;
            base = 16;
            any = false;
        } else if (conv == 'i') {
            base = 8;
        }
    }
    unsigned long long mag = 0;
    bool overflow = false;
    while (used < width && (c = in.peek()) >= 0 && digitValue(c) < base) {
        const unsigned d = static_cast<unsigned>(digitValue(c));
        if (mag > (~0ull - d) / static_cast<unsigned>(base)) overflow = true;
        else mag = mag * static_cast<unsigned>(base) + d;
        in.take();
        ++used;
        any = true;
    }
    if (!any) return kMismatch;
    // A number its target cannot hold is no match: storing it cut to size
    // would hand the caller a different number.
    const bool isUnsigned = conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o';
    if (overflow || !fitsTarget(len, isUnsigned, negative, mag)) return kMismatch;
    if (suppress) return VI_SUCCESS;
    return storeInteger(len, isUnsigned, negative, mag, va_arg(*ap, void *));
}

ViStatus scanReal(Scanner &in, Length len, bool suppress, std::size_t width, va_list *ap)
{
    in.skipSpace();
    // The number is rebuilt as sign, at most kKept significant digits and a
    // decimal exponent, so that a mantissa of any length reads as the number
    // it spells instead of being cut at a buffer's end.
    constexpr std::size_t kKept = 40;
    char text[kKept + 40];
    std::size_t n = 0, used = 0, kept = 0;
    long long exp10 = 0;  // decimal exponent adjustment for digits not kept
    auto digit = [](int c) { return c >= '0' && c <= '9'; };
    auto next = [&](auto pred) {
        int c = in.peek();
        if (used < width && c >= 0 && pred(c)) {
            in.take();
            ++used;
            return c;
        }
        return -1;
    };
    int c = next([](int ch) { return ch == '+' || ch == '-'; });
    if (c == '-') text[n++] = '-';
    std::size_t digits = 0;
    auto addDigit = [&](int d, bool fraction) {
        ++digits;
        if (kept == 0 && d == '0') {  // leading zeros carry no digits
            if (fraction) --exp10;
            return;
        }
        if (kept < kKept) {
            text[n++] = static_cast<char>(d);
            ++kept;
            if (fraction) --exp10;
        } else if (!fraction) {
            ++exp10;  // an integer digit past those kept still scales the number
        }
    };
    while ((c = next(digit)) >= 0) addDigit(c, false);
    if (next([](int ch) { return ch == '.'; }) >= 0)
        while ((c = next(digit)) >= 0) addDigit(c, true);
    if (digits == 0) return kMismatch;
    if (kept == 0) text[n++] = '0', exp10 = 0;
    // The exponent: "1e" reads as 1, as strtod would; the 'e' is then
    // consumed, which a byte stream cannot give back.
    long long expValue = 0;
    if (next([](int ch) { return ch == 'e' || ch == 'E'; }) >= 0) {
        int sign = next([](int ch) { return ch == '+' || ch == '-'; });
        while ((c = next(digit)) >= 0)
            if (expValue < 100000) expValue = expValue * 10 + (c - '0');  // saturates far beyond any double
        if (sign == '-') expValue = -expValue;
    }
    if (suppress) return VI_SUCCESS;
    n += static_cast<std::size_t>(std::snprintf(text + n, sizeof text - n, "e%lld", expValue + exp10));
    const char *begin = text;
    double v = 0;
    auto r = std::from_chars(begin, text + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone on overflow; the caller still wants the
        // value an instrument meant (an overflowed exponent is infinity or 0).
        text[n] = '\0';
        CLocaleScope c;
        v = std::strtod(text, nullptr);
    } else if (r.ec != std::errc()) {
        return kMismatch;
    }
    void *out = va_arg(*ap, void *);
    if (out == nullptr) return VI_ERROR_USER_BUF;
    if (len == Length::Long) *static_cast<double *>(out) = v;
    else if (len == Length::LongDouble) *static_cast<long double *>(out) = v;
    else *static_cast<float *>(out) = static_cast<float>(v);
    return VI_SUCCESS;
}

// %s, %c and %[...]: `member` says which bytes belong to the field.
template <typename Member>
ViStatus scanText(Scanner &in, bool suppress, bool counted, bool terminate, std::size_t width, va_list *ap,
                  Member member)
{
    ViInt32 *countPtr = nullptr;
    char *out = nullptr;
    std::size_t capacity = width;
    if (!suppress) {
        if (counted) {
            countPtr = va_arg(*ap, ViInt32 *);
            if (countPtr == nullptr) return VI_ERROR_USER_BUF;
            // The count is the array's size: room for the terminating zero
            // is kept when one is written.
            std::size_t room = *countPtr > 0 ? static_cast<std::size_t>(*countPtr) : 0;
            if (terminate) room = room > 0 ? room - 1 : 0;
            if (room < capacity) capacity = room;
        }
        out = va_arg(*ap, char *);
        if (out == nullptr) return VI_ERROR_USER_BUF;
    }
    std::size_t n = 0;
    int c;
    while (n < capacity && (c = in.peek()) >= 0 && member(c)) {
        if (out) out[n] = static_cast<char>(c);
        in.take();
        ++n;
    }
    if (n == 0 && !(counted && capacity == 0)) return kMismatch;
    if (out && terminate && (!counted || *countPtr > 0)) out[n] = '\0';
    if (countPtr) *countPtr = static_cast<ViInt32>(n);
    return VI_SUCCESS;
}

// A scan that stops short of its format succeeds, as VISA's does; the
// session remembers it for callers that need every conversion.
ViStatus mismatch(InstrSession &s)
{
    s.scanMismatched();
    return VI_SUCCESS;
}

constexpr std::size_t kNoWidth = static_cast<std::size_t>(-1);

// One conversion of a scan format, as written between its '%' and its
// conversion character.
struct Conversion {
    bool suppress = false;  // '*': read the field, store nothing
    bool counted = false;   // '#': an array's size comes first, and gets the count read
    std::size_t width = kNoWidth;
    Length len = Length::None;
    char conv = '\0';
};

// p is just past the '%'; leaves it just past the conversion character.
ViStatus parseConversion(const char *&p, Conversion &c)
{
    for (;; ++p) {
        if (*p == '*') c.suppress = true;
        else if (*p == '#') c.counted = true;
        else break;
    }
    if (*p >= '0' && *p <= '9') {
        c.width = 0;
        while (*p >= '0' && *p <= '9') c.width = c.width * 10 + static_cast<std::size_t>(*p++ - '0');
        if (c.width == 0) return VI_ERROR_INV_FMT;
    }
    c.len = parseLength(p);
    c.conv = *p;
    if (c.conv == '\0') return VI_ERROR_INV_FMT;
    ++p;
    return VI_SUCCESS;
}

// The members of a %[...] set, ranges such as a-z included; p is just past
// the '[' and is left just past the closing ']'.  A ']' first in the set is
// a member, not its end.
ViStatus parseScanSet(const char *&p, bool (&set)[256], bool &negate)
{
    if (*p == '^') negate = true, ++p;
    const char *first = p;
    while (*p && (*p != ']' || p == first)) {
        unsigned char lo = static_cast<unsigned char>(*p);
        if (p[1] == '-' && p[2] && p[2] != ']') {
            unsigned char hi = static_cast<unsigned char>(p[2]);
            for (unsigned v = lo; v <= hi; ++v) set[v] = true;
            p += 3;
        } else {
            set[lo] = true;
            ++p;
        }
    }
    if (*p != ']') return VI_ERROR_INV_FMT;
    ++p;
    return VI_SUCCESS;
}

// Reads one field into the next output argument; kMismatch when the input
// does not match.  p is just past the conversion character (a %[ set is
// read from there).
ViStatus scanConversion(Scanner &in, const Conversion &c, const char *&p, va_list *ap)
{
    switch (c.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return scanInteger(in, c.conv, c.len, c.suppress, c.width, ap);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return scanReal(in, c.len, c.suppress, c.width, ap);
    case 's':
        in.skipSpace();
        return scanText(in, c.suppress, c.counted, true, c.width, ap, [](int ch) { return !isSpace(ch); });
    case 'c':
        return scanText(in, c.suppress, c.counted, false, c.width == kNoWidth ? 1 : c.width, ap,
                        [](int) { return true; });
    case '[': {
        bool set[256] = {};
        bool negate = false;
        if (parseScanSet(p, set, negate) != VI_SUCCESS) return VI_ERROR_INV_FMT;
        return scanText(in, c.suppress, c.counted, true, c.width, ap,
                        [&set, negate](int ch) { return set[static_cast<unsigned char>(ch)] != negate; });
    }
    case '%':
        in.skipSpace();
        if (in.peek() != '%') return kMismatch;
        in.take();
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_FMT;
    }
}

// The format's text up to its next '%': white space there matches any run
// of white space in the input (none included), any other character (or
// escape) itself.  Takes one piece of it; false on a mismatch.
bool matchLiteral(Scanner &in, const char *&p)
{
    if (isSpace(static_cast<unsigned char>(*p))) {
        while (isSpace(static_cast<unsigned char>(*p))) ++p;
        in.skipSpace();
        return true;
    }
    char want = *p == '\\' ? formatEscape(p) : *p++;
    if (isSpace(static_cast<unsigned char>(want))) {
        in.skipSpace();
        return true;
    }
    if (in.peek() != static_cast<unsigned char>(want)) return false;
    in.take();
    return true;
}

ViStatus scanFormat(InstrSession &s, const char *p, va_list *ap)
{
    Scanner in(s);
    while (*p) {
        if (*p != '%') {
            if (!matchLiteral(in, p)) return mismatch(s);
            continue;
        }
        ++p;
        Conversion c;
        ViStatus st = parseConversion(p, c);
        if (st < VI_SUCCESS) return st;
        st = scanConversion(in, c, p, ap);
        if (st == kMismatch) return mismatch(s);  // later outputs stay as they were
        if (st < VI_SUCCESS) return st;
    }
    return VI_SUCCESS;
}

}  // namespace

ViStatus InstrSession::printf(const char *format, va_list *ap, bool forceFlush)
{
    if (format == nullptr) return VI_ERROR_USER_BUF;
    Operation op(*this);
    CLocaleScope c;
    const std::size_t startLen = writeLength();
    const std::size_t startFlushes = flushCount;
    ViStatus st = printFormat(*this, format, ap);
    if (st < VI_SUCCESS) {
        // A call that fails while formatting sends nothing it has not sent yet.
        if (flushCount == startFlushes) truncateWrite(startLen);
        return st;
    }
    if (forceFlush || writeMode() == VI_FLUSH_ON_ACCESS || (sendEnd() && lastWritten() == '\n'))
        st = flushWrite(forceFlush);  // forced by a query, whose scan follows
    return st;
}

ViStatus InstrSession::scanf(const char *format, va_list *ap)
{
    if (format == nullptr) return VI_ERROR_USER_BUF;
    Operation op(*this);
    beginScan();
    ViStatus st = scanFormat(*this, format, ap);
    return endScan(st);
}

}  // namespace zemro::visa
