// SPDX-License-Identifier: MIT
// The VXI-11 half of a find: a portmapper call (ONC RPC version 2 over UDP,
// program 100000 version 2, GETPORT) broadcast on each interface.  The call
// is a fixed 56 bytes, written here word by word rather than through an RPC
// library, whose broadcast helper waits seconds and walks interfaces its
// own way.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "discovery.h"

namespace zemro::visa {
namespace {

constexpr std::uint32_t kPortmapperProgram = 100000;
constexpr std::uint32_t kPortmapperVersion = 2;
constexpr std::uint32_t kGetPort = 3;
constexpr std::uint32_t kDeviceCore = 0x0607AF;
constexpr std::uint32_t kDeviceCoreVersion = 1;
constexpr std::uint32_t kTcp = 6;
constexpr std::uint16_t kPortmapperPort = 111;

// When the call goes out again, from the start of the find: a lost
// datagram costs one of these steps, not the whole find.
constexpr std::array<std::chrono::milliseconds, 4> kSendAt = {
    std::chrono::milliseconds(0), std::chrono::milliseconds(100), std::chrono::milliseconds(300),
    std::chrono::milliseconds(700)};

void putWord(std::vector<unsigned char> &out, std::uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(word >> shift));
}

std::vector<unsigned char> getPortCall(std::uint32_t xid)
{
    std::vector<unsigned char> call;
    for (std::uint32_t word : {xid, 0u /*CALL*/, 2u /*RPC version*/, kPortmapperProgram, kPortmapperVersion, kGetPort,
                               0u, 0u /*AUTH_NONE credential*/, 0u, 0u /*AUTH_NONE verifier*/, kDeviceCore,
                               kDeviceCoreVersion, kTcp, 0u})
        putWord(call, word);
    return call;
}

std::uint32_t wordAt(const unsigned char *p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The port of an accepted, successful reply to our call; 0 for anything
// else (another call's reply, a refusal, a program not registered).
std::uint32_t portFromReply(const unsigned char *p, std::size_t n, std::uint32_t xid)
{
    // xid, REPLY, MSG_ACCEPTED, verifier flavour and length, its body,
    // accept status, the port.
    if (n < 28 || wordAt(p) != xid || wordAt(p + 4) != 1 || wordAt(p + 8) != 0) return 0;
    const std::uint32_t verifierLength = wordAt(p + 16);
    if (verifierLength > 400) return 0;
    const std::size_t at = 20 + ((verifierLength + 3) & ~3u);
    if (n < at + 8 || wordAt(p + at) != 0) return 0;
    const std::uint32_t port = wordAt(p + at + 4);
    return port <= 0xFFFF ? port : 0;
}

struct Target {
    int fd = -1;
    sockaddr_in broadcast{};
};

// A socket per interface, bound to its address, so that each call leaves
// by its own interface and the answers come back to it.
std::vector<Target> openTargets(FindNetworks networks, const NoteSink &note)
{
    std::vector<Target> targets;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        note("VXI-11 broadcast: the interfaces cannot be listed: " + std::string(std::strerror(errno)));
        return targets;
    }
    for (const ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        Target t;
        if (i->ifa_flags & IFF_LOOPBACK) {
            if (networks == FindNetworks::External) continue;
            // The loopback network has no broadcast address of its own, but
            // the whole 127/8 answers to its top one.
            t.broadcast.sin_addr.s_addr = htonl(0x7FFFFFFF);
        } else if (networks == FindNetworks::LoopbackOnly) {
            continue;
        } else if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr != nullptr &&
                   reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr.s_addr != INADDR_ANY) {
            // (An address given without one has 0.0.0.0 there.)
            t.broadcast.sin_addr = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr;
        } else {
            continue;
        }
        t.broadcast.sin_family = AF_INET;
        t.broadcast.sin_port = htons(kPortmapperPort);
        t.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (t.fd < 0) continue;
        const int on = 1;
        sockaddr_in local = *reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        local.sin_port = 0;
        if (::setsockopt(t.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::bind(t.fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            note(std::string("VXI-11 broadcast: interface ") + i->ifa_name + " skipped: " + std::strerror(errno));
            ::close(t.fd);
            continue;
        }
        targets.push_back(t);
    }
    ::freeifaddrs(list);
    return targets;
}

std::string dotted(in_addr a)
{
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

void receiveAnswers(const Target &t, std::uint32_t xid, const SightingSink &found)
{
    for (int k = 0; k < 256; ++k) {  // what has come; bounded, should a peer flood us
        unsigned char reply[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(t.fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0) return;
        if (portFromReply(reply, static_cast<std::size_t>(n), xid) == 0) continue;
        const std::string address = dotted(from.sin_addr);
        found({"TCPIP::" + address + "::inst0::INSTR", "VXI-11", address, "", "broadcast"});
    }
}

}  // namespace

void broadcastForVxi11(FindClock::time_point deadline, FindNetworks networks, const SightingSink &found,
                       const NoteSink &note)
{
    std::vector<Target> targets = openTargets(networks, note);
    if (targets.empty()) {
        note(networks == FindNetworks::LoopbackOnly ? "VXI-11 broadcast: the loopback interface is down"
                                                    : "VXI-11 broadcast: no IPv4 interface with a broadcast address is up");
        return;
    }
    const std::uint32_t xid = std::random_device{}();
    const std::vector<unsigned char> call = getPortCall(xid);
    const FindClock::time_point start = FindClock::now();
    std::size_t sent = 0;
    std::vector<pollfd> fds;
    for (const Target &t : targets) fds.push_back({t.fd, POLLIN, 0});
    for (;;) {
        const FindClock::time_point now = FindClock::now();
        if (now >= deadline) break;
        while (sent < kSendAt.size() && start + kSendAt[sent] <= now) {
            for (const Target &t : targets)
                ::sendto(t.fd, call.data(), call.size(), 0, reinterpret_cast<const sockaddr *>(&t.broadcast),
                         sizeof t.broadcast);
            ++sent;
        }
        FindClock::time_point wake = deadline;
        if (sent < kSendAt.size() && start + kSendAt[sent] < wake) wake = start + kSendAt[sent];
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(ms)) < 0 && errno != EINTR) break;
        for (std::size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents & POLLIN) receiveAnswers(targets[k], xid, found);
    }
    for (const Target &t : targets) ::close(t.fd);
}

}  // namespace zemro::visa
