// SPDX-License-Identifier: MIT
// A connected socket as a HiSLIP channel sees it: plain bytes, or, once
// TLS was started on it, the bytes of a TLS session over it.  The protocol
// code above reads and writes the same way in both cases; what it must
// know is that bytes may wait inside the session (decrypted already) where
// poll() cannot see them, and that a TLS session may need the other
// direction of the socket to make progress.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <memory>
#include <mutex>
#include <string>

#include "transport.h"

namespace zemro::visa {

// How a HiSLIP session secures itself.  Built from the environment, then the
// resource manager's options, then the session's own (later ones win).
struct TlsSettings {
    enum class Encrypt { Auto,  // when the server offers it (the default)
                         Off,   // never; a server that requires it refuses us
                         On };  // always: a server without it is refused
    Encrypt encrypt = Encrypt::Auto;
    std::string caFile;            // trust these CAs instead of the system's store
    std::string pin;               // SHA-256 of the server's certificate (hex, colons allowed)
    std::string certFile;          // our own certificate (chain), PEM
    std::string keyFile;           // its private key, PEM, not encrypted
    bool tlsAfterMaxSize = false;  // AsyncMaximumMessageSize before AsyncStartTLS

    // Lays `text` ("Name=Value" items separated by ',' or ';') over these
    // settings.  Names it does not know are passed over (they are another
    // layer's); a value it cannot take is an error whose text goes to `why`.
    bool apply(const std::string &text, std::string &why);
    // ZEMRO_TLS_CA_FILE, ZEMRO_TLS_CERT_FILE, ZEMRO_TLS_KEY_FILE.
    static TlsSettings fromEnvironment();
};

// The client's side of TLS: the settings checked and loaded once per open,
// shared by both channels.
class TlsClientContext {
public:
    ~TlsClientContext();
    // False, with the reason, when a file cannot be read or the pin is malformed.
    bool load(const TlsSettings &settings, std::string &why);

private:
    friend class ChannelStream;
    void *ctx_ = nullptr;  // SSL_CTX
    std::string pin_;      // lower-case hex without colons, or empty
};

class ChannelStream {
public:
    ChannelStream() = default;
    ~ChannelStream();
    ChannelStream(const ChannelStream &) = delete;
    ChannelStream &operator=(const ChannelStream &) = delete;

    void attach(int fd) { fd_ = fd; }
    int fd() const { return fd_; }
    bool secure() const { return ssl_ != nullptr; }

    // As recv(..., MSG_DONTWAIT) (or with MSG_PEEK): > 0 bytes, 0 when the
    // peer closed, -1 with errno (EAGAIN: nothing yet; EPROTO: a TLS failure,
    // its reason in tlsError()).
    ssize_t recvSome(void *buf, std::size_t count, bool peek = false);
    // As sendmsg(..., MSG_DONTWAIT | MSG_NOSIGNAL): the bytes taken.
    ssize_t sendSome(const iovec *iov, int parts);
    // Bytes the TLS session holds already, which poll() does not see.
    bool hasBuffered();
    // The poll() events to wait for after an EAGAIN: TLS may need to write
    // while the caller reads.
    short waitEvents(short wanted) const;

    // Runs the client's handshake on the connected socket by the deadline;
    // `host` is checked against the certificate (a name or an IP address)
    // unless the context pins a certificate.  On failure the reason.
    ViStatus startClient(const TlsClientContext &context, const std::string &host, const Deadline &deadline,
                         std::string &why);
    TlsInfo info() const;
    std::string tlsError() const { return error_; }
    // Tells the peer the session ends (best effort, no wait).
    void closeNotify();

private:
    int fd_ = -1;
    void *ssl_ = nullptr;  // SSL
    short want_ = 0;
    bool starved_ = false;  // the last read wanted bytes the socket had not brought
    std::string error_;
    // Calls on one TLS session never overlap: the service-request thread
    // looks at the asynchronous channel while a call may write on it.
    mutable std::mutex mutex_;
};

// The lower-case hex SHA-256 of a PEM certificate file ("" and the reason
// when it cannot be read): what a user pins.
std::string certificateFingerprint(const std::string &pemFile, std::string &why);

}  // namespace zemro::visa
