// SPDX-License-Identifier: MIT
// Parsing of VISA resource descriptors: the TCP/IP interface and USB-TMC.
#pragma once

#include <cstdint>
#include <string>

#include "visa.h"

namespace zemro::visa {

enum class ResourceKind { Socket,
                          Vxi11Instr,
                          HislipInstr,
                          UsbtmcInstr };

struct ResourceName {
    ResourceKind kind = ResourceKind::Socket;
    std::uint16_t board = 0;
    std::string host;  // without the brackets of an IPv6 literal
    bool ipv6Literal = false;
    std::uint16_t port = 0;  // SOCKET and HiSLIP (4880 when not given)
    std::string device;      // VXI-11 device ("inst0" when not given), HiSLIP "hislipN"
    std::string canonical;   // e.g. "TCPIP0::127.0.0.1::5025::SOCKET"
    // USB-TMC: USB[board]::VID::PID::SERIAL[::IFACE]::INSTR.
    std::uint16_t vendorId = 0, productId = 0;
    std::string serial;
};

// VI_SUCCESS, VI_ERROR_INV_RSRC_NAME for a malformed descriptor, or
// VI_ERROR_RSRC_NFOUND for a descriptor of another interface (GPIB, ASRL,
// VXI, a USB RAW resource, ...) this library has no transport for, which
// the system's VISA library may serve.
ViStatus parseResourceName(const char *text, ResourceName &out);

}  // namespace zemro::visa
