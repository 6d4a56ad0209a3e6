// SPDX-License-Identifier: MIT
// Cuts a fuzz input into a few leading setup bytes and the data behind them.
// The layout is plain (setup first, payload last) so that seed files can be
// written by hand and read in a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zemro::fuzz {

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : p_(data), n_(size) {}

    // The next byte, 0 once the input is used up (short inputs stay valid).
    std::uint8_t byte()
    {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    std::uint16_t u16()
    {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    // Up to `count` bytes, fewer when the input ends first.
    std::string take(std::size_t count)
    {
        if (count > n_) count = n_;
        std::string s(reinterpret_cast<const char *>(p_), count);
        p_ += count;
        n_ -= count;
        return s;
    }
    std::string rest() { return take(n_); }

private:
    const std::uint8_t *p_;
    std::size_t n_;
};

// Aborts with a message libFuzzer shows next to the crash input.
[[noreturn]] void fail(const char *what);
#define ZEMRO_FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) ::zemro::fuzz::fail(__FILE__ ": check failed: " #cond); \
    } while (0)

}  // namespace zemro::fuzz
