// SPDX-License-Identifier: MIT
// TLS under the HiSLIP server's byte I/O.  A connection's socket is plain
// until startTls() runs a handshake on it; from then on channelRecv and
// channelSend on that descriptor go through its TLS session, so the
// protocol code above reads and writes alike before and after.  The
// functions are safe to call from the several threads a session has (the
// reader, and the one that tells service requests).
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "framed.h"

namespace zemro::sim {

// The server's certificate and key, and whom it asks for a certificate.
class TlsServerContext {
public:
    ~TlsServerContext();
    // False, with the reason, when a file cannot be loaded.
    bool load(const HislipTlsOptions &options, std::string &why);

private:
    friend bool startTls(int, const TlsServerContext &, std::string_view, int, std::string &);
    void *ctx_ = nullptr;  // SSL_CTX
};

// Runs the server's handshake on `fd` within `timeoutMs`.  `early` holds bytes
// of the handshake read off the socket already (with the message that asked
// for TLS).  False, with the TLS library's reason, when it fails.
bool startTls(int fd, const TlsServerContext &context, std::string_view early, int timeoutMs, std::string &why);
// Whether a TLS session runs on `fd`.
bool tlsOn(int fd);
// Ends the TLS session of `fd`, if any; before the descriptor is closed, so
// that a number reused later is plain again.
void forgetTls(int fd);

// As recv(fd, buf, count, 0) and sendmsg(fd, ..., MSG_NOSIGNAL) on a
// blocking socket: through the TLS session when one runs.  channelSend sends
// everything or fails.
ssize_t channelRecv(int fd, void *buf, std::size_t count);
bool channelSend(int fd, const iovec *iov, int count);

}  // namespace zemro::sim
