// SPDX-License-Identifier: MIT
// The trace block reader: ZEMRO_FetchYTrace on a driver session whose
// instrument is the fake, answering ":TRAC? TRACE1" with the input's bytes.
//
// Input: the array length (two bytes, little-endian, signed), the chunk
// pattern (fake_transport.h), then the reply.
#include <cstdint>
#include <cstring>
#include <memory>

#include "ZEMRO.h"
#include "fake_transport.h"
#include "platform/ivi/ivi.h"
#include "platform/visa/visa.h"

using namespace zemro;

namespace {
ViSession gVi = VI_NULL;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ::setenv("ZEMRO_CONFIG", "/nonexistent/zemro-fuzz.conf", 1);  // no logical names from the user's file
    fuzz::installFakeInstrument();
    // No ID query and no reset: creating the session only writes (*CLS), so
    // the fake has nothing to answer before the first input.
    if (ZEMRO_InitWithOptions(const_cast<ViRsrc>("TCPIP0::fuzz.invalid::5025::SOCKET"), VI_FALSE, VI_FALSE,
                              const_cast<ViString>(""), &gVi) != VI_SUCCESS)
        fuzz::fail("cannot open a driver session on the fake instrument");
    // Silence ends an operation at once instead of after the driver's 10 s.
    viSetAttribute(Ivi_IOSession(gVi), VI_ATTR_TMO_VALUE, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const auto arrayLength = static_cast<ViInt32>(static_cast<std::int16_t>(in.u16()));
    fuzz::Feed &f = fuzz::feed();
    viClear(Ivi_IOSession(gVi));
    fuzz::loadChunks(in, f);
    f.bytes = in.rest();

    // Exactly as many doubles as the caller says it has (none for a length of
    // 0 or less), so that a value stored past the end is an overflow ASan sees.
    const std::size_t capacity = arrayLength > 0 ? static_cast<std::size_t>(arrayLength) : 0;
    auto amplitude = std::make_unique<ViReal64[]>(capacity);
    ViInt32 actual = -12345;
    const ViStatus st = ZEMRO_FetchYTrace(gVi, "TRACE1", arrayLength, &actual, amplitude.get());
    ZEMRO_FUZZ_CHECK(st != IVI_ERROR_NULL_POINTER);
    if (actual != -12345) ZEMRO_FUZZ_CHECK(actual >= 0 && static_cast<std::size_t>(actual) <= capacity);
    return 0;
}
