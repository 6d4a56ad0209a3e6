// SPDX-License-Identifier: MIT
// The emulator's DNS-SD records, published through the Avahi daemon, so
// that a find on the network (ours, lxi-tools', zeroconf's) sees what it
// serves: _vxi-11._tcp, _hislip._tcp and _scpi-raw._tcp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zemro::sim {

struct AdvertisedService {
    std::string type;  // "_hislip._tcp"
    std::uint16_t port = 0;
};

// The services of the emulator's resource strings ("TCPIP::a::hislip0,4880::INSTR",
// "TCPIP::a::inst0::INSTR", "TCPIP::a::5025::SOCKET").
std::vector<AdvertisedService> servicesOf(const std::vector<std::string> &resources);

class DnsSdAdvertiser {
public:
    // Publishes the services under `instanceName` (renamed "... #2" should
    // another host hold it) with the identification's fields as TXT records,
    // on the interface that holds `bindAddress` (every interface for
    // 0.0.0.0).  While no daemon runs it waits for one; the records go away
    // with the object.
    DnsSdAdvertiser(std::string instanceName, const std::string &identification, const std::string &bindAddress,
                    std::vector<AdvertisedService> services);
    ~DnsSdAdvertiser();
    DnsSdAdvertiser(const DnsSdAdvertiser &) = delete;
    DnsSdAdvertiser &operator=(const DnsSdAdvertiser &) = delete;

    // "" while all is well or it waits for a daemon; otherwise why nothing is
    // published (also "built without Avahi").
    std::string problem() const;
    // Waits up to `ms` for the records to be established on the network;
    // false when they are not (at once when no daemon runs or it failed).
    bool waitEstablished(int ms) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
