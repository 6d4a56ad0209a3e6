// SPDX-License-Identifier: MIT
// USB-TMC on Linux through the kernel's usbtmc driver, without any VISA
// library: USB[board]::VID::PID::SERIAL[::IFACE]::INSTR opens the
// /dev/usbtmcN whose device sysfs names by that vendor id, product id and
// serial number.  The kernel does the protocol: a write(2) is one message
// sent with EOM, a read(2) returns the instrument's message (its end told by
// USBTMC_IOCTL_MSG_IN_ATTR), and the time-out, the device clear, the
// status byte and the service requests are its ioctls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport.h"

namespace zemro::visa {

struct ResourceName;

// The kernel's side of one device, injectable for tests: the file
// descriptors to read and write (the same one for a real device) and its
// ioctls.
class UsbtmcDevice {
public:
    virtual ~UsbtmcDevice() = default;
    virtual int readFd() const = 0;
    virtual int writeFd() const = 0;
    // ioctl(2) on the device: 0 or -1 with errno.
    virtual int control(unsigned long request, void *arg) = 0;
    virtual void close() = 0;
};

// A /dev/usbtmcN opened by path.
std::unique_ptr<UsbtmcDevice> openUsbtmcNode(const std::string &path, int &error);

std::unique_ptr<Transport> makeUsbtmcTransport(std::unique_ptr<UsbtmcDevice> device);

// One usbtmc node of sysfs with what identifies its device.
struct UsbtmcNode {
    std::string node;  // "usbtmc0"
    std::uint16_t vendorId = 0, productId = 0;
    std::string serial;
    std::string resource;  // "USB0::0x0AAD::0x0117::100042::INSTR"
};
// Every node the kernel's usbtmc driver has made, from `sysRoot`
// (/sys; another root for tests).  For discovery (viFindRsrc).
std::vector<UsbtmcNode> listUsbtmcNodes(const std::string &sysRoot = "/sys");

// Opens the node that matches `name`: VI_ERROR_RSRC_NFOUND when none does,
// VI_ERROR_RSRC_BUSY-like failures of open(2) as VI_ERROR_RSRC_NFOUND with
// the reason in `why`.
ViStatus openUsbtmcTransport(const ResourceName &name, std::unique_ptr<Transport> &out, std::string &why,
                             const std::string &sysRoot = "/sys", const std::string &devRoot = "/dev");

}  // namespace zemro::visa
