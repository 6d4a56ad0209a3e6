// SPDX-License-Identifier: MIT
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zemro::test {
namespace {

// Runs scripted TCP endpoints on loopback. ScriptedPeer's thread accepts one client, records the
// bytes it sends and answers complete lines from a table of replies, while test threads send, wait
// or shut the connection down. One mutex guards the state both sides share, and a condition
// variable announces a connection, new bytes and the stop. The other helpers use the same
// listening routine to find a free port and to hold a listener whose pending connections fill its
// queue.
int listenLoopback(int backlog, std::uint16_t &port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    // Binding to port 0 let the kernel choose, so the real port has to be read back.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

ScriptedPeer::ScriptedPeer()
{
    listenFd_ = listenLoopback(4, port_);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    // Started in the body, when every member is constructed and the descriptors run() polls are
    // set.
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    {
        // Two wake-ups are needed: the flag ends the condition wait after the client has gone, the
        // pipe byte ends a poll.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    char c = 'x';
    if (::write(wakeFds_[1], &c, 1) < 0) {
    }
    // Joined before any close, since run() uses these descriptors without the lock.
    thread_.join();
    if (connFd_ >= 0) ::close(connFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string ScriptedPeer::resource() const { return "TCPIP::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

void ScriptedPeer::reply(const std::string &line, const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[line] = bytes;
}

bool ScriptedPeer::waitConnected(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return connFd_ >= 0; });
}

bool ScriptedPeer::send(const std::string &bytes)
{
    if (!waitConnected(std::chrono::seconds(5))) return false;
    // Held for the whole transfer, so these bytes can't mix with a scripted reply, which run()
    // sends under the same lock.
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::send(connFd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

void ScriptedPeer::closeConnection()
{
    waitConnected(std::chrono::seconds(5));
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutdown makes run()'s recv return while the descriptor stays valid; the destructor closes
    // it after the join.
    if (connFd_ >= 0) ::shutdown(connFd_, SHUT_RDWR);
}

std::string ScriptedPeer::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Bytes that came before the call count too; use clearReceived() first to wait for a fresh
// occurrence.
bool ScriptedPeer::waitFor(const std::string &text, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.find(text) != std::string::npos; });
}

void ScriptedPeer::clearReceived()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An unfinished line stays in lineBuf_ and can still match a reply.
    received_.clear();
}

void ScriptedPeer::run()
{
    int conn = -1;
    for (;;) {
        // Once a client is accepted its descriptor replaces the listener here, so no second one is
        // accepted.
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {conn >= 0 ? conn : listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, 10000) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (!fds[1].revents) continue;
        if (conn < 0) {
            conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            connFd_ = conn;
            changed_.notify_all();
            continue;
        }
        char buf[65536];
        ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) {
            // Keep the descriptor (the test may still shut it down) but stop reading.
            std::unique_lock<std::mutex> lock(mutex_);
            // The wait releases the mutex, so the recorded bytes stay readable.
            changed_.wait(lock, [this] { return stopping_; });
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
        lineBuf_.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        // One recv may hold several lines or part of one: "A\nB" looks up "A\n" and keeps "B" for
        // the next read.
        while ((nl = lineBuf_.find('\n')) != std::string::npos) {
            std::string line = lineBuf_.substr(0, nl + 1);
            lineBuf_.erase(0, nl + 1);
            auto it = replies_.find(line);
            if (it != replies_.end()) {
                const std::string &r = it->second;
                std::size_t off = 0;
                while (off < r.size()) {
                    ssize_t k = ::send(conn, r.data() + off, r.size() - off, MSG_NOSIGNAL);
                    if (k <= 0) break;
                    off += static_cast<std::size_t>(k);
                }
            }
        }
        changed_.notify_all();
    }
}

std::uint16_t unusedPort()
{
    std::uint16_t port = 0;
    int fd = listenLoopback(1, port);
    ::close(fd);
    return port;
}

FullBacklogListener::FullBacklogListener()
{
    listenFd_ = listenLoopback(0, port_);
    if (listenFd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    // Fill the accept queue: connects that complete at once are queued; the
    // first one that does not complete within a moment shows it is full.
    for (clientCount_ = 0; clientCount_ < 8; ++clientCount_) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        clients_[clientCount_] = c;
        int r = ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
        if (r == 0) continue;
        pollfd p{c, POLLOUT, 0};
        // Still pending after 200 ms: the queue is full.
        if (::poll(&p, 1, 200) == 0) {
            ready_ = true;
            // The return skips the loop's increment; if the third connect hangs, the count goes
            // from 2 to 3 and the destructor closes that socket too.
            ++clientCount_;
            return;
        }
    }
}

FullBacklogListener::~FullBacklogListener()
{
    for (int i = 0; i < clientCount_; ++i) ::close(clients_[i]);
    if (listenFd_ >= 0) ::close(listenFd_);
}

}  // namespace zemro::test
