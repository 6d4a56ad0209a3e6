// SPDX-License-Identifier: MIT
// The formatted-I/O scanner on replies that arrive in arbitrary pieces: the
// conversions the driver reads replies with, and viRead, over the fake
// instrument.
//
// Input: a setup byte (bits 0-2 the operation, 7 = all in turn; bit 3
// termination character on; bit 4 read buffer flushed on access; bit 5
// time-out 0 instead of 1 ms), a size byte (the %#s array and the viRead
// count), the chunk pattern (fake_transport.h), then the reply bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_transport.h"
#include "platform/visa/visa.h"

using namespace zemro;

namespace {

ViSession gIo = VI_NULL;

constexpr std::size_t kMessageSize = 257;  // "%256[^\"]": 256 characters and the zero

void check(ViStatus st) { ZEMRO_FUZZ_CHECK(st != VI_ERROR_SYSTEM_ERROR && st != VI_ERROR_ALLOC); }

// An output array the scan may fill: exactly `size` bytes, so any write past
// it is an overflow ASan reports; prefilled so that a store shows.
std::unique_ptr<char[]> array(std::size_t size)
{
    auto a = std::make_unique<char[]>(size);
    std::memset(a.get(), 0x5a, size);
    return a;
}

void counted(bool query, std::size_t size)
{
    auto buf = array(size);
    ViInt32 count = static_cast<ViInt32>(size);
    const ViStatus st = query ? viQueryf(gIo, ":SENS:DET:FUNC?\n", "%#s", &count, buf.get())
                              : viScanf(gIo, "%#s", &count, buf.get());
    check(st);
    if (count == static_cast<ViInt32>(size)) return;  // nothing stored (a mismatch or a failure)
    // Characters stored, then the zero, all inside the array.
    ZEMRO_FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) < size);
    ZEMRO_FUZZ_CHECK(buf[static_cast<std::size_t>(count)] == '\0');
}

template <class Code>
void codeAndMessage(const char *format)
{
    Code code = 0;
    auto message = array(kMessageSize);
    check(viScanf(gIo, format, &code, message.get()));
    if (message[0] != 0x5a) ZEMRO_FUZZ_CHECK(std::memchr(message.get(), '\0', kMessageSize) != nullptr);
}

void raw(std::size_t size)
{
    auto buf = array(size);
    ViUInt32 got = 0xdeadbeef;
    check(viRead(gIo, reinterpret_cast<ViBuf>(buf.get()), static_cast<ViUInt32>(size), &got));
    ZEMRO_FUZZ_CHECK(got <= size);
}

void run(int op, std::size_t size)
{
    switch (op) {
    case 0: {
        ViReal64 v = 0;
        check(viQueryf(gIo, ":SENS:FREQ:STAR?\n", "%lf", &v));
        break;
    }
    case 1: {
        ViInt32 v = 0;
        check(viQueryf(gIo, ":SENS:SWE:POIN?\n", "%d", &v));
        break;
    }
    case 2: counted(true, size); break;
    case 3: counted(false, size); break;
    case 4: codeAndMessage<ViInt32>("%ld,\"%256[^\"]"); break;
    case 5: codeAndMessage<ViInt16>("%hd,\"%256[^\"]"); break;
    case 6: raw(size); break;
    default:
        for (int i = 0; i < 7; ++i) run(i, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::installFakeInstrument();
    ViSession rm = VI_NULL;
    if (viOpenDefaultRM(&rm) != VI_SUCCESS ||
        viOpen(rm, const_cast<ViRsrc>("TCPIP0::fuzz.invalid::5025::SOCKET"), VI_NULL, VI_NULL, &gIo) != VI_SUCCESS)
        fuzz::fail("cannot open the fake instrument");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t setup = in.byte();
    const std::size_t arraySize = in.byte();  // 0 too: a count of zero must store nothing
    fuzz::Feed &f = fuzz::feed();
    viClear(gIo);  // what the last input left behind goes, before the new reply is loaded
    fuzz::loadChunks(in, f);
    f.bytes = in.rest();
    viSetAttribute(gIo, VI_ATTR_TERMCHAR_EN, (setup & 0x08) ? VI_TRUE : VI_FALSE);
    viSetAttribute(gIo, VI_ATTR_RD_BUF_OPER_MODE, (setup & 0x10) ? VI_FLUSH_ON_ACCESS : VI_FLUSH_DISABLE);
    viSetAttribute(gIo, VI_ATTR_TMO_VALUE, (setup & 0x20) ? 0 : 1);
    run(setup & 0x07, arraySize);
    return 0;
}
