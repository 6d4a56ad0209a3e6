// SPDX-License-Identifier: MIT
// An instrument on loopback whose every reply a test scripts, down to its
// pace: silent, late, trickling, cut off, closing or resetting the
// connection.  Replies go out from a thread of their own, so that the
// commands that follow a slow reply are still read as they come.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zemro::test {

struct ScriptedReply {
    enum class End { Stay,
                     Close,
                     Reset };
    std::string bytes;
    std::chrono::milliseconds pace{0};  // before each piece
    std::size_t piece = 0;              // bytes per send; 0: all at once
    End end = End::Stay;                // after the reply: keep, close or reset the connection
};

class MisbehavingInstrument {
public:
    MisbehavingInstrument();   // listens on 127.0.0.1, an ephemeral port
    ~MisbehavingInstrument();  // stops both threads and closes everything

    std::string resource() const;
    // The reply to every line (with its line feed) equal to `line`; lines
    // without one get no reply.
    void reply(const std::string &line, ScriptedReply r);
    void reply(const std::string &line, const std::string &bytes) { reply(line, ScriptedReply{bytes}); }
    std::string received() const;
    // Waits (bounded) until every scripted reply so far has been sent.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    void readLoop();
    void sendLoop();

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int connFd_ = -1;
    bool stopping_ = false;
    std::string received_, lineBuf_;
    std::map<std::string, ScriptedReply> replies_;
    std::deque<ScriptedReply> outbox_;
    bool sending_ = false;
    bool resetDone_ = false;
    std::thread reader_, sender_;
};

}  // namespace zemro::test
