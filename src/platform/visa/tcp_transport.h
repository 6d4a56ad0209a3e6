// SPDX-License-Identifier: MIT
// Raw TCP socket transport (TCPIP::host::port::SOCKET).
#pragma once

#include <memory>
#include <string>

#include "transport.h"

namespace zemro::visa {

// Connects to host:port before the deadline.  VI_ERROR_RSRC_NFOUND when the
// name does not resolve, the connection is refused or unreachable, or the
// deadline passes first.  The socket gets TCP_NODELAY.
ViStatus openTcpTransport(const std::string &host, std::uint16_t port, const Deadline &deadline,
                          std::unique_ptr<Transport> &out);

// The connection itself, for transports that speak a protocol over TCP: a
// connected non-blocking socket with TCP_NODELAY and its numeric peer
// address; fails as openTcpTransport does.
ViStatus connectTcp(const std::string &host, std::uint16_t port, const Deadline &deadline, int &fd,
                    std::string &peer);

}  // namespace zemro::visa
