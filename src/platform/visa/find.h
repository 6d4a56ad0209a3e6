// SPDX-License-Identifier: MIT
// Finding instruments on the network: what viFindRsrc lists, with what the
// driver's own find (ZEMRO_FindResources, `zemro find`) tells besides.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "visa.h"

namespace zemro::visa {

// Which networks a find searches.
enum class FindNetworks {
    External,      // every IPv4 interface with a broadcast address; DNS-SD on every interface
    WithLoopback,  // those and the loopback network (127/8)
    LoopbackOnly,  // the loopback network alone: nothing leaves the host
};

struct FindOptions {
    // The whole find, identification included, ends this long after it
    // started (plus the few milliseconds its threads take to report).
    std::chrono::milliseconds timeout{1000};
    bool identify = false;  // ask each resource "*IDN?", all at once
    FindNetworks networks = FindNetworks::External;
    // Where the kernel's usbtmc nodes are listed (another root for tests).
    std::string sysRoot = "/sys";
};

struct FoundResource {
    std::string resource;        // "TCPIP::10.0.0.5::hislip0,4880::INSTR"
    std::string transport;       // "VXI-11", "HiSLIP", "socket" or "USB-TMC"
    std::string address;         // IPv4, dotted ("" for USB-TMC)
    std::string hostName;        // DNS-SD's name of the host, "" when only a broadcast saw the host
    std::string via;             // "broadcast", "mDNS", "broadcast+mDNS" or "usbtmc" (the kernel's driver)
    std::string identification;  // the "*IDN?" reply, "" when not asked or not answered in time
};

struct FindOutcome {
    // One per resource, sorted by address, then VXI-11, HiSLIP, socket.
    std::vector<FoundResource> resources;
    // What could not run ("mDNS: no Avahi daemon is running; ...").
    std::vector<std::string> notes;
};

// Runs both discoveries side by side, lists the kernel's usbtmc nodes, and keeps the resources `expression`
// (VISA's pattern, e.g. "?*" or "TCPIP?*::INSTR") matches.  VI_SUCCESS
// also when nothing was found; VI_ERROR_INV_EXPR for a bad pattern.
ViStatus findResources(const char *expression, const FindOptions &options, FindOutcome &outcome);

}  // namespace zemro::visa
