// SPDX-License-Identifier: MIT
// Resource descriptors: the parser, its canonical form, and viOpen on them
// (served in-process, so nothing connects).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_transport.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa.h"

using namespace zemro;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::installFakeInstrument();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);  // cut at a zero byte, as C would

    visa::ResourceName rn;
    const ViStatus st = visa::parseResourceName(text.c_str(), rn);
    ZEMRO_FUZZ_CHECK(st == VI_SUCCESS || st == VI_ERROR_INV_RSRC_NAME || st == VI_ERROR_RSRC_NFOUND);
    if (st == VI_SUCCESS) {
        // The canonical form names the same resource and is its own canonical form.
        visa::ResourceName again;
        ZEMRO_FUZZ_CHECK(visa::parseResourceName(rn.canonical.c_str(), again) == VI_SUCCESS);
        ZEMRO_FUZZ_CHECK(again.canonical == rn.canonical);
        ZEMRO_FUZZ_CHECK(again.kind == rn.kind && again.board == rn.board && again.host == rn.host &&
                         again.ipv6Literal == rn.ipv6Literal && again.port == rn.port && again.device == rn.device);
    }

    ViSession rm = VI_NULL, vi = VI_NULL;
    ZEMRO_FUZZ_CHECK(viOpenDefaultRM(&rm) == VI_SUCCESS);
    const ViStatus open = viOpen(rm, text.c_str(), VI_NULL, VI_NULL, &vi);
    if (st < VI_SUCCESS) ZEMRO_FUZZ_CHECK(open == st);
    else ZEMRO_FUZZ_CHECK(open == VI_SUCCESS);  // every kind is served in-process
    if (open == VI_SUCCESS) {
        // Exactly the caller's ViChar[256], on the heap so that one byte too many shows.
        auto name = std::make_unique<char[]>(256);
        ZEMRO_FUZZ_CHECK(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name.get()) == VI_SUCCESS);
        ZEMRO_FUZZ_CHECK(rn.canonical.compare(0, 255, name.get()) == 0);
        auto host = std::make_unique<char[]>(256);
        ZEMRO_FUZZ_CHECK(viGetAttribute(vi, VI_ATTR_TCPIP_HOSTNAME, host.get()) == VI_SUCCESS);
        ViUInt16 port = 0;
        ZEMRO_FUZZ_CHECK(viGetAttribute(vi, VI_ATTR_TCPIP_PORT, &port) == VI_SUCCESS && port == rn.port);
    }
    ZEMRO_FUZZ_CHECK(viClose(rm) == VI_SUCCESS);  // closes vi with it
    return 0;
}
