// SPDX-License-Identifier: MIT
// Between the emulator and its servers: what a server of a framed protocol
// implements (FramedServer), what it is handed (FramedConnection, the reply
// sinks, ClientSlot) and what it asks of the emulator it serves (FramedHost).
// The servers see the emulator only through this, never through its facade;
// emulator.h includes it, so users name these as zemro::sim's own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "instrument_lock.h"

namespace zemro::sim {

// How the emulator is reached: the raw socket, which it always serves, or a
// framed protocol on top of it (EmulatorOptions::protocol and alsoServe).
enum class Protocol { Socket,
                      Vxi11,
                      Hislip };

// The longest program message the instrument takes on any connection, line
// feed excluded (Emulator::kMaxMessageBytes says what happens past it).
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// The replies of a framed connection, in consecutive parts of one response
// message (never copied together); they go wherever the framed server wants
// them (a buffer a later read takes from, frames with message ids, ...).
using ReplySink = std::function<void(std::span<const std::string_view> parts)>;
// The same with what keeps the parts' memory alive (never null), for a sink
// that sends them later from where they lie instead of copying them.
using ReplyOwner = std::shared_ptr<const void>;
using OwnedReplySink = std::function<void(std::span<const std::string_view> parts, ReplyOwner owner)>;

// A connection whose program messages arrive in the frames of another
// protocol.  The framed server takes the frames apart and hands the bytes in;
// the emulator parses and answers them exactly as on its socket, with every
// misbehaviour switch, and gives the replies to the sink.  Destroying it ends
// the connection for the emulator.
class FramedConnection {
public:
    struct State;
    explicit FramedConnection(std::shared_ptr<State> state);
    ~FramedConnection();
    FramedConnection(const FramedConnection &) = delete;
    FramedConnection &operator=(const FramedConnection &) = delete;

    // Bytes of program messages as received; `end`: the transfer ended here,
    // which also ends a message that has no line feed.  The sink is called
    // from within, on this thread.  False when the connection is to close
    // (the instrument hangs up, or the emulator stops).
    bool deliver(std::string_view bytes, bool end);

private:
    std::shared_ptr<State> state_;
};

// A server of another protocol on top of the emulator, started and stopped
// with it (see EmulatorOptions::protocol).
class FramedServer {
public:
    virtual ~FramedServer() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;  // ends every connection and joins its threads
    virtual std::string resource() const = 0;
    // After a failed start(): "cannot listen on <address> port <port>: <cause>".
    virtual std::string startFailure() const = 0;
};

// A place among the clients the emulator serves at once
// (EmulatorOptions::maxClients); empty (false) when every place was taken.
// Destroying or releasing it gives the place back.
class ClientSlot {
public:
    ClientSlot() = default;
    ClientSlot(ClientSlot &&other) noexcept;
    ClientSlot &operator=(ClientSlot &&other) noexcept;
    ~ClientSlot();
    explicit operator bool() const { return count_ != nullptr; }
    void release();

    struct Count;  // the emulator's, shared with every place it gave
    // Takes a place of `count`; empty when there is none.
    explicit ClientSlot(const std::shared_ptr<Count> &count);

private:
    std::shared_ptr<Count> count_;
};

struct ClientSlot::Count {
    explicit Count(std::size_t m) : max(m) {}
    const std::size_t max;  // 0: no limit
    std::atomic<std::size_t> held{0};

    bool take();  // false when every place is held
};

// Told the status byte (RQS set) each time the instrument requests service:
// once per rise of the request, on the emulator's own thread.  It must not
// block: a slow client must not hold up the others.
using ServiceRequestListener = std::function<void(int stb)>;

// HiSLIP 2.0's secure connection as the emulator offers it (zemro-sim
// --tls-cert, --tls-key, --tls-required, --tls-client-ca): no certificate,
// no TLS.
struct HislipTlsOptions {
    std::string certFile;      // PEM, the server's certificate (chain)
    std::string keyFile;       // PEM, its key, not encrypted
    std::string clientCaFile;  // asks every client for a certificate signed by these
    bool required = false;     // clients must encrypt (InitializeResponse says so)
};

// The emulator as a framed server sees it: where to listen, whom to admit,
// and the instrument its connections talk to.
class FramedHost {
public:
    virtual ~FramedHost() = default;

    // A connection of a framed server.  `fd` is that server's socket (not
    // taken over; destroy the connection before closing it): closing the
    // connection from the emulator's side (closeOnQuery, closeConnections,
    // stop) shuts it down, and a delay ends early when its peer hangs up.
    virtual std::unique_ptr<FramedConnection> attachFramed(int fd, OwnedReplySink sink) = 0;
    std::unique_ptr<FramedConnection> attachFramed(int fd, ReplySink sink);

    // A place for a new client, held as long as the server serves that
    // client; empty when EmulatorOptions::maxClients are served already.
    virtual ClientSlot admitClient() = 0;
    // The analyzer's status byte as "*STB?" answers it.
    virtual int statusByte() const = 0;
    // Service requests from now on go to `listener` until stopListening
    // with the id returned; after that it is not called any more.
    virtual std::size_t listenForServiceRequests(ServiceRequestListener listener) = 0;
    virtual void stopListening(std::size_t id) = 0;
    // The fault switch "a service request during a reply"
    // (Emulator::requestServiceDuringNextReply): true, once, for the first
    // reply of `replyBytes` bytes that the switch asks for; the server then
    // calls requestServiceNow() when half of it has gone out.
    virtual bool takeServiceRequestDuringReply(std::uint64_t replyBytes) = 0;
    // The instrument requests service now (the user-request bit of its event
    // status register), and returns once the listeners have been told (at
    // most a second); at once when that raises no request (not enabled by
    // *ESE and *SRE, standing already, or withheld).
    virtual void requestServiceNow() = 0;
    // The instrument's one lock, which every framed server's clients share.
    virtual InstrumentLock &instrumentLock() = 0;

    // ---- the emulator's options that concern a server ---------------------------
    virtual const std::string &bindAddress() const = 0;
    virtual std::uint16_t hislipPort() const = 0;  // 0: an ephemeral port
    virtual std::size_t maxClients() const = 0;    // 0: no limit
    virtual const HislipTlsOptions &hislipTls() const = 0;
};

}  // namespace zemro::sim
