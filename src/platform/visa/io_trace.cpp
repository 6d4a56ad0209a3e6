// SPDX-License-Identifier: MIT
#include "io_trace.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "status_codes.h"

namespace zemro::visa::trace {
namespace {

// Writes one text line per traced call to the file or stream that the environment names. The
// static in enabled() runs enabledSlow a single time, which settles gOut and gFull before the
// first line is printed, so record can read both without the lock. For each call record formats
// the time, the status and the payload in buffers of its own, with escapeBytes making the payload
// printable, and takes gMutex only to print the finished line.
constexpr std::size_t kDataLimit = 160;  // bytes shown before a payload is abbreviated

std::mutex gMutex;
std::FILE *gOut = nullptr;
// ZEMRO_IO_TRACE_FULL=1: reads and writes carry all their bytes, so that the
// trace is a lossless recording of the dialogue (a replay serves it).
bool gFull = false;

// Unset, empty and exactly "0" mean off; other text turns it on, even "false".
bool fullWanted()
{
    const char *full = std::getenv("ZEMRO_IO_TRACE_FULL");
    return full != nullptr && *full != '\0' && std::strcmp(full, "0") != 0;
}

}  // namespace

// A copy of this layer inside a stand-in VISA library (tests/visa/fake_visa)
// reads a variable of its own, so that its lines never mix with the trace of
// the library that loaded it.
#ifndef ZEMRO_IO_TRACE_VARIABLE
#define ZEMRO_IO_TRACE_VARIABLE "ZEMRO_IO_TRACE"
#endif

bool enabledSlow()
{
    const char *target = std::getenv(ZEMRO_IO_TRACE_VARIABLE);
    if (target == nullptr || *target == '\0') return false;
    gFull = fullWanted();
    if (std::strcmp(target, "-") == 0) {
        gOut = stderr;
        return true;
    }
    // Append mode keeps the lines of earlier runs in the same file.
    gOut = std::fopen(target, "a");
    if (gOut == nullptr) {
        std::fprintf(stderr, "zemro: cannot open I/O trace file %s; tracing is off\n", target);
        return false;
    }
    // Line buffering hands each line on as it ends, so a program that dies later still leaves the
    // lines before it.
    std::setvbuf(gOut, nullptr, _IOLBF, 0);
    return true;
}

void escapeBytes(const void *data, std::size_t count, std::size_t limit, char *out, std::size_t outSize)
{
    const auto *p = static_cast<const unsigned char *>(data);
    std::size_t o = 0;
    auto put = [&](const char *s) {
        // Keeps one byte back for the terminator, so a small buffer cuts the text short, possibly
        // inside an escape, but is not overrun.
        for (; *s && o + 1 < outSize; ++s) out[o++] = *s;
    };
    auto one = [&](unsigned char c) {
        char tmp[8];
        switch (c) {
        case '\n': put("\\n"); return;
        case '\r': put("\\r"); return;
        case '\t': put("\\t"); return;
        case '\\': put("\\\\"); return;
        case '"': put("\\\""); return;
        default:
            if (c >= 0x20 && c < 0x7f) {
                tmp[0] = static_cast<char>(c);
                tmp[1] = '\0';
            } else {
                std::snprintf(tmp, sizeof tmp, "\\x%02X", c);
            }
            put(tmp);
        }
    };
    if (count <= limit) {
        for (std::size_t i = 0; i < count; ++i) one(p[i]);
    } else {
        // With a limit of 160 the head is 120 bytes and the tail 40, so a payload of 1000 bytes
        // reports 840 left out. The quotes in the marker close and reopen the quoted text around
        // it.
        std::size_t head = limit * 3 / 4, tail = limit - head;
        for (std::size_t i = 0; i < head; ++i) one(p[i]);
        char mid[64];
        std::snprintf(mid, sizeof mid, "\"...<%zu bytes>...\"", count - head - tail);
        put(mid);
        for (std::size_t i = count - tail; i < count; ++i) one(p[i]);
    }
    if (outSize) out[o < outSize ? o : outSize - 1] = '\0';
}

void record(ViSession session, const char *op, char dir, const void *data, std::size_t count, ViStatus status,
            const char *note)
{
    if (!enabled()) return;
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    // An escaped byte takes at most four characters (\xNN), so 160 bytes need 640; the rest holds
    // the marker and the terminator.
    char shortBytes[kDataLimit * 4 + 80] = "";
    std::string wholeBytes;
    const char *bytes = shortBytes;
    // Other operations stay abbreviated even in full mode, and a payload within the limit fits
    // shortBytes anyway.
    const bool whole = gFull && count > kDataLimit && data != nullptr && (dir == '<' || dir == '>') &&
                       (std::strcmp(op, "read") == 0 || std::strcmp(op, "write") == 0);
    if (whole) {
        wholeBytes.resize(count * 4 + 1);
        escapeBytes(data, count, count, wholeBytes.data(), wholeBytes.size());
        bytes = wholeBytes.c_str();
    } else if (data != nullptr && count > 0) {
        escapeBytes(data, count, kDataLimit, shortBytes, sizeof shortBytes);
    }
    const char *name = statusName(status);
    char code[24];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    std::lock_guard<std::mutex> lock(gMutex);
    std::fprintf(gOut, "%s.%06ld vi=0x%08X %-5s %c %zu %s%s%s \"%s\"\n", stamp, static_cast<long>(tv.tv_usec),
                 static_cast<unsigned>(session), op, dir, count, name ? name : code, note ? " " : "", note ? note : "",
                 bytes);
}

}  // namespace zemro::visa::trace
