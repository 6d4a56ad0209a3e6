// SPDX-License-Identifier: MIT
// What the two discoveries of a find report, and where they report it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "find.h"

namespace zemro::visa {

using FindClock = std::chrono::steady_clock;

// One service one discovery has seen; the find merges them by resource.
struct Sighting {
    std::string resource;   // "TCPIP::10.0.0.5::inst0::INSTR"
    std::string transport;  // "VXI-11", "HiSLIP" or "socket"
    std::string address;    // the host's IPv4 address, dotted
    std::string hostName;   // as DNS-SD names it ("bench-sa.local"), "" from a broadcast
    std::string via;        // "broadcast" or "mDNS"
};

// Called from the discovery's own thread; must not block.
using SightingSink = std::function<void(const Sighting &)>;
// A sentence for the user about a discovery that could not run in full
// ("mDNS: no Avahi daemon is running; ...").
using NoteSink = std::function<void(const std::string &)>;

// VXI-11: the portmapper's GETPORT for the core channel, broadcast on every
// IPv4 interface that has a broadcast address, or the loopback network, as
// `networks` says, sent again while the time lasts, since a datagram may be
// lost; every answer that names a port is a VXI-11 instrument.
void broadcastForVxi11(FindClock::time_point deadline, FindNetworks networks, const SightingSink &found,
                       const NoteSink &note);

// DNS-SD over mDNS through the Avahi daemon: _lxi._tcp, _vxi-11._tcp,
// _hislip._tcp and _scpi-raw._tcp, each service resolved to its IPv4
// address and port (with LoopbackOnly on the loopback interface alone, so
// that the daemon asks nothing of the network).  Without a daemon it notes
// so and returns at once.
void browseDnsSd(FindClock::time_point deadline, FindNetworks networks, const SightingSink &found, const NoteSink &note);

}  // namespace zemro::visa
