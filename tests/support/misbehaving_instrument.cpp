// SPDX-License-Identifier: MIT
#include "misbehaving_instrument.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zemro::test {

// Two threads share one TCP connection: the reader accepts it, records what arrives and queues the
// scripted reply of a line that has one; the sender takes replies off the queue and writes them
// out in pieces. One mutex guards the state they share, and one condition variable wakes whoever
// waits for it. A pipe gets the reader out of poll, with 'x' to stop and 'r' to reset the
// connection. Scripts are looked up as a line arrives, so reply() has to come before the command
// it answers.
MisbehavingInstrument::MisbehavingInstrument()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed address asks for port 0, which lets the kernel choose a free one; getsockname
    // then tells which.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listenFd_, 4) == 0 &&
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    // The threads start last because they use the descriptors made above.
    reader_ = std::thread([this] { readLoop(); });
    sender_ = std::thread([this] { sendLoop(); });
}

MisbehavingInstrument::~MisbehavingInstrument()
{
    {
        // Setting the flag under the mutex means a thread between testing its condition and going
        // to sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    char c = 'x';
    if (::write(wakeFds_[1], &c, 1) < 0) {
    }
    // Descriptors are closed only after both threads have ended, so neither can use a number that
    // has been closed and given out again. After a reset connFd_ is -1 and is not closed twice.
    reader_.join();
    sender_.join();
    if (connFd_ >= 0) ::close(connFd_);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string MisbehavingInstrument::resource() const
{
    return "TCPIP::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
}

void MisbehavingInstrument::reply(const std::string &line, ScriptedReply r)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[line] = std::move(r);
}

std::string MisbehavingInstrument::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool MisbehavingInstrument::waitIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A reply leaves the queue before it is sent, so sending_ has to be tested too. A command that
    // has not been read yet is not waited for.
    return changed_.wait_for(lock, timeout, [this] { return outbox_.empty() && !sending_; });
}

void MisbehavingInstrument::readLoop()
{
    int conn = -1;
    for (;;) {
        // The second slot watches the listening socket until a connection is there, then the
        // connection. After a timeout or an interrupted poll both revents are 0 and the loop just
        // goes round.
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {conn >= 0 ? conn : listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, 10000) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            char why = 'x';
            if (::read(wakeFds_[0], &why, 1) != 1 || why != 'r' || conn < 0) return;
            // A reset, done here because this thread owns the descriptor: a
            // close with a zero linger time sends a reset instead of an end.
            linger l{1, 0};
            ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            std::unique_lock<std::mutex> lock(mutex_);
            ::close(conn);
            connFd_ = conn = -1;
            resetDone_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return stopping_; });
            return;
        }
        if (!fds[1].revents) continue;
        if (conn < 0) {
            conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(mutex_);
            connFd_ = conn;
            continue;
        }
        char buf[65536];
        ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) {
            conn = -1;  // closed by either side; the sender keeps the descriptor
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_; });
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
        lineBuf_.append(buf, static_cast<std::size_t>(n));
        // Takes out complete lines and leaves the rest for the next recv: "*IDN?\nSYS" looks up
        // "*IDN?\n" and keeps "SYS".
        for (std::size_t nl; (nl = lineBuf_.find('\n')) != std::string::npos;) {
            auto it = replies_.find(lineBuf_.substr(0, nl + 1));
            if (it != replies_.end()) outbox_.push_back(it->second);
            lineBuf_.erase(0, nl + 1);
        }
        changed_.notify_all();
    }
}

void MisbehavingInstrument::sendLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !outbox_.empty(); });
        if (stopping_) return;
        ScriptedReply r = std::move(outbox_.front());
        outbox_.pop_front();
        sending_ = true;
        const int fd = connFd_;
        std::size_t off = 0;
        // An empty reply skips this loop, yet its end action below still happens.
        while (off < r.bytes.size() && !stopping_) {
            if (r.pace.count() > 0 && changed_.wait_for(lock, r.pace, [this] { return stopping_; })) return;
            // Ten bytes with a piece of 4 go out as 4, 4 and 2; after a short send the next piece
            // starts where that one stopped.
            std::size_t n = r.piece == 0 ? r.bytes.size() - off : std::min(r.piece, r.bytes.size() - off);
            // The mutex is released around send, which may block, so that the reader can go on
            // taking commands.
            lock.unlock();
            ssize_t k = ::send(fd, r.bytes.data() + off, n, MSG_NOSIGNAL);
            lock.lock();
            if (k <= 0) break;
            off += static_cast<std::size_t>(k);
        }
        if (r.end == ScriptedReply::End::Reset) {
            // The reader owns the descriptor and resets it.
            char r = 'r';
            // Waiting for the reader keeps sending_ set until the reset is done, so waitIdle
            // covers it as well.
            if (::write(wakeFds_[1], &r, 1) == 1) changed_.wait(lock, [this] { return resetDone_ || stopping_; });
        } else if (r.end == ScriptedReply::End::Close) {
            ::shutdown(fd, SHUT_RDWR);
        }
        sending_ = false;
        changed_.notify_all();
    }
}

}  // namespace zemro::test
