/*
 * Picks by the emulator's protocol, yet every case ends in nullptr, so callers get no server.
 */
#include "framed_servers.h"

namespace zemro::sim {

std::unique_ptr<FramedServer> makeFramedServer(Emulator &emulator)
{
    switch (emulator.options().protocol) {
    case Protocol::Socket: break;
    case Protocol::Vxi11: break;
    case Protocol::Hislip: break;
    }
    return nullptr;
}

}  // namespace zemro::sim
