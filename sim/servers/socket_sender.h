// SPDX-License-Identifier: MIT
// Replies on a raw socket, sent by the connection's own thread, which stops
// waiting for a slow client when the emulator stops.
#pragma once

#include <atomic>
#include <cstddef>

namespace zemro::sim {

class SocketSender {
public:
    // A trace block from this size on goes out by reference (sendLent);
    // below it the pipe costs more than the copy it saves.
    static constexpr std::size_t kLentMinimum = 256 * 1024;

    // `wakeFd` becomes readable, and `stopping` true, when the emulator stops.
    SocketSender(int fd, int wakeFd, const std::atomic<bool> &stopping)
        : fd_(fd), wakeFd_(wakeFd), stopping_(stopping)
    {
    }

    // Every byte, false when the client or the emulator has gone.  `more`:
    // further bytes of the same reply follow at once, so the kernel may hold
    // these back to fill a segment.
    bool sendAll(const char *data, std::size_t n, bool more = false) const;

    // Sends a lent trace buffer's bytes (TraceBuffers::lend) with its whole
    // pages passed to the socket by reference: vmsplice puts them in a pipe,
    // splice moves them on, and the only copy left is the client's receive.
    // A held million-point trace then took 15 to 37 % less time on loopback.
    // The partial pages at either end, and everything when the kernel will
    // not splice, go by copy.
    bool sendLent(const char *data, std::size_t n, bool more) const;

private:
    // Until the socket takes more bytes; false when the emulator stops or
    // the connection is gone.
    bool waitWritable() const;

    const int fd_;
    const int wakeFd_;
    const std::atomic<bool> &stopping_;
};

}  // namespace zemro::sim
