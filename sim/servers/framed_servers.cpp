// SPDX-License-Identifier: MIT
#include "framed_servers.h"

#include "hislip_server.h"
#include "vxi11_server.h"

namespace zemro::sim {

std::unique_ptr<FramedServer> makeFramedServer(FramedHost &emulator, Protocol protocol)
{
    switch (protocol) {
    // The emulator serves the raw socket itself, so this case, like a value outside the enum, ends
    // at the nullptr below.
    case Protocol::Socket: break;
    case Protocol::Vxi11: return std::make_unique<Vxi11Server>(emulator);
    case Protocol::Hislip: return std::make_unique<HislipServer>(emulator);
    }
    return nullptr;
}

}  // namespace zemro::sim
