// SPDX-License-Identifier: MIT
#include "usbtmc_transport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fstream>
#include <thread>

#include "resource_name.h"

#if __has_include(<linux/usb/tmc.h>)
#include <linux/usb/tmc.h>
#endif

// The ioctls of the kernel's usbtmc driver, as its public uapi header
// <linux/usb/tmc.h> numbers them, for systems that lack that header.
#ifndef USBTMC_IOC_NR
#define USBTMC_IOC_NR 91
#endif
#ifndef USBTMC_IOCTL_CLEAR
#define USBTMC_IOCTL_CLEAR _IO(USBTMC_IOC_NR, 2)
#endif
#ifndef USBTMC_IOCTL_SET_TIMEOUT
#define USBTMC_IOCTL_SET_TIMEOUT _IOW(USBTMC_IOC_NR, 10, __u32)
#endif
#ifndef USBTMC488_IOCTL_READ_STB
#define USBTMC488_IOCTL_READ_STB _IOR(USBTMC_IOC_NR, 18, unsigned char)
#endif
#ifndef USBTMC_IOCTL_MSG_IN_ATTR
#define USBTMC_IOCTL_MSG_IN_ATTR _IOR(USBTMC_IOC_NR, 24, __u8)
#endif
#ifndef USBTMC488_IOCTL_WAIT_SRQ
#define USBTMC488_IOCTL_WAIT_SRQ _IOW(USBTMC_IOC_NR, 23, __u32)
#endif
#ifndef USBTMC_IOCTL_CANCEL_IO
#define USBTMC_IOCTL_CANCEL_IO _IO(USBTMC_IOC_NR, 35)
#endif

namespace zemro::visa {
namespace {

// The driver refuses time-outs under 100 ms; an operation with less left
// than that gets 100 ms, and one with no limit a day at a time.
constexpr unsigned kMinTimeoutMs = 100;
constexpr unsigned kNoLimitMs = 24u * 3600u * 1000u;
// bmTransferAttributes of the last DEV_DEP_MSG_IN: bit 0 is EOM.
constexpr unsigned char kEndOfMessage = 0x01;

class NodeDevice : public UsbtmcDevice {
public:
    explicit NodeDevice(int fd) : fd_(fd) {}
    ~NodeDevice() override { close(); }
    int readFd() const override { return fd_; }
    int writeFd() const override { return fd_; }
    int control(unsigned long request, void *arg) override { return ::ioctl(fd_, request, arg); }
    void close() override
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

ViStatus statusOf(int error)
{
    switch (error) {
    case ETIMEDOUT:
    case EAGAIN: return VI_ERROR_TMO;
    case ENODEV:
    case ESHUTDOWN:
    case EPIPE:
    case EBADF: return VI_ERROR_CONN_LOST;
    case ECANCELED: return VI_ERROR_ABORT;
    default: return VI_ERROR_IO;
    }
}

class UsbtmcTransport : public Transport {
public:
    explicit UsbtmcTransport(std::unique_ptr<UsbtmcDevice> device) : device_(std::move(device)) {}
    ~UsbtmcTransport() override { close(); }

    ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline, std::size_t &sent) override
    {
        sent = 0;
        if (closed_) return VI_ERROR_CONN_LOST;
        if (more_) {
            // A piece of a longer message: the kernel ends every write(2)
            // with EOM, so the pieces go out together with the last one.
            pending_.append(reinterpret_cast<const char *>(data), count);
            sent = count;
            return VI_SUCCESS;
        }
        const char *bytes = reinterpret_cast<const char *>(data);
        std::size_t length = count;
        if (!pending_.empty()) {
            pending_.append(bytes, count);
            bytes = pending_.data();
            length = pending_.size();
        }
        ViStatus st = applyTimeout(deadline);
        std::size_t done = 0;
        while (st >= VI_SUCCESS && done < length) {
            const ssize_t n = ::write(device_->writeFd(), bytes + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) st = statusOf(errno);
            else done += static_cast<std::size_t>(n);
        }
        // What of this call's own bytes went out.
        const std::size_t before = length - count;
        sent = done > before ? done - before : 0;
        pending_.clear();
        return st;
    }

    ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end) override
    {
        got = 0;
        end = false;
        if (closed_) return VI_ERROR_CONN_LOST;
        const ViStatus st = applyTimeout(deadline);
        if (st < VI_SUCCESS) return st;
        ssize_t n;
        do n = ::read(device_->readFd(), buf, count);
        while (n < 0 && errno == EINTR);
        if (n < 0) return statusOf(errno);
        unsigned char attributes = 0;
        const bool told = device_->control(USBTMC_IOCTL_MSG_IN_ATTR, &attributes) == 0;
        if (n == 0 && !(told && (attributes & kEndOfMessage))) return VI_ERROR_CONN_LOST;
        got = static_cast<std::size_t>(n);
        // Without the attribute (an old kernel), a short read is the end.
        end = told ? (attributes & kEndOfMessage) != 0 : got < count;
        return VI_SUCCESS;
    }

    bool framesMessages() const override { return true; }
    void continueMessage(bool on) override { more_ = on; }

    ViStatus clear(std::size_t &discarded) override
    {
        discarded = 0;
        pending_.clear();
        if (closed_) return VI_ERROR_CONN_LOST;
        return device_->control(USBTMC_IOCTL_CLEAR, nullptr) == 0 ? VI_SUCCESS : statusOf(errno);
    }

    ViStatus readStatusByte(ViUInt16 &stb, const Deadline &deadline) override
    {
        if (closed_) return VI_ERROR_CONN_LOST;
        const ViStatus st = applyTimeout(deadline);
        if (st < VI_SUCCESS) return st;
        unsigned char value = 0;
        if (device_->control(USBTMC488_IOCTL_READ_STB, &value) != 0) return statusOf(errno);
        stb = value;
        return VI_SUCCESS;
    }

    // The driver tells a service request through USBTMC488_IOCTL_WAIT_SRQ
    // (the device's interrupt endpoint): a thread of ours waits in it, a
    // tenth of a second at a time so that a close ends it soon.  A device
    // without that endpoint refuses the ioctl at once: no requests then.
    ViStatus enableServiceRequests(ServiceRequestSink sink, const Deadline &) override
    {
        if (closed_) return VI_ERROR_CONN_LOST;
        if (srqThread_.joinable()) return VI_SUCCESS;
        __u32 none = 0;
        const bool pending = device_->control(USBTMC488_IOCTL_WAIT_SRQ, &none) == 0;
        if (!pending && errno != ETIMEDOUT) return VI_ERROR_NSUP_OPER;
        sink_ = std::move(sink);
        if (pending) sink_();
        srqThread_ = std::thread([this] {
            while (!stopping_.load()) {
                __u32 ms = 100;
                if (device_->control(USBTMC488_IOCTL_WAIT_SRQ, &ms) == 0) sink_();
                else if (errno != ETIMEDOUT && errno != EINTR) break;
            }
        });
        return VI_SUCCESS;
    }

    void abort() override
    {
        // Ends a transfer under way; a kernel without the ioctl lets it run
        // to its time-out.
        if (!closed_) device_->control(USBTMC_IOCTL_CANCEL_IO, nullptr);
    }

    void close() override
    {
        if (closed_) return;
        closed_ = true;
        stopping_.store(true);
        if (srqThread_.joinable()) srqThread_.join();
        device_->close();
    }

    ViStatus setOption(ViAttr, bool) override { return VI_ERROR_NSUP_ATTR; }
    ViStatus getOption(ViAttr, bool &) const override { return VI_ERROR_NSUP_ATTR; }
    const char *peerAddress() const override { return ""; }

private:
    // The kernel's time-out for the next transfer, from what is left of the
    // operation's deadline; set only when it changes.
    ViStatus applyTimeout(const Deadline &deadline)
    {
        unsigned ms = kNoLimitMs;
        if (!deadline.isInfinite()) {
            const int left = deadline.pollTimeout();
            if (left <= 0) return VI_ERROR_TMO;
            ms = left < static_cast<int>(kMinTimeoutMs) ? kMinTimeoutMs : static_cast<unsigned>(left);
        }
        if (ms == timeoutMs_) return VI_SUCCESS;
        __u32 value = ms;
        if (device_->control(USBTMC_IOCTL_SET_TIMEOUT, &value) != 0) return statusOf(errno);
        timeoutMs_ = ms;
        return VI_SUCCESS;
    }

    std::unique_ptr<UsbtmcDevice> device_;
    std::string pending_;
    bool more_ = false;
    bool closed_ = false;
    unsigned timeoutMs_ = 0;
    ServiceRequestSink sink_;
    std::atomic<bool> stopping_{false};
    std::thread srqThread_;  // last: it uses the members above
};

std::string readLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

std::unique_ptr<UsbtmcDevice> openUsbtmcNode(const std::string &path, int &error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    return std::make_unique<NodeDevice>(fd);
}

std::unique_ptr<Transport> makeUsbtmcTransport(std::unique_ptr<UsbtmcDevice> device)
{
    return std::make_unique<UsbtmcTransport>(std::move(device));
}

std::vector<UsbtmcNode> listUsbtmcNodes(const std::string &sysRoot)
{
    std::vector<UsbtmcNode> nodes;
    const std::string dir = sysRoot + "/class/usbmisc";
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return nodes;
    while (const dirent *e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "usbtmc", 6) != 0) continue;
        // device/ is the USB interface; its parent, the device with the ids.
        const std::string usb = dir + "/" + e->d_name + "/device/..";
        const std::string vendor = readLine(usb + "/idVendor"), product = readLine(usb + "/idProduct");
        if (vendor.empty() || product.empty()) continue;
        UsbtmcNode n;
        n.node = e->d_name;
        n.vendorId = static_cast<std::uint16_t>(std::strtoul(vendor.c_str(), nullptr, 16));
        n.productId = static_cast<std::uint16_t>(std::strtoul(product.c_str(), nullptr, 16));
        n.serial = readLine(usb + "/serial");
        char ids[40];
        std::snprintf(ids, sizeof ids, "USB0::0x%04X::0x%04X::", n.vendorId, n.productId);
        n.resource = ids + n.serial + "::INSTR";
        nodes.push_back(std::move(n));
    }
    ::closedir(d);
    return nodes;
}

ViStatus openUsbtmcTransport(const ResourceName &name, std::unique_ptr<Transport> &out, std::string &why,
                             const std::string &sysRoot, const std::string &devRoot)
{
    for (const UsbtmcNode &n : listUsbtmcNodes(sysRoot)) {
        if (n.vendorId != name.vendorId || n.productId != name.productId || n.serial != name.serial) continue;
        const std::string path = devRoot + "/" + n.node;
        int error = 0;
        auto device = openUsbtmcNode(path, error);
        if (!device) {
            why = path + ": " + std::strerror(error);
            return error == EBUSY ? VI_ERROR_RSRC_LOCKED : VI_ERROR_IO;
        }
        out = makeUsbtmcTransport(std::move(device));
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

}  // namespace zemro::visa
