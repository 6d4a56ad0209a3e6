// SPDX-License-Identifier: MIT
#include "sim_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zemro::sim::testing {

// Holds one TCP connection and a buffer between the socket and the reading methods. All receiving
// goes through fill(), which waits until a deadline and appends one chunk; bytes beyond the line
// or count asked for stay in the buffer for the next read. Each reader turns its time-out into a
// single deadline, so a reply trickling in does not prolong the wait. A successful connect()
// discards what an earlier connection left unread.
SimClient::~SimClient() { close(); }

bool SimClient::connect(std::uint16_t port) { return connect("127.0.0.1", port); }

bool SimClient::connect(const std::string &address, std::uint16_t port)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        close();
        return false;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close();
        return false;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    peerClosed_ = false;
    buffer_.clear();
    return true;
}

void SimClient::close()
{
    if (fd_ >= 0) ::close(fd_);
    // The -1 marks the socket as gone, so a repeated close() cannot hit a descriptor number that
    // has been reused.
    fd_ = -1;
}

bool SimClient::send(const std::string &bytes)
{
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE, which
        // would end the test program. A short send just goes round again.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool SimClient::fill(std::chrono::steady_clock::time_point deadline)
{
    if (fd_ < 0 || peerClosed_) return false;
    // The cast drops fractions, so with 0.4 ms left the poll looks once without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Zero is the peer's orderly close. Later calls then fail at once, though bytes already
    // buffered can still be read.
    if (n <= 0) {
        peerClosed_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string SimClient::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t lf = buffer_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffer_.substr(0, lf + 1);
            buffer_.erase(0, lf + 1);
            return line;
        }
        if (!fill(deadline)) return {};
    }
}

std::string SimClient::readBytes(std::size_t n, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (buffer_.size() < n && fill(deadline)) {
    }
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, out.size());
    return out;
}

std::string SimClient::readFor(std::chrono::milliseconds window)
{
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (fill(deadline)) {
    }
    std::string out;
    out.swap(buffer_);
    return out;
}

bool SimClient::waitClosed(std::chrono::milliseconds timeout)
{
    // A close shows up only after the data before it has been received, so that data is read and
    // thrown away.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!peerClosed_ && fill(deadline)) buffer_.clear();
    return peerClosed_;
}

}  // namespace zemro::sim::testing
