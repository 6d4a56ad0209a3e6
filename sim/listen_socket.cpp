/*
 * Opens a socket bound to a numeric IPv4 or IPv6 address, already listening if it is a stream
 * socket. The descriptor returned is the caller's to close; on failure the result is -1 with errno
 * telling why.
 */
#include "listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
    // inet_pton returns 0 for malformed text without setting errno, so a host name such as
    // "localhost" is reported as EINVAL.
    if (!ok) errno = EINVAL;
    if (!ok || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, SOMAXCONN) != 0)) {
        const int why = errno;  // for the caller's message, whatever close does
        ::close(fd);
        errno = why;
        return -1;
    }
    if (bound != nullptr) {
        // With port 0 the kernel picks the port during bind, so the number has to be read back
        // from the socket.
        len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        *bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                          : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    }
    return fd;
}

}  // namespace zemro::sim
