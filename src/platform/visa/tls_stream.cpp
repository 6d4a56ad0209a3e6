// SPDX-License-Identifier: MIT
#include "tls_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace zemro::visa {
namespace {

SSL *asSsl(void *p) { return static_cast<SSL *>(p); }
SSL_CTX *asCtx(void *p) { return static_cast<SSL_CTX *>(p); }

// The first error OpenSSL queued, as its reason text ("certificate verify
// failed"), with the library's code for a search; the queue is emptied.
std::string openSslReason()
{
    // Stays empty when nothing was queued, which startClient() uses to tell a closed connection
    // from a TLS error.
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        // Later entries are popped but not kept, so the loop still runs until the queue is empty.
        if (!text.empty()) continue;
        const char *reason = ERR_reason_error_string(e);
        char code[32];
        std::snprintf(code, sizeof code, " (OpenSSL 0x%08lX)", e);
        text = std::string(reason ? reason : "unknown TLS error") + code;
    }
    return text;
}

// Two digits for each byte, high half first: 0xAB becomes "ab", and a 32-byte SHA-256 becomes 64
// characters.
std::string lowerHex(const unsigned char *p, unsigned n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The digest covers the whole encoded certificate, not just its key, so a renewed certificate has
// another fingerprint even with the same key. An empty string means the digest failed.
std::string fingerprintOf(X509 *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (X509_digest(cert, EVP_sha256(), md, &n) != 1) return {};
    return lowerHex(md, n);
}

// "sha256:AB:CD..." or "abcd..." to 64 lower-case hex digits; "" when malformed.
std::string normalisePin(const std::string &text)
{
    std::string t = text;
    // The prefix is accepted in these two spellings; with "Sha256:" it stays in the text, and its
    // 'S' then fails the hex check below.
    if (t.size() > 7 && (t.compare(0, 7, "sha256:") == 0 || t.compare(0, 7, "SHA256:") == 0)) t = t.substr(7);
    std::string hex;
    for (char c : t) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex.size() == 64 ? hex : std::string();
}

// The socket under a TLS session.  OpenSSL's own socket BIO writes with
// write(), which raises SIGPIPE in the caller's program when the instrument
// has gone; this one sends with MSG_NOSIGNAL, and never blocks (the waits
// are the stream's, with their deadlines).
int bioRead(BIO *b, char *out, int len)
{
    BIO_clear_retry_flags(b);
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(BIO_get_fd(b, nullptr)), out, static_cast<std::size_t>(len), MSG_DONTWAIT);
        // A result of 0 is the peer's close and is passed on as it is, without a retry flag.
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        // The retry flag makes SSL_get_error answer SSL_ERROR_WANT_READ; without it, an empty
        // socket would look like a broken one.
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(b);
        return -1;
    }
}

int bioWrite(BIO *b, const char *in, int len)
{
    BIO_clear_retry_flags(b);
    for (;;) {
        const ssize_t n =
            ::send(static_cast<int>(BIO_get_fd(b, nullptr)), in, static_cast<std::size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(b);
        return -1;
    }
}

// Answers the few controls the TLS layer needs from this BIO. The descriptor is stored in the data
// pointer itself, so there is nothing to allocate or free, and freeing the BIO leaves the socket
// open for its owner.
long bioCtrl(BIO *b, int cmd, long num, void *ptr)
{
    switch (cmd) {
    case BIO_C_SET_FD:
        BIO_set_data(b, reinterpret_cast<void *>(static_cast<intptr_t>(*static_cast<int *>(ptr))));
        // BIO_read and BIO_write refuse a BIO that is not marked as initialised.
        BIO_set_init(b, 1);
        (void)num;
        return 1;
    case BIO_C_GET_FD: {
        const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b)));
        if (ptr) *static_cast<int *>(ptr) = fd;
        return fd;
    }
    // Nothing is held back here, so a flush has succeeded already; OpenSSL flushes during the
    // handshake and would take 0 as a failure.
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
    }
}

BIO_METHOD *socketMethod()
{
    // Built once, on first use, and kept for the life of the process, because BIO_get_new_index()
    // hands out a new type number at each call and streams share the method table.
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "zemro socket");
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_ctrl(m, bioCtrl);
        return m;
    }();
    return method;
}

// A key file that asks for a password is refused rather than prompting on
// the terminal of whatever program loaded the library.
int noPassword(char *, int, int, void *) { return 0; }

bool equalsIgnoreCase(const std::string &a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A text of nothing but white space gives an empty string.
std::string trimmed(const std::string &t)
{
    std::size_t b = 0, e = t.size();
    while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
    return t.substr(b, e - b);
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------

bool TlsSettings::apply(const std::string &text, std::string &why)
{
    // Items end at a comma or semicolon, so a file path cannot contain either. For "a=1," the
    // first item ends at 3 and pos becomes 4, which is still allowed and gives one empty item; pos
    // is then 5 and the loop ends.
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(",;", pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = item.find('=');
        // An item without '=' is skipped, and so is a name that matches nothing below, so options
        // meant for others may stand in the same text. A name given twice takes the last value.
        if (eq == std::string::npos) continue;
        const std::string name = trimmed(item.substr(0, eq)), value = trimmed(item.substr(eq + 1));
        // Leaves `out` alone when the value is not a flag. The caller then returns false, and
        // items earlier in the text keep the effect they already had.
        auto flag = [&](bool &out) {
            if (value == "1" || equalsIgnoreCase(value, "true") || equalsIgnoreCase(value, "VI_TRUE")) out = true;
            else if (value == "0" || equalsIgnoreCase(value, "false") || equalsIgnoreCase(value, "VI_FALSE")) out = false;
            else {
                why = "option " + name + " takes 0 or 1, not '" + value + "'";
                return false;
            }
            return true;
        };
        if (equalsIgnoreCase(name, "Encrypt")) {
            if (equalsIgnoreCase(value, "auto")) encrypt = Encrypt::Auto;
            else {
                // Encrypt has three states, so the flag goes through a local and is then mapped to
                // On or Off.
                bool on = false;
                if (!flag(on)) return false;
                encrypt = on ? Encrypt::On : Encrypt::Off;
            }
        } else if (equalsIgnoreCase(name, "TlsCaFile")) {
            caFile = value;
        } else if (equalsIgnoreCase(name, "TlsPin")) {
            // An empty value is accepted and removes a pin set earlier. The pin is stored as
            // written; load() normalises it again.
            if (!value.empty() && normalisePin(value).empty()) {
                why = "option TlsPin takes a SHA-256 fingerprint (64 hex digits, colons allowed)";
                return false;
            }
            pin = value;
        } else if (equalsIgnoreCase(name, "TlsCertFile")) {
            certFile = value;
        } else if (equalsIgnoreCase(name, "TlsKeyFile")) {
            keyFile = value;
        } else if (equalsIgnoreCase(name, "TlsAfterMaxSize")) {
            if (!flag(tlsAfterMaxSize)) return false;
        }
        if (end == text.size()) break;
    }
    return true;
}

// Covers the three file paths; the other settings keep their defaults. A variable that is set but
// empty counts as no file, since load() tests for an empty string.
TlsSettings TlsSettings::fromEnvironment()
{
    TlsSettings s;
    if (const char *v = std::getenv("ZEMRO_TLS_CA_FILE")) s.caFile = v;
    if (const char *v = std::getenv("ZEMRO_TLS_CERT_FILE")) s.certFile = v;
    if (const char *v = std::getenv("ZEMRO_TLS_KEY_FILE")) s.keyFile = v;
    return s;
}

// ---- the context --------------------------------------------------------------------

TlsClientContext::~TlsClientContext()
{
    // SSL objects made from the context hold their own reference, so a stream may outlive this
    // object.
    if (ctx_) SSL_CTX_free(asCtx(ctx_));
}

bool TlsClientContext::load(const TlsSettings &settings, std::string &why)
{
    // The error queue belongs to the thread and may hold leftovers of other OpenSSL users;
    // openSslReason() reports the oldest entry, which would then be one of theirs.
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        why = "cannot set up TLS: " + openSslReason();
        return false;
    }
    // Stored before anything else can fail, so the destructor frees the context on the error
    // returns below too.
    ctx_ = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // The protocol above hands over what is left of a header it cut, and
    // writes what the last call did not take again from the same bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_default_passwd_cb(ctx, noPassword);
    // A large reply comes as records of 16 kB: read ahead, many of them are
    // one recv instead of two each.
    SSL_CTX_set_read_ahead(ctx, 1);
    // 256 * 1024 is 262144 bytes, room for nearly sixteen full records with their overhead. The
    // read-ahead is also why hasBuffered() has to look beyond the socket.
    SSL_CTX_set_default_read_buffer_len(ctx, 256 * 1024);
    // A pin takes precedence: with one set, the CA file is not loaded at all.
    if (!settings.pin.empty()) {
        // startClient() compares this with fingerprintOf() as plain strings, so both must be 64
        // lower-case digits.
        pin_ = normalisePin(settings.pin);
        if (pin_.empty()) {
            why = "the pinned fingerprint is not a SHA-256 (64 hex digits)";
            return false;
        }
        // The pin names the one certificate trusted; chain and name are not
        // asked for (an instrument's own self-signed certificate is the
        // usual case).
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    } else {
        // Here a chain that does not verify fails the handshake itself. The host name is not known
        // yet; startClient() adds that check for each connection.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        const bool loaded = settings.caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                                    : SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr) == 1;
        if (!loaded) {
            why = settings.caFile.empty() ? "cannot load the system's trust store: " + openSslReason()
                                          : "cannot load the CA file " + settings.caFile + ": " + openSslReason();
            return false;
        }
    }
    if (!settings.certFile.empty() || !settings.keyFile.empty()) {
        if (settings.certFile.empty() || settings.keyFile.empty()) {
            why = "a client certificate needs both its file and its key file";
            return false;
        }
        if (SSL_CTX_use_certificate_chain_file(ctx, settings.certFile.c_str()) != 1) {
            why = "cannot load the client certificate " + settings.certFile + ": " + openSslReason();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(ctx, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            // The key's bytes are never repeated, only where they lie.
            why = "cannot load the client key " + settings.keyFile + " (it must be PEM, not encrypted): " +
                  openSslReason();
            return false;
        }
        if (SSL_CTX_check_private_key(ctx) != 1) {
            why = "the client key does not belong to the client certificate: " + openSslReason();
            return false;
        }
    }
    return true;
}

// ---- the stream -----------------------------------------------------------------------

ChannelStream::~ChannelStream()
{
    // Frees the BIO along with the session, but neither closes the socket nor tells the peer;
    // closeNotify() does the latter.
    if (ssl_) SSL_free(asSsl(ssl_));
}

// Follows recv() for both kinds of stream: a positive count, 0 when the peer has closed, or -1
// with errno set, where EAGAIN means to wait for waitEvents() and call again. The lock is needed
// because an SSL object cannot be used by two threads at once.
ssize_t ChannelStream::recvSome(void *buf, std::size_t count, bool peek)
{
    if (!ssl_) return ::recv(fd_, buf, count, MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    std::lock_guard lock(mutex_);
    ERR_clear_error();
    // SSL_read takes an int, so a larger request is cut to 1073741824 bytes; the caller gets a
    // short read, as it may from recv.
    const int asked = static_cast<int>(std::min<std::size_t>(count, 1u << 30));
    const int n = peek ? SSL_peek(asSsl(ssl_), buf, asked) : SSL_read(asSsl(ssl_), buf, asked);
    if (n > 0) {
        starved_ = false;
        want_ = 0;
        return n;
    }
    switch (SSL_get_error(asSsl(ssl_), n)) {
    case SSL_ERROR_WANT_READ:
        want_ = POLLIN;
        // Marks that whatever was read ahead is no complete record, so hasBuffered() stops
        // reporting it until a read succeeds again.
        starved_ = true;
        errno = EAGAIN;
        return -1;
    // A read can need to send first, because TLS has messages of its own to exchange; waiting for
    // POLLIN would then wait for the wrong thing.
    case SSL_ERROR_WANT_WRITE:
        want_ = POLLOUT;
        errno = EAGAIN;
        return -1;
    // The peer ended the session with a close notification, which is the TLS form of end of file.
    case SSL_ERROR_ZERO_RETURN: return 0;
    case SSL_ERROR_SYSCALL:
        if (errno == 0 || ERR_peek_error() == 0) {
            ERR_clear_error();
            if (errno == 0) return 0;
            return -1;
        }
        [[fallthrough]];
    default: {
        const unsigned long e = ERR_peek_error();
        // A peer that closes the socket without the notification is reported as an ordinary end
        // too.
        if (ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return 0;
        }
        // errno can only say EPROTO, so the readable reason is kept in error_.
        error_ = openSslReason();
        errno = EPROTO;
        return -1;
    }
    }
}

// Returns the bytes taken, counted across the parts as sendmsg() does. Over TLS one call looks at
// the first two parts at most, so the caller must go on from the count it gets.
ssize_t ChannelStream::sendSome(const iovec *iov, int parts)
{
    if (!ssl_) {
        msghdr msg{};
        msg.msg_iov = const_cast<iovec *>(iov);
        msg.msg_iovlen = static_cast<std::size_t>(parts);
        return ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    std::lock_guard lock(mutex_);
    // A header and the start of its payload make one record: a record of
    // 16 bytes of its own would cost more than the copy.
    constexpr std::size_t kRecord = 16 * 1024;
    const void *data = iov[0].iov_base;
    std::size_t len = iov[0].iov_len;
    // Lives on the stack, so a repeated write comes from another address;
    // SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER allows that, provided the caller offers the same bytes
    // again.
    unsigned char joined[kRecord];
    if (parts > 1 && len < kRecord) {
        std::memcpy(joined, iov[0].iov_base, len);
        // With a 16-byte header and 100000 bytes of payload, 16384 - 16 = 16368 payload bytes join
        // the header. A first part of 16384 bytes or more is sent alone, without a copy.
        const std::size_t more = std::min(kRecord - len, iov[1].iov_len);
        std::memcpy(joined + len, iov[1].iov_base, more);
        data = joined;
        len += more;
    }
    ERR_clear_error();
    const int n = SSL_write(asSsl(ssl_), data, static_cast<int>(std::min<std::size_t>(len, 1u << 30)));
    if (n > 0) {
        want_ = 0;
        return n;
    }
    switch (SSL_get_error(asSsl(ssl_), n)) {
    case SSL_ERROR_WANT_WRITE:
        want_ = POLLOUT;
        errno = EAGAIN;
        return -1;
    // A write can be held up until something arrives from the peer, so the next wait is for
    // POLLIN.
    case SSL_ERROR_WANT_READ:
        want_ = POLLIN;
        errno = EAGAIN;
        return -1;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            if (errno == 0) errno = EPIPE;
            return -1;
        }
        [[fallthrough]];
    default:
        error_ = openSslReason();
        errno = EPROTO;
        return -1;
    }
}

// Ask this before polling: bytes already taken off the socket do not wake poll(), and a reply held
// in memory would be waited for in vain.
bool ChannelStream::hasBuffered()
{
    if (!ssl_) return false;
    std::lock_guard lock(mutex_);
    // Read ahead keeps records the socket no longer shows; once a read has
    // asked for more, what is kept is a record's first part, and poll() is
    // the right wait.
    return SSL_pending(asSsl(ssl_)) > 0 || (!starved_ && SSL_has_pending(asSsl(ssl_)) == 1);
}

// After an EAGAIN this gives the direction TLS asked for, which may be the opposite of the
// caller's; a successful read or write resets it to `wanted`.
short ChannelStream::waitEvents(short wanted) const
{
    if (!ssl_) return wanted;
    std::lock_guard lock(mutex_);
    return want_ != 0 ? want_ : wanted;
}

// Runs the handshake on a local SSL object and sets ssl_ only after it and the pin check succeed.
// Until then other calls use the bare socket, so nothing else may read or write on the stream
// meanwhile. The failure returns free the object and leave ssl_ unset.
ViStatus ChannelStream::startClient(const TlsClientContext &context, const std::string &host, const Deadline &deadline,
                                    std::string &why)
{
    ERR_clear_error();
    SSL *ssl = SSL_new(asCtx(context.ctx_));
    BIO *bio = ssl ? BIO_new(socketMethod()) : nullptr;
    if (bio) {
        int fd = fd_;
        BIO_ctrl(bio, BIO_C_SET_FD, 0, &fd);
        // The one BIO serves both directions and now belongs to the SSL object, so SSL_free()
        // alone cleans up from here on.
        SSL_set_bio(ssl, bio, bio);
    }
    if (!bio) {
        if (ssl) SSL_free(ssl);
        why = "cannot set up TLS: " + openSslReason();
        return VI_ERROR_SYSTEM_ERROR;
    }
    std::string bare = host;
    // The brackets of an IPv6 literal are notation, not part of the address: "[::1]" becomes
    // "::1".
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    unsigned char address[16];
    const bool isIp = inet_pton(AF_INET, bare.c_str(), address) == 1 || inet_pton(AF_INET6, bare.c_str(), address) == 1;
    // An address must be matched against the certificate's IP entries and a name against its DNS
    // entries, hence the two calls. With a pin the fingerprint check after the handshake takes
    // their place.
    if (context.pin_.empty()) {
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
        const int ok = isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, bare.c_str())
                            : X509_VERIFY_PARAM_set1_host(param, bare.c_str(), 0);
        if (ok != 1) {
            SSL_free(ssl);
            why = "cannot check the server's name " + bare + ": " + openSslReason();
            return VI_ERROR_SYSTEM_ERROR;
        }
    }
    // The server name extension is defined for DNS names only, so an address is not sent.
    if (!isIp) SSL_set_tlsext_host_name(ssl, bare.c_str());
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int r = SSL_connect(ssl);
        if (r == 1) break;
        const int e = SSL_get_error(ssl, r);
        short events = 0;
        if (e == SSL_ERROR_WANT_READ) events = POLLIN;
        else if (e == SSL_ERROR_WANT_WRITE) events = POLLOUT;
        if (events != 0) {
            pollfd p{fd_, events, 0};
            const int k = ::poll(&p, 1, deadline.pollTimeout());
            if (k < 0 && errno == EINTR) continue;
            // A poll that returned early, with time still left, goes round again through
            // SSL_connect.
            if (k == 0 && deadline.expired()) {
                SSL_free(ssl);
                why = "the handshake did not finish within the time-out";
                return VI_ERROR_TMO;
            }
            continue;
        }
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            why = std::string("certificate not trusted: ") + X509_verify_cert_error_string(verify);
            ERR_clear_error();
        } else {
            const std::string reason = openSslReason();
            if (!reason.empty()) why = "the handshake failed: " + reason;
            else why = "the instrument closed the connection during the TLS handshake";
        }
        SSL_free(ssl);
        return VI_ERROR_CONN_LOST;
    }
    // Done before ssl_ is set, so no application data passes through this session unless the
    // fingerprint matches.
    if (!context.pin_.empty()) {
        X509 *peer = SSL_get1_peer_certificate(ssl);
        const std::string got = peer ? fingerprintOf(peer) : std::string();
        if (peer) X509_free(peer);
        if (got != context.pin_) {
            why = got.empty() ? std::string("the server sent no certificate to compare with the pinned one")
                              : "not the pinned certificate: the server's has SHA-256 " + got;
            SSL_free(ssl);
            return VI_ERROR_CONN_LOST;
        }
    }
    std::lock_guard lock(mutex_);
    ssl_ = ssl;
    want_ = 0;
    return VI_SUCCESS;
}

// A plain stream gives the default TlsInfo. The certificate from SSL_get1_peer_certificate()
// carries a reference of its own, which must be freed here.
TlsInfo ChannelStream::info() const
{
    TlsInfo i;
    std::lock_guard lock(mutex_);
    if (!ssl_) return i;
    SSL *ssl = asSsl(ssl_);
    i.encrypted = true;
    i.version = SSL_get_version(ssl);
    if (const char *c = SSL_get_cipher_name(ssl)) i.cipher = c;
    if (X509 *peer = SSL_get1_peer_certificate(ssl)) {
        BIO *bio = BIO_new(BIO_s_mem());
        X509_NAME_print_ex(bio, X509_get_subject_name(peer), 0, XN_FLAG_RFC2253);
        char *text = nullptr;
        const long n = BIO_get_mem_data(bio, &text);
        // The text lies inside the BIO and has no terminating zero, so it is copied by length
        // before BIO_free().
        if (n > 0) i.peerSubject.assign(text, static_cast<std::size_t>(n));
        BIO_free(bio);
        X509_free(peer);
    }
    return i;
}

void ChannelStream::closeNotify()
{
    std::lock_guard lock(mutex_);
    if (!ssl_) return;
    ERR_clear_error();
    // Called once, this sends our notification without waiting for the peer's. The result is
    // ignored and the queue cleared, so a failure here does not show up in a later call's reason.
    SSL_shutdown(asSsl(ssl_));
    ERR_clear_error();
}

// Yields the form that normalisePin() produces, so the result can be used as a TlsPin value as it
// is. A file with several certificates gives the fingerprint of the first.
std::string certificateFingerprint(const std::string &pemFile, std::string &why)
{
    FILE *f = std::fopen(pemFile.c_str(), "r");
    if (!f) {
        why = "cannot open " + pemFile + ": " + std::strerror(errno);
        return {};
    }
    X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) {
        why = pemFile + " holds no PEM certificate: " + openSslReason();
        return {};
    }
    std::string fp = fingerprintOf(cert);
    X509_free(cert);
    return fp;
}

}  // namespace zemro::visa
