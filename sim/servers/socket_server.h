// SPDX-License-Identifier: MIT
// The emulator's raw TCP socket, which it always serves: program messages
// end with a line feed, replies go out as they are built.  Its message
// handling (the parse, the overrides and every misbehaviour switch) also
// answers the framed servers' connections (attachFramed), so that all
// transports reach one instrument that misbehaves alike on each.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framed.h"

namespace zemro::sim {

class InstrumentModel;

// What the connections answer from, owned by the emulator: its model, looked
// at only under `lock`, and its history, which `record` adds every received
// byte to in arrival order; `changed` is called after each command has run,
// since the status byte may have changed with it.
struct Instrument {
    std::mutex &lock;
    InstrumentModel &model;
    std::function<void(std::string_view)> record;
    std::function<void()> changed;
    // When set, sees every whole program message first (a recorded dialogue
    // answers in place of the model): true when it answered, with the reply
    // to send (null for none), false to leave the message to the model.
    std::function<bool(std::string_view message, std::shared_ptr<const std::string> &reply)> answer = {};
};

struct SocketServerOptions {
    std::string bindAddress;
    std::uint16_t port = 0;  // 0: an ephemeral port
    // See EmulatorOptions::unterminatedQueryGrace.
    std::chrono::milliseconds unterminatedQueryGrace{50};
};

class SocketServer {
public:
    // Raw-socket clients take their places from `clients`, as framed ones do.
    SocketServer(SocketServerOptions options, Instrument instrument, std::shared_ptr<ClientSlot::Count> clients);
    ~SocketServer();  // stops
    SocketServer(const SocketServer &) = delete;
    SocketServer &operator=(const SocketServer &) = delete;

    // Listens; false when the port cannot be bound (startFailure() says why).
    bool start();
    // The first half of stop(): every wait of a connection, raw or framed,
    // ends now, so that a framed server can join its threads before stop().
    void beginStop();
    // Ends every connection, joins its thread and closes the socket.
    void stop();
    std::string startFailure() const;

    std::uint16_t port() const;
    // "TCPIP::<address>::<port>::SOCKET"
    std::string resource() const;

    // A framed server's connection, answered like the socket's (see
    // FramedHost::attachFramed).
    std::unique_ptr<FramedConnection> attachFramed(int fd, OwnedReplySink sink);

    // ---- misbehaviour on demand, on every connection (see Emulator) --------------
    void overrideReply(const std::string &header, const std::string &reply, int times);
    void clearOverrides();
    void setReplyDelay(std::chrono::milliseconds delay);
    void setByteByByte(bool on);
    void cutNextReply(std::size_t keepBytes);
    void setSilent(bool on);
    void closeOnQuery(const std::string &header);
    void setUnterminatedQueryGrace(std::chrono::milliseconds grace);
    void closeConnections();
    void sendUnsolicited(const std::string &bytes);
    // Connections open now, framed ones included.
    std::size_t connectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
