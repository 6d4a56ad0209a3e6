// SPDX-License-Identifier: MIT
#include "tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zemro::visa {
namespace {

// EBADF counts as a loss along with the network errors, so a descriptor that is no longer valid
// ends as VI_ERROR_CONN_LOST and not as VI_ERROR_IO.
bool connectionLostErrno(int e)
{
    return e == ECONNRESET || e == EPIPE || e == ENOTCONN || e == ESHUTDOWN || e == ETIMEDOUT ||
           e == EHOSTUNREACH || e == ENETUNREACH || e == ECONNABORTED || e == EBADF;
}

// Waits for `events` on fd until the deadline; retries on EINTR.
// Returns the revents, 0 on time-out, -1 on error.
int waitFor(int fd, short events, const Deadline &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, deadline.pollTimeout());
        // Error bits come back too: poll reports POLLERR, POLLHUP and POLLNVAL without being
        // asked, and the callers sort them out.
        if (r > 0) return p.revents;
        if (r == 0) {
            if (deadline.expired()) return 0;
            continue;  // poll's millisecond rounding woke us a little early
        }
        if (errno != EINTR) return -1;
    }
}

// Owns the connected descriptor from construction until close(). closed_ is atomic because abort()
// and close() may run while another thread is in read() or write(); peerGone_ and justWrote_ are
// plain fields without a lock, so reads, writes and clears must not overlap one another.
class TcpTransport final : public Transport {
public:
    TcpTransport(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
    ~TcpTransport() override { close(); }

    // On a time-out or error `sent` holds what the kernel already took: if 600 of 1000 bytes went
    // out before the deadline, the result is VI_ERROR_TMO with sent = 600.
    ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline, std::size_t &sent) override
    {
        sent = 0;
        // An instrument that closed its side reads nothing more of ours.
        if (closed_ || peerGone_) return VI_ERROR_CONN_LOST;
        while (sent < count) {
            // MSG_NOSIGNAL turns the SIGPIPE of a closed connection into EPIPE, which lost()
            // reports; MSG_DONTWAIT leaves the waiting to waitFor() and its deadline.
            ssize_t n = ::send(fd_, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int ev = waitFor(fd_, POLLOUT, deadline);
                if (ev == 0) return VI_ERROR_TMO;
                if (ev < 0) return VI_ERROR_IO;
                if (ev & (POLLERR | POLLHUP | POLLNVAL)) return lost();
                continue;
            }
            if (n < 0 && connectionLostErrno(errno)) return lost();
            return VI_ERROR_IO;
        }
        justWrote_ = true;
        return VI_SUCCESS;
    }

    // Hands back what one recv delivers, which may be less than `count`. A byte stream carries no
    // message marks, so `end` stays false and the caller must find the end of a reply itself.
    ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end) override
    {
        got = 0;
        end = false;
        if (closed_ || peerGone_) return VI_ERROR_CONN_LOST;
        // Try first and wait only when nothing is there: a reply that has
        // already arrived costs one system call.  Right after a write the
        // answer cannot be there yet, so the first try is a wait.
        bool waitFirst = justWrote_;
        // The flag is used up here, so of several reads that collect one reply only the first
        // starts with a wait.
        justWrote_ = false;
        for (;;) {
            if (!waitFirst) {
                ssize_t n = ::recv(fd_, buf, count, MSG_DONTWAIT);
                if (n > 0) {
                    got = static_cast<std::size_t>(n);
                    return VI_SUCCESS;
                }
                if (n == 0) return lost();
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return connectionLostErrno(errno) ? lost() : VI_ERROR_IO;
            }
            waitFirst = false;
            int ev = waitFor(fd_, POLLIN, deadline);
            if (ev == 0) return VI_ERROR_TMO;
            if (ev < 0) return VI_ERROR_IO;
            if (ev & POLLNVAL) return lost();
            // POLLIN / POLLHUP / POLLERR: the next recv says which.
        }
    }

    // Stops after 4096 rounds of at most 16384 bytes, that is 67108864 bytes, and then succeeds
    // even if more is waiting. `discarded` also counts what was dropped before an error.
    ViStatus clear(std::size_t &discarded) override
    {
        discarded = 0;
        if (closed_ || peerGone_) return VI_ERROR_CONN_LOST;
        ViByte scratch[16384];
        // Bounded: only what is waiting now is dropped, and a peer that
        // streams faster than we drain cannot keep us here for ever.
        for (int round = 0; round < 4096; ++round) {
            ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n > 0) {
                discarded += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) return lost();
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return connectionLostErrno(errno) ? lost() : VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }

    // Shuts the connection down but keeps the descriptor open: a poll() waiting in another thread
    // wakes up, and the number cannot pass to another file while that thread still uses it.
    void abort() override
    {
        if (!closed_.load()) ::shutdown(fd_, SHUT_RDWR);
    }

    void close() override
    {
        // exchange() lets one caller through, so an explicit close() followed by the destructor's
        // releases the descriptor once; a second ::close could hit an unrelated file that had been
        // given the same number.
        if (!closed_.exchange(true)) ::close(fd_);
    }

    ViStatus setOption(ViAttr attr, bool on) override
    {
        int v = on ? 1 : 0;
        int level, name;
        if (attr == VI_ATTR_TCPIP_NODELAY) level = IPPROTO_TCP, name = TCP_NODELAY;
        else if (attr == VI_ATTR_TCPIP_KEEPALIVE) level = SOL_SOCKET, name = SO_KEEPALIVE;
        else return VI_ERROR_NSUP_ATTR;
        if (closed_) return VI_ERROR_CONN_LOST;
        return ::setsockopt(fd_, level, name, &v, sizeof v) == 0 ? VI_SUCCESS : VI_ERROR_SYSTEM_ERROR;
    }

    ViStatus getOption(ViAttr attr, bool &on) const override
    {
        int v = 0;
        socklen_t len = sizeof v;
        int level, name;
        if (attr == VI_ATTR_TCPIP_NODELAY) level = IPPROTO_TCP, name = TCP_NODELAY;
        else if (attr == VI_ATTR_TCPIP_KEEPALIVE) level = SOL_SOCKET, name = SO_KEEPALIVE;
        else return VI_ERROR_NSUP_ATTR;
        if (closed_) return VI_ERROR_CONN_LOST;
        if (::getsockopt(fd_, level, name, &v, &len) != 0) return VI_ERROR_SYSTEM_ERROR;
        on = v != 0;
        return VI_SUCCESS;
    }

    const char *peerAddress() const override { return peer_.c_str(); }

private:
    // Makes the loss permanent: later writes, reads and clears fail at their first check without
    // touching the socket. The descriptor stays open until close().
    ViStatus lost()
    {
        peerGone_ = true;
        return VI_ERROR_CONN_LOST;
    }

    const int fd_;
    const std::string peer_;
    std::atomic<bool> closed_{false};
    bool peerGone_ = false;
    bool justWrote_ = false;  // the last operation was a write: a read waits first
};

// Gives an empty string for a family other than IPv4 and IPv6.
std::string numericAddress(const sockaddr *sa)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (sa->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
    return text;
}

// One non-blocking connect attempt: VI_SUCCESS, VI_ERROR_TMO or VI_ERROR_RSRC_NFOUND.
ViStatus connectOne(const addrinfo *ai, const Deadline &deadline, int &fdOut)
{
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return VI_ERROR_RSRC_NFOUND;
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    // After EINTR the kernel goes on connecting, so that case is waited for just like EINPROGRESS.
    if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    if (r != 0) {
        int ev = waitFor(fd, POLLOUT, deadline);
        if (ev <= 0) {
            ::close(fd);
            return ev == 0 ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
        }
        // Being writable means only that the attempt is over; a refused connection wakes the poll
        // as well, and SO_ERROR tells the two apart.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return VI_ERROR_RSRC_NFOUND;
        }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Written on success only; the failure paths close their own descriptor, and from here on the
    // caller owns it.
    fdOut = fd;
    return VI_SUCCESS;
}

}  // namespace

ViStatus openTcpTransport(const std::string &host, std::uint16_t port, const Deadline &deadline,
                          std::unique_ptr<Transport> &out)
{
    int fd = -1;
    std::string peer;
    ViStatus status = connectTcp(host, port, deadline, fd, peer);
    if (status == VI_SUCCESS) out = std::make_unique<TcpTransport>(fd, std::move(peer));
    return status;
}

ViStatus connectTcp(const std::string &host, std::uint16_t port, const Deadline &deadline, int &fdOut,
                    std::string &peer)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (gai != 0) {
        // AI_ADDRCONFIG hides ::1 on hosts whose only IPv6 address is loopback.
        hints.ai_flags = AI_NUMERICSERV;
        gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (gai != 0 || list == nullptr) return VI_ERROR_RSRC_NFOUND;
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // The addresses are tried in the resolver's order under one shared deadline. A refusal moves
    // on to the next, while a time-out ends the loop because no time is left for another attempt.
    for (const addrinfo *ai = list; ai != nullptr; ai = ai->ai_next) {
        status = connectOne(ai, deadline, fdOut);
        if (status == VI_SUCCESS) {
            peer = numericAddress(ai->ai_addr);
            break;
        }
        if (status == VI_ERROR_TMO) break;
    }
    ::freeaddrinfo(list);
    // A connect that runs out of time is reported like any other failure to
    // reach the instrument.
    return status == VI_SUCCESS ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
}

}  // namespace zemro::visa
