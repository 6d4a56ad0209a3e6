// SPDX-License-Identifier: MIT
// A controller on raw POSIX sockets, so that the emulator is tested the way
// hardware would be, with no driver or I/O-layer code in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zemro::sim::testing {

class SimClient {
public:
    SimClient() = default;
    explicit SimClient(std::uint16_t port) { connect(port); }
    ~SimClient();
    SimClient(const SimClient &) = delete;
    SimClient &operator=(const SimClient &) = delete;

    bool connect(std::uint16_t port);
    // An IPv4 loopback address of the emulator's own (EmulatorOptions::bindAddress).
    bool connect(const std::string &address, std::uint16_t port);
    void close();
    bool send(const std::string &bytes);
    // Up to and including the next line feed; "" on time-out or close.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Exactly n bytes, fewer when the time-out or the peer's close comes first.
    std::string readBytes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Whatever arrives within the time (for "nothing arrives" checks).
    std::string readFor(std::chrono::milliseconds window);
    // True when the peer closes the connection within the time-out.
    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Sends a message and returns the reply line.
    std::string query(const std::string &message) { return send(message) ? readLine() : std::string(); }

private:
    // One read into the buffer; false on time-out, error or close.
    bool fill(std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
    bool peerClosed_ = false;
    std::string buffer_;
};

}  // namespace zemro::sim::testing
