// SPDX-License-Identifier: MIT
// HiSLIP 2.0's secure connection against the emulator's server with
// certificates made for the test: what is negotiated and what the wire
// shows, the server's demand for encryption, a 1.0 server, and every way
// the trust in the server (or in us) can fail, each a clear error in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator.h"
#include "hislip_protocol.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"
#include "servers/hislip_server.h"
#include "test_certificates.h"

using namespace std::chrono_literals;
using zemro::sim::HislipServer;
using zemro::test::CertificateSpec;
using zemro::test::TestCertificates;

namespace {

// A TCP relay on loopback between the client and the emulator that keeps
// every byte it passes: the raw capture of both channels.
class CapturingRelay {
public:
    // The port is left at zero in the address, so the kernel picks a free one and getsockname
    // reads it back. The socket is listening before the constructor returns, so a client may
    // connect to port() at once.
    explicit CapturingRelay(std::uint16_t target) : target_(target)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listen_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started in the body, when the members declared further down, such as pumps_ and the
        // mutex, have been constructed and can be used by the thread.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // The acceptor is joined first because it alone adds to pumps_; after that the vector can be
    // walked without a lock. The pumps close their own sockets, and the listening socket is closed
    // last, when no thread polls it any more.
    ~CapturingRelay()
    {
        stop_ = true;
        acceptor_.join();
        for (auto &t : pumps_) t.join();
        ::close(listen_);
    }
    std::uint16_t port() const { return port_; }
    // Returns a copy made under the lock, since pump threads may still be appending while a test
    // looks at the capture.
    std::string toServer() const
    {
        std::lock_guard lock(mutex_);
        return up_;
    }
    std::string toClient() const
    {
        std::lock_guard lock(mutex_);
        return down_;
    }

private:
    void acceptLoop()
    {
        // Bounded: at most a few connections, and every wait is short.
        for (int round = 0; !stop_ && round < 6000; ++round) {
            pollfd p{listen_, POLLIN, 0};
            // A time-out and an interrupted or failed poll are treated alike: go round again,
            // which also looks at stop_.
            if (::poll(&p, 1, 10) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(target_);
            // If the target cannot be reached, the client's socket is closed too, so the client
            // sees the connection end instead of waiting for an answer.
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            // HiSLIP uses two connections per session, so each accepted one gets its own thread
            // and neither channel holds up the other. The descriptors are copied into the thread,
            // which closes them when it ends.
            pumps_.emplace_back([this, client, server] { pump(client, server); });
        }
    }
    // One thread serves both directions. Index 0 is the client and 1 the server, so data read from
    // p[i] goes out on p[1 - i].
    void pump(int client, int server)
    {
        char buf[65536];
        for (int round = 0; !stop_ && round < 600000; ++round) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 10) <= 0) continue;
            bool done = false;
            for (int i = 0; i < 2 && !done; ++i) {
                // Any event counts, not just readable data, so that a hang-up or an error also
                // leads to recv, which then reports the end.
                if (p[i].revents == 0) continue;
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                // Zero means an orderly close and a negative value an error. Either one ends the
                // pair, and closing both sockets passes the end on to the other side.
                if (n <= 0) {
                    done = true;
                    break;
                }
                {
                    // Bytes are recorded before they are passed on, so once a client has its
                    // answer, the query and the answer are both in the capture. The lock is
                    // released before the send, so a slow receiver does not block readers.
                    std::lock_guard lock(mutex_);
                    (i == 0 ? up_ : down_).append(buf, static_cast<std::size_t>(n));
                }
                // MSG_NOSIGNAL turns a write to a closed connection into an error return;
                // otherwise SIGPIPE could kill the test process. A short send ends the relay for
                // this pair, since the remaining bytes would be lost.
                if (::send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) done = true;
            }
            if (done) break;
        }
        ::close(client);
        ::close(server);
    }

    std::uint16_t target_, port_ = 0;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
    // Guards up_ and down_, and is mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    // up_ holds what the client sent and down_ what the server sent, with the bytes of both
    // channels mixed in order of arrival.
    std::string up_, down_;
};

// On failure vi is of no use and why holds the text; on success why stays empty. took is measured
// either way.
struct Opened {
    ViStatus status = VI_SUCCESS;
    ViSession vi = VI_NULL;
    std::string why;  // viStatusDesc of a failed open
    std::chrono::milliseconds took{0};
};

// The certificates are made once and shared by the whole suite, while each start() brings up a
// fresh emulator and resource manager. Tests then open sessions through open(), directly or by way
// of a relay's port.
class SecureHislip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The authority must exist first, because it issues both the server's and the client's
        // certificate.
        pki = new TestCertificates();
        server = new zemro::test::CertificateFiles(pki->issue("server"));
        CertificateSpec spec;
        spec.commonName = "zemro test client";
        client = new zemro::test::CertificateFiles(pki->issue("client", spec));
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete client;
        delete pki;
    }

    // The manager is closed while the emulator still runs, so open sessions can take their leave
    // of a live server. Both checks are needed because a test may fail before start() or may have
    // torn these down itself.
    void TearDown() override
    {
        if (rm != VI_NULL) {
            EXPECT_EQ(viClose(rm), VI_SUCCESS);  // closes what a test left open
        }
        if (emulator) emulator->stop();
    }

    void start(zemro::sim::HislipTlsOptions tls, const zemro::test::CertificateFiles *files = nullptr)
    {
        zemro::sim::EmulatorOptions o;
        o.protocol = zemro::sim::Protocol::Hislip;
        // certFile is tested just for being non-empty, as the sign that TLS is wanted, and is then
        // overwritten with the suite's certificate or the one passed in. Passing files is enough
        // by itself to turn TLS on.
        if (!tls.certFile.empty() || files) {
            tls.certFile = (files ? *files : *server).cert;
            tls.keyFile = (files ? *files : *server).key;
        }
        o.hislipTls = tls;
        emulator = std::make_unique<zemro::sim::Emulator>(o);
        ASSERT_TRUE(emulator->start()) << emulator->startFailure();
        // The concrete type gives access to the port, the protocol version and the handshake
        // faults. The pointer is borrowed and must not be used after the emulator is reset.
        hislip = dynamic_cast<HislipServer *>(emulator->framedServer());
        ASSERT_NE(hislip, nullptr);
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    }
    static zemro::sim::HislipTlsOptions withTls(bool required = false, std::string clientCa = {})
    {
        zemro::sim::HislipTlsOptions t;
        t.certFile = "set";
        t.required = required;
        t.clientCaFile = std::move(clientCa);
        return t;
    }
    // Port 0 selects the emulator's own port; a test that captures traffic passes the port of its
    // relay.
    std::string resource(std::uint16_t port = 0) const
    {
        return "TCPIP::127.0.0.1::hislip0," + std::to_string(port ? port : hislip->port()) + "::INSTR";
    }
    Opened open(const std::string &options, ViUInt32 timeoutMs = 3000, std::uint16_t port = 0)
    {
        Opened o;
        // The steady clock is used so that a change of the system time cannot distort the measured
        // duration.
        const auto t0 = std::chrono::steady_clock::now();
        o.status = zemro::visa::openWithOptions(rm, resource(port).c_str(), VI_NULL, timeoutMs, options.c_str(), &o.vi);
        o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        if (o.status < VI_SUCCESS) {
            ViChar desc[512] = "";
            // A failed open yields no session to ask, so the text is requested with VI_NULL. The
            // tests look in it for the particular reason, which the status code alone does not
            // give.
            viStatusDesc(VI_NULL, o.status, desc);
            o.why = desc;
        }
        return o;
    }
    std::string caOption() const { return "TlsCaFile=" + pki->caFile(); }
    static std::string text(ViSession vi, ViAttr attr)
    {
        // Starting from "?" keeps an attribute that is really empty, such as the TLS version of a
        // plain session, apart from one that was not written.
        ViChar value[256] = "?";
        EXPECT_EQ(viGetAttribute(vi, attr, value), VI_SUCCESS);
        return value;
    }
    static bool encrypted(ViSession vi)
    {
        // Starts as true, so a plain session counts as unencrypted only if the attribute was
        // actually written.
        ViBoolean on = VI_TRUE;
        EXPECT_EQ(viGetAttribute(vi, ZEMRO_ATTR_TLS_ENCRYPTED, &on), VI_SUCCESS);
        return on == VI_TRUE;
    }
    std::string identify(ViSession vi)
    {
        char idn[256] = "";
        // The width 255 leaves room for the terminator, and the set stops before the newline.
        EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%255[^\n]", idn), VI_SUCCESS);
        return idn;
    }

    static TestCertificates *pki;
    static zemro::test::CertificateFiles *server, *client;
    std::unique_ptr<zemro::sim::Emulator> emulator;
    HislipServer *hislip = nullptr;
    ViSession rm = VI_NULL;
};

TestCertificates *SecureHislip::pki = nullptr;
zemro::test::CertificateFiles *SecureHislip::server = nullptr;
zemro::test::CertificateFiles *SecureHislip::client = nullptr;

// Encrypted by default: the attributes say how, the queries work, and a raw
// capture of both channels holds neither the query nor its answer, which
// the same capture of a session that refused encryption does.
TEST_F(SecureHislip, EncryptsByDefaultAndTheWireShowsNoPlaintext)
{
    start(withTls());
    CapturingRelay relay(hislip->port());
    Opened secure = open(caOption(), 3000, relay.port());
    ASSERT_EQ(secure.status, VI_SUCCESS) << secure.why;
    EXPECT_TRUE(encrypted(secure.vi));
    EXPECT_EQ(text(secure.vi, ZEMRO_ATTR_TLS_VERSION), "TLSv1.3");
    EXPECT_NE(text(secure.vi, ZEMRO_ATTR_TLS_CIPHER).find("GCM"), std::string::npos);
    EXPECT_NE(text(secure.vi, ZEMRO_ATTR_TLS_PEER_SUBJECT).find("CN=zemro test instrument"), std::string::npos);
    EXPECT_EQ(identify(secure.vi), emulator->options().identification);
    ViUInt16 stb = 0xFFFF;
    // The status query and the device clear use the asynchronous channel, so the capture covers
    // traffic on both connections. The query that follows shows that the session is still in step
    // after the clear.
    EXPECT_EQ(viReadSTB(secure.vi, &stb), VI_SUCCESS);
    EXPECT_EQ(viClear(secure.vi), VI_SUCCESS);
    EXPECT_EQ(identify(secure.vi), emulator->options().identification);
    EXPECT_EQ(viClose(secure.vi), VI_SUCCESS);
    EXPECT_EQ(relay.toServer().find("*IDN?"), std::string::npos);
    EXPECT_EQ(relay.toClient().find("ZOLVEK"), std::string::npos);

    // The counterpart to the checks above: a relay that captured nothing would pass them too, so
    // the same search must succeed on a session without encryption.
    CapturingRelay plainRelay(hislip->port());
    Opened plain = open("Encrypt=0", 3000, plainRelay.port());
    ASSERT_EQ(plain.status, VI_SUCCESS) << plain.why;
    EXPECT_FALSE(encrypted(plain.vi));
    EXPECT_EQ(text(plain.vi, ZEMRO_ATTR_TLS_VERSION), "");
    EXPECT_EQ(identify(plain.vi), emulator->options().identification);
    EXPECT_EQ(viClose(plain.vi), VI_SUCCESS);
    EXPECT_NE(plainRelay.toServer().find("*IDN?"), std::string::npos);
    EXPECT_NE(plainRelay.toClient().find("ZOLVEK"), std::string::npos);
}

// Ways of opening that succeed: the other reading of where TLS starts, a
// pinned certificate (no CA then), a client certificate the server asks for,
// and a 1.0 server, which gets plain text when encryption is not demanded.
TEST_F(SecureHislip, OpensEncryptedEveryWayItShould)
{
    // Encryption is optional here, but the server asks for a client certificate from the test CA,
    // which is why every encrypted case below carries clientCert.
    start(withTls(false, pki->caFile()));
    // The leading comma lets this be appended to other options; the last case drops it with
    // substr(1) because it uses a semicolon as separator.
    const std::string clientCert = ",TlsCertFile=" + client->cert + ",TlsKeyFile=" + client->key;
    const std::string pin = TestCertificates::fingerprint(server->cert);
    // A SHA-256 digest has 32 bytes, written as 64 hexadecimal digits.
    ASSERT_EQ(pin.size(), 64u);
    std::string colons;
    // Puts a colon before every pair except the first, so ab12cd becomes ab:12:cd. The last case
    // thus checks the prefixed, colon-separated spelling of the same pin.
    for (std::size_t i = 0; i < pin.size(); i += 2) colons += (i ? ":" : "") + pin.substr(i, 2);
    for (const std::string &options : {caOption() + clientCert, caOption() + clientCert + ",TlsAfterMaxSize=1",
                                       "TlsPin=" + pin + clientCert, "TlsPin=sha256:" + colons + ";" + clientCert.substr(1)}) {
        SCOPED_TRACE(options);
        Opened o = open(options);
        ASSERT_EQ(o.status, VI_SUCCESS) << o.why;
        EXPECT_TRUE(encrypted(o.vi));
        EXPECT_EQ(identify(o.vi), emulator->options().identification);
        EXPECT_EQ(viClose(o.vi), VI_SUCCESS);
    }
    // The high byte is the major version and the low byte the minor one, so this is 1.0. It comes
    // after the loop because the encrypted cases need the newer protocol.
    hislip->setProtocolVersion(0x0100);
    Opened old = open(caOption());
    ASSERT_EQ(old.status, VI_SUCCESS) << old.why;
    // No Encrypt option was given, so encryption is preferred but not demanded, and the open falls
    // back to plain text.
    EXPECT_FALSE(encrypted(old.vi));
    EXPECT_EQ(identify(old.vi), emulator->options().identification);
    EXPECT_EQ(viClose(old.vi), VI_SUCCESS);
}

// Refusals of policy: a server that demands encryption and a client that
// may not, a client that demands it and a server without it.  The server
// also refuses a peer that talks plain text to it (checked on the raw
// channel: our client never does).
TEST_F(SecureHislip, EncryptionDemandedOnEitherSideIsHonoured)
{
    start(withTls(true));
    Opened refused = open("Encrypt=0");
    EXPECT_EQ(refused.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(refused.why.find("requires an encrypted connection"), std::string::npos) << refused.why;
    // The same server accepts an encrypted session, which shows that the refusal before was a
    // matter of policy and not a server that does not work.
    Opened ok = open(caOption());
    ASSERT_EQ(ok.status, VI_SUCCESS) << ok.why;
    EXPECT_TRUE(encrypted(ok.vi));
    EXPECT_EQ(viClose(ok.vi), VI_SUCCESS);

    hislip->setProtocolVersion(0x0100);
    // Encrypt=1 turns the preference into a demand, so the fallback to plain text is no longer
    // allowed. The message has to name both the option and the server's version.
    Opened old = open(caOption() + ",Encrypt=1");
    EXPECT_EQ(old.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(old.why.find("Encrypt=1"), std::string::npos) << old.why;
    EXPECT_NE(old.why.find("1.0"), std::string::npos) << old.why;
}

TEST_F(SecureHislip, ARequiredServerEndsAPlainSession)
{
    start(withTls(true));
    // Initialize as a 2.0 client, then Data without TLS.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(hislip->port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // Limits each receive to 5 seconds, so a server that stays silent makes the test fail instead
    // of hang.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    namespace hs = zemro::visa::hislip;
    std::uint8_t head[hs::kHeaderSize];
    // The upper half of the parameter is the protocol version, 2.0, and the lower half the
    // vendor's two letters, together 0x02005A54. The final 7 is the length of the payload
    // "hislip0".
    hs::encodeHeader({hs::kInitialize, 0, 0x02000000u | ('Z' << 8) | 'T', 7}, head);
    ASSERT_EQ(::send(fd, head, sizeof head, 0), 16);
    ASSERT_EQ(::send(fd, "hislip0", 7, 0), 7);
    std::uint8_t in[16];
    // TCP may deliver a header in pieces, so MSG_WAITALL gathers all 16 bytes before decoding.
    ASSERT_EQ(::recv(fd, in, sizeof in, MSG_WAITALL), 16);
    hs::Header h;
    ASSERT_TRUE(hs::decodeHeader(in, h));
    EXPECT_EQ(h.type, hs::kInitializeResponse);
    // The control byte is masked because it can carry other flags besides this one.
    EXPECT_EQ(h.control & hs::kInitEncryptionMandatory, hs::kInitEncryptionMandatory);
    // A complete message of 6 bytes under the first message ID, so the missing encryption is what
    // the server has to object to.
    hs::encodeHeader({hs::kDataEnd, 0, hs::kFirstMessageId, 6}, head);
    ASSERT_EQ(::send(fd, head, sizeof head, 0), 16);
    ASSERT_EQ(::send(fd, "*IDN?\n", 6, 0), 6);
    ASSERT_EQ(::recv(fd, in, sizeof in, MSG_WAITALL), 16);
    ASSERT_TRUE(hs::decodeHeader(in, h));
    // The server must answer with a fatal error in place of the query's result, and the control
    // byte then holds the error code.
    EXPECT_EQ(h.type, hs::kFatalError);
    EXPECT_EQ(h.control, hs::kFatalSecureConnection);
    ::close(fd);
}

// Every failure of trust, and a server that breaks off the handshake: an
// error naming the TLS library's reason, within the open time-out, the
// server left with no session and the manager closable.
TEST_F(SecureHislip, FailuresOfTrustAreClearErrorsInTime)
{
    // Each certificate departs from a good one in a single respect: its issuer, the names it is
    // valid for, or its dates, which ended a day ago. A failure can therefore be put down to that
    // one cause.
    CertificateSpec other, renamed, old;
    other.otherCa = true;
    renamed.ipAddresses = {"127.0.0.2"};
    renamed.dnsNames = {"other.example"};
    old.validFromDays = -30;
    old.validToDays = -1;
    const auto wrongCa = pki->issue("wrong-ca", other);
    const auto wrongName = pki->issue("wrong-name", renamed);
    const auto expired = pki->issue("expired", old);
    // Has the length and digits of a real fingerprint, so it is refused for not matching and not
    // for its form.
    const std::string otherPin(64, 'a');
    struct Case {
        const char *what;
        const zemro::test::CertificateFiles *cert;  // the server's; null for the usual one
        std::string clientCa;                       // the server asks for a client certificate
        HislipServer::TlsHandshakeFault fault;
        std::string options;
        ViStatus status;
        const char *reason;
    };
    const auto none = HislipServer::TlsHandshakeFault::None;
    // Two rows differ in status from the rest. A silent server ends in a time-out. A missing
    // client certificate shows up as a lost connection, because in TLS 1.3 the client can finish
    // its side of the handshake before the server's refusal reaches it.
    const std::vector<Case> cases = {
        {"wrong CA", &wrongCa, "", none, caOption(), VI_ERROR_RSRC_NFOUND, "unable to get local issuer certificate"},
        {"wrong host name", &wrongName, "", none, caOption(), VI_ERROR_RSRC_NFOUND, "IP address mismatch"},
        {"expired certificate", &expired, "", none, caOption(), VI_ERROR_RSRC_NFOUND, "certificate has expired"},
        {"pin that does not match", nullptr, "", none, "TlsPin=" + otherPin, VI_ERROR_RSRC_NFOUND, "not the pinned"},
        {"server hangs up in the handshake", nullptr, "", HislipServer::TlsHandshakeFault::Close, caOption(),
         VI_ERROR_RSRC_NFOUND, "closed the connection during the TLS handshake"},
        {"server silent in the handshake", nullptr, "", HislipServer::TlsHandshakeFault::Silent, caOption(),
         VI_ERROR_TMO, "did not finish within the time-out"},
        {"client certificate required and missing", nullptr, pki->caFile(), none, caOption(), VI_ERROR_CONN_LOST,
         "certificate required"},
        {"a CA file that cannot be read", nullptr, "", none, "TlsCaFile=/nonexistent/ca.pem", VI_ERROR_RSRC_NFOUND,
         "cannot load the CA file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start(withTls(false, c.clientCa), c.cert);
        // Has to come after start(), which sets hislip, and before the open that is meant to run
        // into the fault.
        hislip->setTlsHandshakeFault(c.fault);
        const ViUInt32 timeoutMs = 2000;
        Opened o = open(c.options, timeoutMs);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.why.find(c.reason), std::string::npos) << o.why;
        // The open may take its own time-out plus 2 seconds of slack for a busy machine, 4 seconds
        // in all.
        EXPECT_LT(o.took, std::chrono::milliseconds(timeoutMs + 2000));
        // The server lets go of the session once we are gone.
        for (int round = 0; round < 200 && hislip->sessionCount() > 0; ++round) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(hislip->sessionCount(), 0u);
        EXPECT_EQ(viClose(rm), VI_SUCCESS);
        // Cleared so that TearDown does not close the manager a second time; start() opens a new
        // one for the next row.
        rm = VI_NULL;
        emulator->stop();
        emulator.reset();
    }
}

// Runs on the library's thread while the test polls the same counter, hence the atomic. The last
// argument is the pointer given to viInstallHandler.
ViStatus _VI_FUNCH countRequest(ViSession, ViEventType, ViEvent, ViAddr counter)
{
    ++*static_cast<std::atomic<int> *>(counter);
    return VI_SUCCESS;
}

// Service requests come through the TLS session of the asynchronous channel
// to the library's own thread, which looks into the session (not the
// socket) for them, while queries go on over the synchronous channel.
TEST_F(SecureHislip, ServiceRequestsComeThroughTheEncryptedChannel)
{
    start(withTls());
    Opened o = open(caOption());
    ASSERT_EQ(o.status, VI_SUCCESS) << o.why;
    ASSERT_TRUE(encrypted(o.vi));
    std::atomic<int> heard{0};
    // The handler must be in place before its event is enabled, as VISA refuses to enable the
    // handler mechanism without one.
    ASSERT_EQ(viInstallHandler(o.vi, VI_EVENT_SERVICE_REQ, countRequest, &heard), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(o.vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    // *ESE 1 lets operation complete into the event summary, which is bit 5 of the status byte,
    // and *SRE 32 makes that bit raise a service request. A finished *OPC is thus enough to call
    // the handler.
    ASSERT_EQ(viPrintf(o.vi, "*CLS;*SRE 32;*ESE 1;SENS:SWE:TIME 0.05\n"), VI_SUCCESS);
    for (int sweep = 1; sweep <= 3; ++sweep) {
        SCOPED_TRACE(sweep);
        ASSERT_EQ(viPrintf(o.vi, ":INIT;*OPC\n"), VI_SUCCESS);
        // Idle: only the library's thread can take the request.
        for (int round = 0; round < 500 && heard.load() < sweep; ++round) std::this_thread::sleep_for(5ms);
        // Exact equality catches a request that was delivered twice as well as one that was lost.
        ASSERT_EQ(heard.load(), sweep);
        EXPECT_EQ(identify(o.vi), emulator->options().identification);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(o.vi, &stb), VI_SUCCESS);
        // 0x40 is the bit of the status byte that marks a request for service.
        EXPECT_EQ(stb & 0x40, 0x40);
        // Clears the event register so that the summary bit falls; the next sweep can then raise
        // it again and cause a new request.
        ASSERT_EQ(viPrintf(o.vi, "*CLS\n"), VI_SUCCESS);
    }
    EXPECT_EQ(viClose(o.vi), VI_SUCCESS);
}

TEST_F(SecureHislip, OptionsThatCannotBeTakenAreRefusedBeforeConnecting)
{
    start(withTls());
    // One unknown word, one pin that is too short and one number out of range. They count as bad
    // parameters, unlike the failures of trust, although the server is ready to accept a session.
    for (const char *options : {"Encrypt=maybe", "TlsPin=abc", "TlsAfterMaxSize=2"}) {
        SCOPED_TRACE(options);
        Opened o = open(options);
        EXPECT_EQ(o.status, VI_ERROR_INV_PARAMETER);
        EXPECT_NE(o.why.find("option"), std::string::npos) << o.why;
    }
    // The manager checks its options in the same way, and the refused string does not stop it from
    // accepting a good one next.
    EXPECT_EQ(zemro::visa::setManagerOptions(rm, "Encrypt=maybe"), VI_ERROR_INV_PARAMETER);
    // The manager's options are the sessions' defaults; theirs win.
    ASSERT_EQ(zemro::visa::setManagerOptions(rm, "Encrypt=0"), VI_SUCCESS);
    // With no options of its own the session takes Encrypt=0 from the manager, while the one after
    // it overrides that with Encrypt=1.
    Opened plain = open("");
    ASSERT_EQ(plain.status, VI_SUCCESS) << plain.why;
    EXPECT_FALSE(encrypted(plain.vi));
    Opened secure = open(caOption() + ",Encrypt=1");
    ASSERT_EQ(secure.status, VI_SUCCESS) << secure.why;
    EXPECT_TRUE(encrypted(secure.vi));
}

}  // namespace
