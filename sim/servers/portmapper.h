// SPDX-License-Identifier: MIT
// The portmapper a VXI-11 client asks for the core channel's port: the
// emulator answers it itself on port 111 of its own address (GETPORT of
// version 2, GETADDR of versions 3 and 4, over TCP and UDP alike), or, when
// that port is someone else's, registers the core channel with the
// system's rpcbind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zemro::sim {

constexpr std::uint16_t kPortmapperPort = 111;

// Where the core channel is, as the portmapper tells it.
struct CoreChannel {
    std::uint16_t port = 0;
    int listenFd = -1;    // the core channel's listener, whose address GETADDR names
    bool hidden = false;  // answer port 0, as for a program not registered
};

// The answer to one portmapper call, a record without its mark (or a
// datagram); false when the call cannot be read and gets no answer.
bool portmapperReply(const char *data, std::size_t n, const CoreChannel &core, std::string &reply);

// The core channel's port registered with the system's portmapper (any
// registration of ours before it replaced); false when it refuses.
bool registerWithSystem(std::uint16_t corePort);
void unregisterFromSystem();

}  // namespace zemro::sim
