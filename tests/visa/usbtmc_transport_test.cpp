// SPDX-License-Identifier: MIT
// USB-TMC through the kernel's usbtmc driver, tested without a device: the
// transport runs over an injected pair of sockets that behaves as the
// driver's file does (a write is one message: a SEQPACKET socket keeps
// each write whole; reads come from a stream, their end told by the
// MSG_IN_ATTR ioctl), and the ioctls are answered by the test.  Discovery
// runs over a sysfs tree built in a scratch directory.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <linux/usb/tmc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "platform/visa/resource_name.h"
#include "platform/visa/find.h"
#include "platform/visa/usbtmc_transport.h"
#include "platform/visa/visa.h"
#include "platform/visa/visa_extensions.h"

using namespace std::chrono_literals;
using zemro::visa::ResourceKind;
using zemro::visa::ResourceName;

namespace {

// What the test sees of the device: the other ends of the sockets and the
// ioctls made, shared with the device the transport owns.
struct Peer {
    int written = -1;  // reads the transport's messages, one per write(2)
    int replies = -1;  // the test writes the instrument's replies here
    // Held by control() while it records and answers a request, and by asked() while it searches
    // the record. WAIT_SRQ is answered without it.
    std::mutex mutex;
    // Codes in the order control() received them, refused ones included. WAIT_SRQ returns before
    // the recording step, so asked() cannot be used to look for it.
    std::vector<unsigned long> requests;
    unsigned timeoutMs = 0;
    unsigned char stb = 0;
    std::atomic<int> clears{0};
    // A service request for WAIT_SRQ, on a lock of its own: the wait must
    // not hold up the other ioctls.
    std::mutex srqMutex;
    std::condition_variable srqRaised;
    // A latch, not a count: it stays set until a wait takes it, so a request raised before the
    // wait begins is not lost, and two raised before one wait release a single wait.
    bool srq = false;
    // Read without a lock, so a test changes it before it enables the event.
    bool hasInterruptEndpoint = true;
    void requestService()
    {
        std::lock_guard<std::mutex> lock(srqMutex);
        srq = true;
        srqRaised.notify_all();
    }

    // Takes the next whole message without waiting. An empty string means that nothing is queued
    // (or that recv failed), which is how the tests show that no further message was sent. A
    // record longer than the 1 MiB buffer would lose its tail.
    std::string nextMessage()
    {
        std::string m(1 << 20, '\0');
        const ssize_t n = ::recv(written, m.data(), m.size(), MSG_DONTWAIT);
        m.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return m;
    }
    // The bytes wait in the socket until the transport reads them, so a single-threaded test can
    // queue the answer before it makes the query.
    void reply(const std::string &bytes) { ASSERT_EQ(::write(replies, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    bool asked(unsigned long request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (unsigned long r : requests)
            if (r == request) return true;
        return false;
    }
};

// Keeps one end of each socket pair for the transport and hands the other end to the Peer. The
// Peer is held by reference and has to outlive the device.
class PairDevice : public zemro::visa::UsbtmcDevice {
public:
    explicit PairDevice(Peer &peer) : peer_(peer)
    {
        int out[2], in[2];
        // EXPECT rather than ASSERT, since googletest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
        write_ = out[0];
        peer.written = out[1];
        read_ = in[0];
        peer.replies = in[1];
    }
    // close() has marked both descriptors -1 if it ran before, so running it again here closes
    // nothing twice.
    ~PairDevice() override { close(); }
    int readFd() const override { return read_; }
    int writeFd() const override { return write_; }
    int control(unsigned long request, void *arg) override
    {
        if (request == USBTMC488_IOCTL_WAIT_SRQ) {
            if (!peer_.hasInterruptEndpoint) {
                // The kernel driver answers the same error when the interface has no interrupt
                // endpoint. It comes back at once, without using up the time-out.
                errno = EFAULT;
                return -1;
            }
            std::unique_lock<std::mutex> lock(peer_.srqMutex);
            // The argument is the wait in milliseconds. The predicate is checked before sleeping,
            // so a request already latched returns at once, and a spurious wake-up does not count
            // as one.
            if (!peer_.srqRaised.wait_for(lock, std::chrono::milliseconds(*static_cast<__u32 *>(arg)),
                                          [this] { return peer_.srq; })) {
                errno = ETIMEDOUT;
                return -1;
            }
            // Taken by this wait; the next one sleeps until requestService() is called again.
            peer_.srq = false;
            return 0;
        }
        std::lock_guard<std::mutex> lock(peer_.mutex);
        peer_.requests.push_back(request);
        if (request == USBTMC_IOCTL_SET_TIMEOUT) {
            // The driver's own time-out, as a receive time-out here.
            peer_.timeoutMs = *static_cast<__u32 *>(arg);
            // Whole seconds and the rest in microseconds: 300 ms gives 0 s and 300000 us, 2000 ms
            // gives 2 s and 0 us. A value of 0 would mean no time-out at all to SO_RCVTIMEO, and a
            // read could then block for good.
            timeval tv{static_cast<time_t>(peer_.timeoutMs / 1000), static_cast<suseconds_t>(peer_.timeoutMs % 1000 * 1000)};
            return ::setsockopt(read_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
        if (request == USBTMC_IOCTL_MSG_IN_ATTR) {
            // A device that is gone refuses its ioctls, as the driver's do
            // once it is unplugged.
            char probe;
            // Zero from recv means that the other end is closed. MSG_PEEK leaves a waiting byte
            // for the real read, and MSG_DONTWAIT makes an empty but open socket return -1 at
            // once, which falls through to the end-of-message answer below.
            if (::recv(read_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                errno = ENODEV;
                return -1;
            }
            // EOM when the instrument has sent nothing more (yet).
            int pending = 0;
            ::ioctl(read_, FIONREAD, &pending);
            *static_cast<__u8 *>(arg) = pending == 0 ? 1 : 0;
            return 0;
        }
        if (request == USBTMC488_IOCTL_READ_STB) {
            *static_cast<unsigned char *>(arg) = peer_.stb;
            return 0;
        }
        if (request == USBTMC_IOCTL_CLEAR) {
            // Counted and nothing more: bytes queued in the sockets stay there. The counter is
            // atomic because the test reads it without the mutex.
            ++peer_.clears;
            return 0;
        }
        // Accepted without effect; a read already blocked on the socket is not woken by it.
        if (request == USBTMC_IOCTL_CANCEL_IO) return 0;
        // The usual errno for an ioctl that a file does not support. The request has been recorded
        // by now all the same.
        errno = ENOTTY;
        return -1;
    }
    void close() override
    {
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
        // The -1 keeps a later close() from closing a descriptor number that the process has since
        // given to something else.
        read_ = write_ = -1;
    }

private:
    Peer &peer_;
    int read_ = -1, write_ = -1;
};

class Usbtmc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be in place before viOpen, which then gets a transport over the
        // socket pair instead of looking for a real device. It captures the fixture, so it must
        // not stay installed after the test.
        zemro::visa::setTransportFactory([this](const ResourceName &name, std::unique_ptr<zemro::visa::Transport> &out) {
            EXPECT_EQ(name.kind, ResourceKind::UsbtmcInstr);
            out = zemro::visa::makeUsbtmcTransport(std::make_unique<PairDevice>(peer));
            return VI_SUCCESS;
        });
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, "USB0::0x0AAD::0x0117::100042::INSTR", VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    }
    void TearDown() override
    {
        // Closing the resource manager also closes the sessions opened through it, so vi needs no
        // viClose of its own. This comes first, while the peer's ends and the Peer itself still
        // exist for the transport to use.
        viClose(rm);
        zemro::visa::setTransportFactory({});
        if (peer.written >= 0) ::close(peer.written);
        // The device closes just its own two ends; the peer's are closed here. A test that has
        // closed one already sets it to -1.
        if (peer.replies >= 0) ::close(peer.replies);
    }
    Peer peer;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

TEST_F(Usbtmc, EachWriteIsOneMessageAndEachReplyEndsWhereTheDeviceEndedIt)
{
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(peer.nextMessage(), "*IDN?\n");

    // Longer than the formatted-output buffer: still one message, whole.
    ASSERT_EQ(viSetBuf(vi, VI_WRITE_BUF, 1000), VI_SUCCESS);
    // With the 12 bytes before it and the 2 after it the message is 10014 bytes, over ten times
    // the 1000-byte buffer. Sending it buffer by buffer would show up as several records.
    const std::string big(10000, 'x');
    ASSERT_EQ(viPrintf(vi, ":SYST:TEXT \"%s\"\n", big.c_str()), VI_SUCCESS);
    EXPECT_EQ(peer.nextMessage(), ":SYST:TEXT \"" + big + "\"\n");
    EXPECT_EQ(peer.nextMessage(), "");  // and no second one

    // The reply's end comes from the device, not from a line feed in it.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    // A definite-length block: "#14" announces one length digit and 4 data bytes, the second of
    // which is a line feed. A read that stopped at line feeds would cut the data short.
    peer.reply(std::string("#14\x01\n\x02\x03\n", 8));
    std::this_thread::sleep_for(20ms);
    ViByte buf[64];
    ViUInt32 n = 0;
    // The count of 3 is used up with 5 of the 8 bytes still to come, hence the status for a full
    // buffer. The next read takes those 5, after which nothing is pending and the device reports
    // the end of the message.
    ASSERT_EQ(viRead(vi, buf, 3, &n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "#14");
    ASSERT_EQ(viRead(vi, buf, sizeof buf, &n), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), std::string("\x01\n\x02\x03\n", 5));

    char idn[64] = "";
    // Queued ahead of the query, as nothing else runs to answer it while viQueryf waits.
    peer.reply("ZOLVEK,ZK9020,100042,2.01.05\n");
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%63[^\n]", idn), VI_SUCCESS);
    EXPECT_STREQ(idn, "ZOLVEK,ZK9020,100042,2.01.05");
    EXPECT_EQ(peer.nextMessage(), "*IDN?\n");
}

TEST_F(Usbtmc, TimeOutClearAndStatusByteAreTheDriversIoctls)
{
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    ViByte buf[16];
    ViUInt32 n = 0;
    const auto began = std::chrono::steady_clock::now();
    // No reply is queued, so the read can end only by its time-out.
    EXPECT_EQ(viRead(vi, buf, sizeof buf, &n), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_TRUE(peer.asked(USBTMC_IOCTL_SET_TIMEOUT));
    EXPECT_GE(peer.timeoutMs, 100u);  // the driver's least
    // The driver must not be told to wait longer than the session's own 300 ms. A shorter value
    // passes, so the transport may divide the wait.
    EXPECT_LE(peer.timeoutMs, 300u);

    // Two bits set, 0x40 and 0x04, and both must reach the caller unmasked.
    peer.stb = 0x44;
    ViUInt16 stb = 0;
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x44);
    EXPECT_TRUE(peer.asked(USBTMC488_IOCTL_READ_STB));
    EXPECT_EQ(peer.nextMessage(), "");  // a serial poll, not "*STB?"

    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    EXPECT_EQ(peer.clears.load(), 1);
}

TEST_F(Usbtmc, ServiceRequestsComeFromTheDriversWait)
{
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ViEventType type = 0;
    // A time-out of 0 looks at the queue without waiting. Nothing has been raised yet, so waits
    // that run out in the driver must not be taken for events.
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, &type, nullptr), VI_ERROR_TMO);
    peer.requestService();
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, &type, nullptr), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    EXPECT_EQ(peer.nextMessage(), "");  // told by the device, not asked for with "*STB?"
    // Starts as the opposite of the expected answer, so a call that left it untouched would fail
    // the check below.
    ViBoolean polled = VI_TRUE;
    EXPECT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLLED, &polled), VI_SUCCESS);
    EXPECT_EQ(polled, VI_FALSE);
}

TEST_F(Usbtmc, ADeviceWithoutAnInterruptEndpointIsPolled)
{
    // Set before the event is enabled: the attribute is read straight afterwards, so the missing
    // endpoint has to be noticed by the time viEnableEvent returns.
    peer.hasInterruptEndpoint = false;
    EXPECT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ViBoolean polled = VI_FALSE;
    EXPECT_EQ(viGetAttribute(vi, ZEMRO_ATTR_SRQ_POLLED, &polled), VI_SUCCESS);
    EXPECT_EQ(polled, VI_TRUE);
}

TEST_F(Usbtmc, AVanishedDeviceIsALostConnection)
{
    ::close(peer.replies);
    // Keeps TearDown from closing the same number again. With this end closed, the device's reads
    // meet the end of the stream and its MSG_IN_ATTR answers ENODEV, which must not pass for an
    // empty reply or a time-out.
    peer.replies = -1;
    ViByte buf[16];
    ViUInt32 n = 0;
    EXPECT_EQ(viRead(vi, buf, sizeof buf, &n), VI_ERROR_CONN_LOST);
}

TEST(UsbtmcNames, ResourceNamesParseToTheDeviceTheyName)
{
    // The canonical form fills in board 0 and "INSTR" and writes ids as upper-case hex: decimal
    // 2733 is 0x0AAD and 279 is 0x0117. A well-formed name of another kind is "not found"; a bad
    // digit, an id beyond 16 bits (0x10000) or a missing serial makes the name invalid.
    struct Case {
        const char *name;
        ViStatus status;
        const char *canonical;
        std::uint16_t vendor, product;
        const char *serial;
    } cases[] = {
        {"USB0::0x0AAD::0x0117::100042::INSTR", VI_SUCCESS, "USB0::0x0AAD::0x0117::100042::INSTR", 0x0AAD, 0x0117, "100042"},
        {"usb::2733::279::SN-1", VI_SUCCESS, "USB0::0x0AAD::0x0117::SN-1::INSTR", 0x0AAD, 0x0117, "SN-1"},
        {"USB1::0x0aad::0x0117::100042::0::INSTR", VI_SUCCESS, "USB1::0x0AAD::0x0117::100042::0::INSTR", 0x0AAD, 0x0117, "100042"},
        {"USB0::0x0AAD::0x0117::100042::RAW", VI_ERROR_RSRC_NFOUND, nullptr, 0, 0, nullptr},
        {"ASRL/dev/ttyUSB0::INSTR", VI_ERROR_RSRC_NFOUND, nullptr, 0, 0, nullptr},
        {"USB0::0xZZ::0x0117::100042::INSTR", VI_ERROR_INV_RSRC_NAME, nullptr, 0, 0, nullptr},
        {"USB0::0x10000::0x0117::100042::INSTR", VI_ERROR_INV_RSRC_NAME, nullptr, 0, 0, nullptr},
        {"USB0::0x0AAD::0x0117::INSTR", VI_ERROR_INV_RSRC_NAME, nullptr, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceName r;
        ASSERT_EQ(zemro::visa::parseResourceName(c.name, r), c.status);
        // VISA errors are negative. A refused name has no fields to compare, and its expected
        // strings are null.
        if (c.status < VI_SUCCESS) continue;
        EXPECT_EQ(r.kind, ResourceKind::UsbtmcInstr);
        EXPECT_EQ(r.canonical, c.canonical);
        EXPECT_EQ(r.vendorId, c.vendor);
        EXPECT_EQ(r.productId, c.product);
        EXPECT_EQ(r.serial, c.serial);
    }
}

// A sysfs tree as the kernel lays it out: class/usbmisc/usbtmcN/device links
// to the USB interface, whose parent holds the device's ids.
class UsbtmcDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps tests running in parallel out of each other's trees; the removal
        // below clears what an earlier process with the same id may have left, which would make
        // creating the links fail.
        root = std::filesystem::temp_directory_path() / ("zemro-usbtmc-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        node("usbtmc0", "1-1", "0aad", "0117", "100042");
        node("usbtmc1", "1-2", "1ab1", "04ce", "DS1ZA000");
        std::filesystem::create_directories(root / "dev");
        // An ordinary empty file is enough for the open to succeed. usbtmc1 gets none, which gives
        // the case of a device that is listed but cannot be opened.
        std::ofstream(root / "dev" / "usbtmc0") << "";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // For port "1-1" the ids go in devices/usb1/1-1 and the interface is the directory 1-1:1.0
    // below it. The ids are therefore one level above the link's target, not beside the link in
    // class/usbmisc.
    void node(const char *name, const char *port, const char *vendor, const char *product, const char *serial)
    {
        const auto device = root / "devices" / "usb1" / port;
        std::filesystem::create_directories(device / (std::string(port) + ":1.0"));
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "idProduct") << product << "\n";
        std::ofstream(device / "serial") << serial << "\n";
        const auto cls = root / "class" / "usbmisc" / name;
        std::filesystem::create_directories(cls);
        std::filesystem::create_directory_symlink(device / (std::string(port) + ":1.0"), cls / "device");
    }
    std::filesystem::path root;
};

TEST_F(UsbtmcDiscovery, NodesAreListedAndMatchedByVendorProductAndSerial)
{
    auto nodes = zemro::visa::listUsbtmcNodes(root.string());
    std::vector<std::string> resources;
    for (const auto &n : nodes) resources.push_back(n.resource);
    // Sorted so that the comparison does not depend on the order in which the directory entries
    // are found.
    std::sort(resources.begin(), resources.end());
    EXPECT_EQ(resources, (std::vector<std::string>{"USB0::0x0AAD::0x0117::100042::INSTR", "USB0::0x1AB1::0x04CE::DS1ZA000::INSTR"}));

    struct Case {
        const char *name;
        ViStatus status;
    } cases[] = {
        {"USB0::0x0AAD::0x0117::100042::INSTR", VI_SUCCESS},
        {"USB0::0x0AAD::0x0117::100043::INSTR", VI_ERROR_RSRC_NFOUND},  // another serial
        {"USB0::0x0AAD::0x0118::100042::INSTR", VI_ERROR_RSRC_NFOUND},  // another product
        {"USB0::0x1AB1::0x04CE::DS1ZA000::INSTR", VI_ERROR_IO},         // matched, but no node in dev/
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceName r;
        ASSERT_EQ(zemro::visa::parseResourceName(c.name, r), VI_SUCCESS);
        std::unique_ptr<zemro::visa::Transport> t;
        std::string why;
        // Both roots are passed, so the machine's own /sys and /dev play no part in the result.
        EXPECT_EQ(zemro::visa::openUsbtmcTransport(r, t, why, root.string(), (root / "dev").string()), c.status) << why;
        EXPECT_EQ(t != nullptr, c.status == VI_SUCCESS);
        if (c.status == VI_ERROR_IO) EXPECT_NE(why.find("usbtmc1"), std::string::npos) << why;
    }
    // A tree that does not exist, as where the driver is not loaded, gives an empty list and not
    // an error.
    EXPECT_TRUE(zemro::visa::listUsbtmcNodes((root / "nowhere").string()).empty());
}

// The find lists the kernel's nodes beside what the network answers, as the
// pattern keeps them.
TEST_F(UsbtmcDiscovery, TheFindListsTheNodesThePatternKeeps)
{
    // In these expressions "?" stands for any one character and "*" repeats what precedes it, so
    // "?*" matches any run of characters. "TCPIP?*" must leave both USB nodes out.
    struct Case {
        const char *expression;
        std::vector<std::string> usb;
    } cases[] = {
        {"USB?*::INSTR", {"USB0::0x0AAD::0x0117::100042::INSTR", "USB0::0x1AB1::0x04CE::DS1ZA000::INSTR"}},
        {"?*0x0AAD?*", {"USB0::0x0AAD::0x0117::100042::INSTR"}},
        {"TCPIP?*", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        zemro::visa::FindOptions options;
        options.timeout = std::chrono::milliseconds(100);
        options.networks = zemro::visa::FindNetworks::LoopbackOnly;
        options.sysRoot = root.string();
        zemro::visa::FindOutcome outcome;
        // Success is expected for the TCPIP pattern too, though no USB node is kept.
        ASSERT_EQ(zemro::visa::findResources(c.expression, options, outcome), VI_SUCCESS);
        std::vector<std::string> usb;
        for (const auto &r : outcome.resources) {
            // Something on the loopback network may answer as well; its entries are passed over,
            // so the comparison concerns the nodes of the scratch tree alone.
            if (r.transport != "USB-TMC") continue;
            usb.push_back(r.resource);
            EXPECT_EQ(r.via, "usbtmc");
        }
        std::sort(usb.begin(), usb.end());
        EXPECT_EQ(usb, c.usb);
    }
}

}  // namespace
