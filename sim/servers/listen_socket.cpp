// SPDX-License-Identifier: MIT
#include "listen_socket.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zemro::sim {

int bindSocket(const std::string &address, std::uint16_t port, int type, std::uint16_t *bound)
{
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len;
    bool ok;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ok = ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) == 1;
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ok = ::inet_pton(AF_INET, address.c_str(), &a->sin_addr) == 1;
        len = sizeof *a;
    }
    if (!ok) errno = EINVAL;
    if (!ok || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, SOMAXCONN) != 0)) {
        const int why = errno;  // for the caller's message, whatever close does
        ::close(fd);
        errno = why;
        return -1;
    }
    if (bound != nullptr) {
        len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        *bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                          : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    }
    return fd;
}

std::string listenFailure(const std::string &address, std::uint16_t port, int error)
{
    return "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(error);
}

namespace {

bool loopbackPeer(int fd)
{
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0) return false;
    if (peer.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in &>(peer).sin_addr.s_addr) >> 24) == 127;
    if (peer.ss_family != AF_INET6) return false;
    const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

}  // namespace

// A trace is megabytes sent to a client on the same host.  A pacing
// congestion control (BBR, the system default on some hosts) spreads such a
// reply out at its estimate of the path's bandwidth, which on loopback is
// only what it last saw the client read, and so holds a transfer well below
// what the two processes can copy; a window-based one sends as fast as the
// client reads.  Other peers keep the host's choice.
void sendUnpacedToLoopback(int fd)
{
    char current[16] = {};
    socklen_t len = sizeof current;
    if (!loopbackPeer(fd) || ::getsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, current, &len) != 0) return;
    if (std::strncmp(current, "bbr", 3) != 0) return;
    // cubic needs privileges on hosts that do not allow it to everyone; reno never does.
    for (const char *name : {"cubic", "reno"})
        if (::setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, name, static_cast<socklen_t>(std::strlen(name))) == 0) return;
}

void giveBackFreedMemory() { ::malloc_trim(0); }

}  // namespace zemro::sim
