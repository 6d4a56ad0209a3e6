// SPDX-License-Identifier: MIT
#include "tls_channel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zemro::sim {
namespace {

// One TLS session on a socket.  Its calls never overlap (mutex); waits for
// the socket happen outside the lock, so a reader that waits does not hold
// up a service request that goes out meanwhile.
struct Conn {
    // Borrowed: nothing here closes the descriptor, so the caller must keep it open while the
    // session is in use and call forgetTls() before closing it.
    int fd = -1;
    // Owned, and it owns the BIO whose data pointer leads back to this Conn, so the three live and
    // die together.
    SSL *ssl = nullptr;
    std::mutex mutex;
    std::string early;  // handshake bytes read before TLS began
    // Next unread byte of `early`; the socket is read only once this reaches early.size().
    std::size_t earlyPos = 0;
    // Records go out together: a large reply is hundreds of 16 kB records,
    // which one send each would make as many system calls.
    std::vector<char> out;
    bool broken = false;  // a send failed: the peer is gone

    // Sends what is held, waiting for room as a blocking socket would.
    bool flush()
    {
        std::size_t done = 0;
        // A short send advances `done` and the loop goes on with the rest. Once `broken` is set it
        // stays set, so later flushes drop their bytes and report failure at once.
        while (done < out.size() && !broken) {
            const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, -1) >= 0 && (p.revents & (POLLERR | POLLNVAL)) == 0) continue;
            }
            broken = true;
        }
        out.clear();
        return !broken;
    }
    ~Conn()
    {
        if (ssl) SSL_free(ssl);
    }
};

std::mutex gMapMutex;
// Sessions by descriptor number, guarded by gMapMutex; a descriptor without an entry is plain. The
// shared pointer lets a call in progress keep its session after forgetTls() has removed the entry.
std::unordered_map<int, std::shared_ptr<Conn>> gConns;

std::shared_ptr<Conn> find(int fd)
{
    std::lock_guard lock(gMapMutex);
    if (gConns.empty()) return nullptr;
    auto it = gConns.find(fd);
    return it == gConns.end() ? nullptr : it->second;
}

// Takes the first queued error as the reason and keeps looping to empty this thread's queue, so
// nothing stale colours a later call. Returns an empty string when nothing was queued.
std::string openSslReason()
{
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        if (!text.empty()) continue;
        const char *reason = ERR_reason_error_string(e);
        text = reason ? reason : "unknown TLS error";
    }
    return text;
}

// The socket under the session, with the early bytes in front; never
// blocks (the waits are the callers').
int bioRead(BIO *b, char *out, int len)
{
    auto *c = static_cast<Conn *>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    // One call never mixes early and socket bytes. With 300 early bytes and a `len` of 5, it
    // copies 5 and moves earlyPos to 5; the session asks again for the rest. Early bytes left over
    // after the handshake are served to SSL_read in the same way.
    if (c->earlyPos < c->early.size()) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), c->early.size() - c->earlyPos);
        std::memcpy(out, c->early.data() + c->earlyPos, n);
        c->earlyPos += n;
        return static_cast<int>(n);
    }
    for (;;) {
        const ssize_t n = ::recv(c->fd, out, static_cast<std::size_t>(len), MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_READ; without it an
        // idle socket would look like a failed session.
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(b);
        return -1;
    }
}

// Full 16 kB records are slightly larger once encrypted, so the sixteenth one reaches this size
// and triggers a send.
constexpr std::size_t kSendBatch = 256 * 1024;

int bioWrite(BIO *b, const char *in, int len)
{
    auto *c = static_cast<Conn *>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    if (c->broken) return -1;
    // The whole input counts as written although it may only be held, so a send failure can
    // surface in a later write or flush.
    c->out.insert(c->out.end(), in, in + len);
    if (c->out.size() >= kSendBatch && !c->flush()) return -1;
    return len;
}

long bioCtrl(BIO *b, int cmd, long, void *)
{
    // The handshake asks for this flush when it has finished a group of messages. Ignoring it
    // would leave them in `out` while both sides wait for each other.
    if (cmd != BIO_CTRL_FLUSH) return 0;
    return static_cast<Conn *>(BIO_get_data(b))->flush() ? 1 : 0;
}

BIO_METHOD *socketMethod()
{
    // Built once, on first use, and shared by all sessions; the per-session state is in the BIO's
    // data pointer.
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hislip socket");
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_ctrl(m, bioCtrl);
        return m;
    }();
    return method;
}

// Waits for what the session asked for; false when it failed for good.
// `error` is SSL_get_error's verdict.
bool waitAsAsked(int fd, int error, int timeoutMs)
{
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) events = POLLIN;
    else if (error == SSL_ERROR_WANT_WRITE) events = POLLOUT;
    else return false;
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A time-out (0) counts as failure like an error does; a `timeoutMs` of -1 waits without
        // limit.
        return r > 0;
    }
}

// A password of length 0 makes an encrypted key fail to load, where OpenSSL's default callback
// would stop to prompt on the terminal.
int noPassword(char *, int, int, void *) { return 0; }

}  // namespace

TlsServerContext::~TlsServerContext()
{
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX *>(ctx_));
}

bool TlsServerContext::load(const HislipTlsOptions &options, std::string &why)
{
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        why = "cannot set up TLS: " + openSslReason();
        return false;
    }
    // Stored before anything can fail, so the destructor frees the context on the error returns
    // below too.
    ctx_ = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // AES-GCM first: the CPU has instructions for it.
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    // The call above names the TLS 1.3 suites; this one governs TLS 1.2, where ECDHE gives forward
    // secrecy.
    SSL_CTX_set_cipher_list(ctx, "ECDHE+AESGCM:ECDHE+CHACHA20");
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Every session is new; tickets would be bytes nobody uses.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_default_passwd_cb(ctx, noPassword);
    if (SSL_CTX_use_certificate_chain_file(ctx, options.certFile.c_str()) != 1) {
        why = "cannot load the certificate " + options.certFile + ": " + openSslReason();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        why = "cannot load the key " + options.keyFile + " (PEM, not encrypted): " + openSslReason();
        return false;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        why = "the key " + options.keyFile + " does not belong to the certificate: " + openSslReason();
        return false;
    }
    // With no CA file the client is not asked for a certificate. With one, the file serves twice:
    // its names are sent to the client as a hint, and its certificates are what the client's chain
    // is verified against.
    if (!options.clientCaFile.empty()) {
        STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(options.clientCaFile.c_str());
        if (!names || SSL_CTX_load_verify_locations(ctx, options.clientCaFile.c_str(), nullptr) != 1) {
            if (names) sk_X509_NAME_pop_free(names, X509_NAME_free);
            why = "cannot load the client CA file " + options.clientCaFile + ": " + openSslReason();
            return false;
        }
        // The context takes ownership of `names`, which is why only the failure path above frees
        // it.
        SSL_CTX_set_client_CA_list(ctx, names);
        // SSL_VERIFY_PEER alone would still admit a client that sends no certificate; the second
        // flag refuses it.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return true;
}

bool startTls(int fd, const TlsServerContext &context, std::string_view early, int timeoutMs, std::string &why)
{
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    // Copied, since these bytes may be read after the caller's buffer has gone.
    c->early.assign(early);
    ERR_clear_error();
    c->ssl = SSL_new(static_cast<SSL_CTX *>(context.ctx_));
    BIO *bio = c->ssl ? BIO_new(socketMethod()) : nullptr;
    if (!bio) {
        why = "cannot set up TLS: " + openSslReason();
        return false;
    }
    BIO_set_data(bio, c.get());
    BIO_set_init(bio, 1);
    // One BIO serves both directions, and SSL_free releases it with the session.
    SSL_set_bio(c->ssl, bio, bio);
    SSL_set_accept_state(c->ssl);
    // One deadline covers the whole handshake: with 5000 ms allowed and 1200 ms used by the first
    // exchange, the next wait gets at most 3800 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // SSL_get_error also consults this thread's error queue, so a leftover entry from another
        // session would turn a plain "want read" into a failure.
        ERR_clear_error();
        const int r = SSL_do_handshake(c->ssl);
        if (r == 1) break;
        const int e = SSL_get_error(c->ssl, r);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitAsAsked(fd, e, static_cast<int>(left.count()))) {
            // Looked at first because it names the actual fault in a certificate. It is X509_V_OK
            // when the client sent none, and that case gets its reason from the error queue.
            const long verify = SSL_get_verify_result(c->ssl);
            if (verify != X509_V_OK) why = std::string("client certificate: ") + X509_verify_cert_error_string(verify);
            else if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) why = "the TLS handshake timed out";
            else why = openSslReason();
            if (why.empty()) why = "the client left during the TLS handshake";
            c->flush();  // the alert that tells the client why
            return false;
        }
    }
    // Registered only after the handshake has succeeded, so other calls see the descriptor as
    // plain until then, and the handshake needs no c->mutex because no other thread can reach `c`.
    std::lock_guard lock(gMapMutex);
    gConns[fd] = std::move(c);
    return true;
}

bool tlsOn(int fd) { return find(fd) != nullptr; }

void forgetTls(int fd)
{
    std::shared_ptr<Conn> c;
    {
        std::lock_guard lock(gMapMutex);
        auto it = gConns.find(fd);
        if (it == gConns.end()) return;
        // The entry goes first, so new calls find no session; the close_notify is then sent under
        // the session's own lock without holding up lookups for other connections.
        c = std::move(it->second);
        gConns.erase(it);
    }
    std::lock_guard lock(c->mutex);
    SSL_shutdown(c->ssl);  // close_notify, best effort
    c->flush();
    ERR_clear_error();
}

ssize_t channelRecv(int fd, void *buf, std::size_t count)
{
    const std::shared_ptr<Conn> c = find(fd);
    if (!c) return ::recv(fd, buf, count, 0);
    for (;;) {
        int n, e;
        {
            std::lock_guard lock(c->mutex);
            ERR_clear_error();
            // SSL_read takes an int, hence the cap at 1 GiB. Data already decrypted or held in
            // `early` is returned here before any wait, which matters because poll() cannot see
            // it.
            n = SSL_read(c->ssl, buf, static_cast<int>(std::min<std::size_t>(count, 1u << 30)));
            e = n > 0 ? SSL_ERROR_NONE : SSL_get_error(c->ssl, n);
            if (e != SSL_ERROR_NONE) ERR_clear_error();
        }
        if (n > 0) return n;
        if (!waitAsAsked(fd, e, -1)) return 0;  // closed, or the session failed: the connection ends
    }
}

bool channelSend(int fd, const iovec *iov, int count)
{
    const std::shared_ptr<Conn> c = find(fd);
    if (!c) {
        // A copy, because a partial send moves the base and length of the piece it stopped in and
        // the caller's array is const.
        std::vector<iovec> rest(iov, iov + count);
        iovec *p = rest.data();
        int left = count;
        while (left > 0) {
            msghdr msg{};
            msg.msg_iov = p;
            msg.msg_iovlen = static_cast<std::size_t>(std::min(left, 64));
            ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            auto k = static_cast<std::size_t>(n);
            // Steps over the pieces that went out whole. For pieces of 16 and 100 bytes with 50
            // sent, k drops to 34, the first piece is done and the second continues 34 bytes in
            // with 66 left. Empty pieces that follow are skipped as well.
            while (left > 0 && k >= p->iov_len) {
                k -= p->iov_len;
                ++p;
                --left;
            }
            if (left > 0) {
                p->iov_base = static_cast<char *>(p->iov_base) + k;
                p->iov_len -= k;
            }
        }
        return true;
    }
    auto write = [&](const char *data, std::size_t len) {
        while (len > 0) {
            int n, e;
            const int chunk = static_cast<int>(std::min<std::size_t>(len, 1u << 30));
            {
                std::lock_guard lock(c->mutex);
                ERR_clear_error();
                // After a wait the loop repeats the call with the same `data` and `chunk`, as
                // OpenSSL requires of a retried write.
                n = SSL_write(c->ssl, data, chunk);
                e = n > 0 ? SSL_ERROR_NONE : SSL_get_error(c->ssl, n);
                if (e != SSL_ERROR_NONE) ERR_clear_error();
            }
            if (n > 0) {
                data += n;
                len -= static_cast<std::size_t>(n);
                continue;
            }
            if (!waitAsAsked(fd, e, -1)) return false;
        }
        return true;
    };
    // Small pieces (headers) travel in one record with what follows them;
    // large ones are encrypted from where they lie.
    constexpr std::size_t kRecord = 16 * 1024;
    char joined[kRecord];
    std::size_t held = 0;
    for (int i = 0; i < count; ++i) {
        const char *p = static_cast<const char *>(iov[i].iov_base);
        std::size_t len = iov[i].iov_len;
        // A 16-byte header followed by 100000 bytes: the header is held, 16368 bytes join it to
        // fill one record, and the other 83632 are written straight from the caller's memory.
        if (held > 0 || len < kRecord / 2) {
            const std::size_t take = std::min(len, kRecord - held);
            std::memcpy(joined + held, p, take);
            held += take;
            p += take;
            len -= take;
            if (held == kRecord || (len == 0 && i + 1 == count)) {
                if (!write(joined, held)) return false;
                held = 0;
            }
        }
        // Bytes remain here only when `joined` is empty, either just written or never used, so the
        // order of the stream is kept.
        if (len > 0 && !write(p, len)) return false;
    }
    if (held > 0 && !write(joined, held)) return false;
    std::lock_guard lock(c->mutex);
    // SSL_write leaves anything short of kSendBatch in `out`, so a short reply would never reach
    // the client without this flush.
    return c->flush();
}

}  // namespace zemro::sim
