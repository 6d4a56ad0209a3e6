// SPDX-License-Identifier: MIT
// The emulator over HiSLIP: the synchronous channel carries program messages
// and replies in Data/DataEnd messages with their message ids, the
// asynchronous one device clear, the status byte and the lock, on the port
// of EmulatorOptions::hislipPort (0: an ephemeral one).  With a certificate
// (EmulatorOptions::hislipTls) it offers HiSLIP 2.0's secure connection:
// TLS on both channels after AsyncStartTLS and StartTLS, required of every
// client with `required`.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "framed.h"

namespace zemro::sim {

class HislipServer final : public FramedServer {
public:
    // The largest payload the server takes in one message (told to clients).
    static constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 20;

    explicit HislipServer(FramedHost &emulator);
    ~HislipServer() override;

    bool start() override;
    void stop() override;
    // "TCPIP::<address>::hislip0,<port>::INSTR"
    std::string resource() const override;
    std::string startFailure() const override;
    std::uint16_t port() const;

    // AsyncStatusQuery answers the analyzer's status byte (Emulator::statusByte,
    // with "message available" while a reply is unread); this value instead,
    // whatever the state, until set back to -1.
    void setStatusByte(int stb);

    // ---- misbehaviour on demand ---------------------------------------------
    // Initialize is answered with FatalError: the protocol version is refused.
    void setRefuseVersion(bool on);
    // The highest protocol version spoken (default 0x0200, 2.0); 0x0100 makes
    // a 1.0 server, which offers no secure connection.
    void setProtocolVersion(std::uint16_t version);
    // The next reply stops half way with a FatalError, and the session ends.
    void fatalInNextReply();
    // The next reply carries a message id that answers nothing the client sent.
    void wrongIdInNextReply();
    // The next reply carries the id of the message before the one it answers.
    void staleIdInNextReply();
    // Each Data/DataEnd waits this long before it runs (0: none), so that an
    // AsyncDeviceClear sent after it arrives first and, as on a busy
    // instrument, makes the server drop it.
    void delaySyncMessages(std::chrono::milliseconds delay);
    // The next reply is an Error message with this text instead (the
    // session goes on).
    void errorInNextReply(const std::string &text);
    // The next reply's header has an unknown message type.
    void unknownTypeInNextReply();
    // The next reply's header announces one byte more than the client takes.
    void oversizeNextReply();
    // Closes the asynchronous channel of every session now.
    void closeAsyncChannels();
    // Nothing is answered on either channel (for good, until switched off).
    void setSilent(bool on);
    // After AsyncStartTLS is answered, the server reads the client's first
    // handshake bytes and then stays silent (until the client leaves, at
    // most 10 s) or hangs up, instead of completing the handshake.
    enum class TlsHandshakeFault { None,
                                   Silent,
                                   Close };
    void setTlsHandshakeFault(TlsHandshakeFault fault);
    // Why the last TLS handshake failed on the server's side ("" for none).
    std::string lastTlsFailure() const;

    // The message id of the last Data/DataEnd received on any session.
    std::uint32_t lastMessageId() const;
    // Sessions currently open (a synchronous channel initialized).
    std::size_t sessionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
