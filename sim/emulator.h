// The instrument emulator: an analyzer that speaks SCPI over a loopback TCP
// port.  It knows nothing of the driver; tests talk to it through real
// sockets, exactly as they would to hardware.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zemro::sim {

struct Tone {
    double frequencyHz;
    double levelDbm;
};

struct EmulatorOptions {
    std::uint16_t port = 0;  // 0: an ephemeral port
    std::string bindAddress = "127.0.0.1";
    std::string identification = "ZOLVEK,ZK9020,100042,2.01.05";
    std::vector<Tone> tones;     // the synthetic spectrum (used once sweeps exist)
    std::uint64_t seed = 1;      // noise seed
};

class Emulator {
public:
    explicit Emulator(EmulatorOptions options = {});
    ~Emulator();  // stops the server and joins every thread it started
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Starts listening; returns false (and leaves the emulator stopped) when
    // the port cannot be bound.
    bool start();
    void stop();

    std::uint16_t port() const;
    // "TCPIP::127.0.0.1::<port>::SOCKET"
    std::string resource() const;

    // ---- what the instrument received --------------------------------------
    // Every byte received on every connection, in arrival order.
    std::string received() const;
    // The received bytes split into program messages, each with its line
    // feed; bytes after the last line feed are not included (see pending()).
    std::vector<std::string> messages() const;
    // Bytes received after the last line feed (e.g. a command sent without one).
    std::string pending() const;
    void clearLog();
    // Waits until at least n messages have been received (bounded by timeout).
    bool waitForMessages(std::size_t n, std::chrono::milliseconds timeout) const;

    // ---- the instrument state ------------------------------------------------
    void setIdentification(const std::string &idn);
    // Pushes an entry onto the SCPI error queue, e.g. (-222, "Data out of range").
    void pushError(int code, const std::string &message);
    // The stored value of a setting by its normalised header, e.g.
    // "SENS:FREQ:STAR" or "CALC:MARK3:X"; "" when never set.
    std::string setting(const std::string &header) const;
    void setTones(const std::vector<Tone> &tones);

    // ---- misbehaviour on demand ---------------------------------------------------
    // The next replies to queries whose normalised header equals `header`
    // (e.g. "*IDN?" or "SYST:ERR?") are `reply`, sent exactly as given (no
    // line feed is added).  `times` < 0: for good.
    void overrideReply(const std::string &header, const std::string &reply, int times = -1);
    void clearOverrides();
    // Every reply is held back this long before it is sent.
    void setReplyDelay(std::chrono::milliseconds delay);
    // Replies go out one byte per send.
    void setByteByByte(bool on);
    // The next reply is cut after `keepBytes` bytes (the rest is never sent).
    void cutNextReply(std::size_t keepBytes);
    // Queries get no reply at all (the instrument stays silent).
    void setSilent(bool on);
    // The next query whose header equals `header` makes the instrument close
    // the connection instead of answering ("" = the next query of any kind).
    void closeOnQuery(const std::string &header);
    // Closes every open connection now.
    void closeConnections();
    // Sends these bytes unasked on every open connection.
    void sendUnsolicited(const std::string &bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
