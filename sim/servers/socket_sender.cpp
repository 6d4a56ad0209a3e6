// SPDX-License-Identifier: MIT
#include "socket_sender.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "model/instrument_model.h"

namespace zemro::sim {

namespace {

constexpr int kLentPipeBytes = 1 << 20;

}  // namespace

bool SocketSender::waitWritable() const
{
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    return !(stopping_.load() || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0);
}

bool SocketSender::sendAll(const char *data, std::size_t n, bool more) const
{
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    while (n > 0) {
        const ssize_t sent = ::send(fd_, data, n, flags);
        if (sent > 0) {
            data += sent;
            n -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable()) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool SocketSender::sendLent(const char *data, std::size_t n, bool more) const
{
    const TraceBuffers::Pages pages = TraceBuffers::wholePages(data, n);
    const char *const middle = pages.first;
    const std::size_t whole = static_cast<std::size_t>(pages.last - pages.first);
    if (whole < kLentMinimum) return sendAll(data, n, more);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return sendAll(data, n, more);
    // splice has no MSG_NOSIGNAL: a client gone in the middle would raise
    // SIGPIPE, whose default ends the whole process.  It is held on this
    // thread and taken back, unless one was already waiting.
    sigset_t brokenPipe, previous, waiting;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    const bool alreadyWaiting = ::sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE) == 1;
    // Fewer, larger rounds; the default pipe (16 pages) works too.
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, kLentPipeBytes);
    std::size_t moved = 0;  // of the whole pages, in the socket
    bool ok = sendAll(data, static_cast<std::size_t>(middle - data), true);
    bool spliceable = true;
    while (ok && spliceable && moved < whole) {
        iovec rest{const_cast<char *>(middle + moved), whole - moved};
        const ssize_t queued = ::vmsplice(pipeFds[1], &rest, 1, SPLICE_F_NONBLOCK);
        if (queued < 0 && errno == EINTR) continue;
        if (queued <= 0) break;  // the pipe is empty here: the rest goes by copy
        std::size_t inPipe = static_cast<std::size_t>(queued);
        while (ok && inPipe > 0) {
            const ssize_t sent = ::splice(pipeFds[0], nullptr, fd_, nullptr, inPipe,
                                          SPLICE_F_MOVE | SPLICE_F_NONBLOCK | SPLICE_F_MORE);
            if (sent > 0) {
                inPipe -= static_cast<std::size_t>(sent);
                moved += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                ok = waitWritable();
            } else if (sent < 0 && moved == 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                spliceable = false;  // a socket that takes no pages: what the pipe holds goes by copy
                break;
            } else {
                ok = false;
            }
        }
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (!alreadyWaiting && ::sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE) == 1) {
        const timespec now{0, 0};
        while (::sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!ok) return false;
    const char *rest = middle + moved;
    return sendAll(rest, static_cast<std::size_t>(data + n - rest), more);
}

}  // namespace zemro::sim
