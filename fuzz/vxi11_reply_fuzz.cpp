// SPDX-License-Identifier: MIT
// The VXI-11 client's reply reader: a session on the emulator's VXI-11
// server, whose next core-channel reply is replaced by the input's bytes
// (record marks, RPC header, results and data as they stand), answering one
// I/O operation.  Whatever the bytes, the operation must end, within its
// time-out, in a status, and the session must close.
//
// Input: the operation (one byte: a query, a write, a read, a serial poll or a
// device clear; the reply replaced is that of its device_read, or of the call
// it makes), a flag byte (bit 0: the call's own xid written over bytes 4
// to 7, so that the reader gets past its first check), then the reply.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "emulator.h"
#include "input.h"
#include "platform/visa/visa.h"
#include "servers/vxi11_server.h"

using namespace zemro;

namespace {

zemro::sim::Emulator *gSim = nullptr;
zemro::sim::Vxi11Server *gServer = nullptr;
ViSession gRm = VI_NULL;

constexpr ViUInt32 kTimeoutMs = 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zemro::sim::EmulatorOptions o;
    o.protocol = zemro::sim::Protocol::Vxi11;
    o.bindAddress = "127.91.0.1";  // its own portmapper on port 111 of this address (root)
    gSim = new zemro::sim::Emulator(o);
    if (!gSim->start()) fuzz::fail("the emulator cannot serve VXI-11 on 127.91.0.1 (port 111 needs root)");
    gSim->setRecording(false);
    gServer = dynamic_cast<zemro::sim::Vxi11Server *>(gSim->framedServer());
    if (gServer == nullptr) fuzz::fail("the emulator has no VXI-11 server");
    if (viOpenDefaultRM(&gRm) != VI_SUCCESS) fuzz::fail("no resource manager");
    // The leak check at exit finds the server's threads joined.
    std::atexit([] { gSim->stop(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t operation = in.byte();
    const std::uint8_t flags = in.byte();

    // A session of its own per input: a spoilt reply may end the link.
    ViSession vi = VI_NULL;
    if (viOpen(gRm, const_cast<ViRsrc>("TCPIP::127.91.0.1::inst0::INSTR"), VI_NULL, 2000, &vi) != VI_SUCCESS)
        fuzz::fail("cannot open a session on the emulator");
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs);
    // The procedure whose reply is replaced: the read of a query or of a
    // read, else the call the operation makes.
    static constexpr std::uint32_t kProcedure[] = {12 /* device_read */, 11 /* device_write */, 12,
                                                   13 /* device_readstb */, 15 /* device_clear */};
    const int op = operation % 5;
    gServer->replaceNextReply(kProcedure[op], in.rest(), (flags & 1) != 0);

    ViStatus st = VI_SUCCESS;
    ViByte buf[512];
    ViUInt32 count = 0;
    switch (op) {
    case 0: {
        char idn[256] = "";
        st = viQueryf(vi, "*IDN?\n", "%255[^\n]", idn);
        break;
    }
    case 1: st = viWrite(vi, reinterpret_cast<ViConstBuf>("*CLS\n"), 5, &count); break;
    case 2:
        viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &count);
        st = viRead(vi, buf, sizeof buf, &count);
        ZEMRO_FUZZ_CHECK(count <= sizeof buf);
        break;
    case 3: {
        ViUInt16 stb = 0;
        st = viReadSTB(vi, &stb);
        if (st == VI_SUCCESS) ZEMRO_FUZZ_CHECK(stb <= 0xFF);
        break;
    }
    default: st = viClear(vi); break;
    }
    (void)st;
    ZEMRO_FUZZ_CHECK(viClose(vi) == VI_SUCCESS);
    // An operation that failed before its call went out leaves the
    // replacement armed; the next input's session must start clean.
    gServer->replaceNextReply(0xFFFFFFFFu, std::string(), false);
    // The server's threads of this input's connections (its portmapper
    // query and its core channel) end before the next input, so that the
    // leak check after an input never meets the buffers of one still
    // serving, and no input finds threads of an earlier one.
    for (int i = 0; i < 2000 && gServer->connectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZEMRO_FUZZ_CHECK(gServer->connectionCount() == 0);
    return 0;
}
