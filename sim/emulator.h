// SPDX-License-Identifier: MIT
// The instrument emulator: an analyzer that speaks SCPI over a loopback TCP
// port.  It knows nothing of the driver; tests talk to it through real
// sockets, exactly as they would to hardware.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/tone.h"
// Protocol, the reply sinks, FramedConnection, FramedServer and ClientSlot,
// which users name as this namespace's own, are the servers' side of it.
#include "servers/framed.h"

namespace zemro::sim {

class Replay;

struct EmulatorOptions {
    std::uint16_t port = 0;  // 0: an ephemeral port
    Protocol protocol = Protocol::Socket;
    // Further framed protocols served at the same time as `protocol`
    // (resources() names them all).
    std::vector<Protocol> alsoServe;
    std::uint16_t hislipPort = 0;  // the HiSLIP server's (Protocol::Hislip); 0: an ephemeral port
    HislipTlsOptions hislipTls;    // HiSLIP 2.0's secure connection; none without a certificate
    // Clients served at once, in all: raw-socket connections, VXI-11 core
    // connections and HiSLIP sessions take from one count, since a user
    // counts instruments' clients, not transports.  The next one is refused
    // at once in its own protocol's terms; 0: no limit.
    std::size_t maxClients = 32;
    std::string bindAddress = "127.0.0.1";
    std::string identification = "ZOLVEK,ZK9020,100042,2.01.05";
    std::vector<Tone> tones;  // the synthetic spectrum's signals
    std::uint64_t seed = 1;   // noise seed
    // A sweep lasts its sweep time, but never longer than this (the reported
    // sweep time stays the nominal one), so that tests stay fast.
    std::chrono::milliseconds maxSweepDuration{200};
    // Bytes that end in a query but no line feed (e.g. "*TST?") are taken as
    // a complete message once the input has been quiet this long, as an
    // instrument that honours the end of a transfer does; 0 = wait for the
    // line feed for ever.
    std::chrono::milliseconds unterminatedQueryGrace{50};
    // The received() history keeps the most recent messages whole, at least
    // this many bytes of them, trimmed whenever twice as many have piled up,
    // so that a long run with recording on stays in bounded memory.
    std::size_t historyBytes = std::size_t{4} << 20;
    // A recorded dialogue that answers every program message in place of the
    // model, on every transport (replay/replay.h; zemro-sim --replay).  The
    // model still answers serial polls and the status queries while an error
    // of the replay's is owed (replay/replayed_instrument.h).
    std::shared_ptr<Replay> replay;
};

class Emulator {
public:
    // The longest program message the instrument takes, line feed excluded;
    // far above any the driver sends (a long value list is a few kB).  Past
    // it the instrument queues -223 "Too much data", drops the rest of that
    // message up to its line feed and goes on with the next one; the history
    // keeps the same first kMaxMessageBytes of it.
    static constexpr std::size_t kMaxMessageBytes = sim::kMaxMessageBytes;

    explicit Emulator(EmulatorOptions options = {});
    ~Emulator();  // stops the server and joins every thread it started
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Starts listening on every transport asked for; returns false (and
    // leaves the emulator stopped) when a port cannot be bound, and
    // startFailure() says which and why.
    bool start();
    void stop();
    // "cannot listen on 127.0.0.1 port 111: Address already in use" after a
    // failed start(), "" otherwise.
    std::string startFailure() const;

    std::uint16_t port() const;
    // "TCPIP::127.0.0.1::<port>::SOCKET", or the INSTR resource of the
    // framed protocol chosen in the options.
    std::string resource() const;
    std::string socketResource() const;
    // Every resource served, one per transport: resource() first, then the
    // framed protocols of EmulatorOptions::alsoServe, then the raw socket's
    // (unless it came first).
    std::vector<std::string> resources() const;
    const EmulatorOptions &options() const;

    // A connection of a framed server.  `fd` is that server's socket (not
    // taken over; destroy the connection before closing it): closing the
    // connection from the emulator's side (closeOnQuery, closeConnections,
    // stop) shuts it down, and a delay ends early when its peer hangs up.
    std::unique_ptr<FramedConnection> attachFramed(int fd, ReplySink sink);
    std::unique_ptr<FramedConnection> attachFramed(int fd, OwnedReplySink sink);
    // The framed server started with the emulator (nullptr for the socket
    // alone), for tests that switch its own misbehaviour.
    FramedServer *framedServer() const;
    // The server of this protocol, nullptr when it is not served.
    FramedServer *framedServer(Protocol protocol) const;

    // A place for a new client; a framed server holds it as long as it
    // serves that client (see EmulatorOptions::maxClients).
    ClientSlot admitClient();
    // Clients holding a place now, over every transport.
    std::size_t clientCount() const;

    // ---- what the instrument received --------------------------------------
    // The bytes received on every connection, in arrival order: the recent
    // history bounded by EmulatorOptions::historyBytes (older messages are
    // dropped whole), each message cut at kMaxMessageBytes.
    std::string received() const;
    // The history split into program messages, each with its line feed;
    // bytes after the last line feed are not included (see pending()).
    std::vector<std::string> messages() const;
    // Bytes received after the last line feed (e.g. a command sent without one).
    std::string pending() const;
    void clearLog();
    // Recording costs time in benchmarks; it can be switched off.
    void setRecording(bool on);
    // Waits until at least n messages have been received since the last
    // clearLog(), counting those the history no longer holds (bounded by
    // timeout).
    bool waitForMessages(std::size_t n, std::chrono::milliseconds timeout) const;

    // ---- the instrument state ------------------------------------------------
    void setIdentification(const std::string &idn);
    // The status byte as "*STB?" answers it (bit 2: error queue not empty,
    // bit 5: event status summary, bit 6: request for service).  A framed
    // server's serial poll adds bit 4 (message available) from its own
    // output queue, which the model does not see.
    int statusByte() const;
    // Pushes an entry onto the SCPI error queue, e.g. (-222, "Data out of range").
    void pushError(int code, const std::string &message);

    // ---- service requests ----------------------------------------------------------
    // The instrument requests service when the status byte and *SRE share a
    // bit (RQS, bit 6, rises), e.g. after "*SRE 32;*ESE 1" once an "*OPC"
    // sweep ends: HiSLIP sessions get AsyncServiceRequest, VXI-11 links
    // that enabled it a device_intr_srq on their interrupt channel.  One
    // per rise: the request must fall (*CLS, *ESR?) before the next.
    // Requests raised so far (withheld ones not counted) and when the last was.
    std::uint64_t serviceRequestCount() const;
    std::chrono::steady_clock::time_point lastServiceRequest() const;
    // The stored value of a setting by its normalised header, e.g.
    // "SENS:FREQ:STAR" or "CALC:MARK3:X"; "" when never set.
    // Any spelling the instrument accepts finds the same entry ("FREQ:STAR",
    // ":SENSe:FREQuency:STARt"); the value is in reply form (numbers "%.12g",
    // keywords short upper case, booleans 1/0, strings quoted).  The
    // normalisation is described in instrument_model.h.
    std::string setting(const std::string &header) const;
    // What the matching query answers: the stored value or the default.
    std::string value(const std::string &header) const;
    // The normalised form of a header as the emulator keys it
    // ("SYSTem:ERRor?" -> "SYST:ERR:NEXT?").
    static std::string normaliseHeader(const std::string &header);
    void setTones(const std::vector<Tone> &tones);

    // ---- sweeps and traces ----------------------------------------------------------
    void setMaxSweepDuration(std::chrono::milliseconds cap);
    // Sweeps whose data reached the traces so far (a sweep's data is taken
    // when it has ended and anything looks at the traces).
    std::uint64_t sweepCount() const;
    // True while a sweep started by INIT:IMM runs.
    bool sweeping() const;
    // Trace n (1..6) in dBm, as a trace query would see it now (so a first
    // look computes one sweep when none ran).
    std::vector<double> traceData(int n) const;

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
    void setUnterminatedQueryGrace(std::chrono::milliseconds grace);
    // Connections currently open (accepted and not yet ended).
    std::size_t connectionCount() const;
    // The status byte still shows the request, but no client is told: a
    // service request that never comes.
    void setServiceRequestsWithheld(bool on);
    // A service request during a reply: the next reply over VXI-11 or HiSLIP
    // of at least `minBytes` bytes (a trace) stops half way while the
    // instrument sets the user-request bit of its event status register
    // (bit 6; with "*ESE 64;*SRE 32" that requests service), and goes on
    // once the request has been told: HiSLIP's AsyncServiceRequest goes out
    // between two Data messages of the reply, VXI-11's device_intr_srq while
    // a device_read is being answered.  Once; the raw socket is left alone.
    void requestServiceDuringNextReply(std::size_t minBytes = 4096);

private:
    void stopLocked();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
