// SPDX-License-Identifier: MIT
// A tiny TCP peer on loopback whose every byte a test decides: for exact
// misbehaviour (a reply cut off, data waiting for a device clear, silence)
// that a well-behaved instrument would never show.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zemro::test {

class ScriptedPeer {
public:
    ScriptedPeer();   // listens on 127.0.0.1, an ephemeral port
    ~ScriptedPeer();  // closes everything and joins its thread

    std::uint16_t port() const { return port_; }
    std::string resource() const;

    // Replies sent when a complete line (with its line feed) equal to the key
    // arrives.  Lines without a reply are only recorded.
    void reply(const std::string &line, const std::string &bytes);
    // Sends bytes now on the accepted connection (waits for it, bounded).
    bool send(const std::string &bytes);
    // Closes the accepted connection.
    void closeConnection();

    std::string received() const;
    // Waits (bounded) until the received bytes end with or contain `text`.
    bool waitFor(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clearReceived();

private:
    void run();
    bool waitConnected(std::chrono::milliseconds timeout);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int connFd_ = -1;
    bool stopping_ = false;
    std::string received_;
    std::string lineBuf_;
    std::map<std::string, std::string> replies_;
};

// A port on 127.0.0.1 that nothing listens on (it was bound and released).
std::uint16_t unusedPort();

// A listener whose accept queue is full, so that a further connect hangs
// until the client gives up.
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    std::uint16_t port() const { return port_; }
    bool ready() const { return ready_; }

private:
    int listenFd_ = -1;
    int clients_[8];
    int clientCount_ = 0;
    std::uint16_t port_ = 0;
    bool ready_ = false;
};

}  // namespace zemro::test
