// SPDX-License-Identifier: MIT
// The byte pipe under a session.  The formatted-I/O engine, the buffers and
// the termination-character logic live above it, once; a transport only
// moves bytes and honours deadlines.  One file per transport.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "visa.h"

namespace zemro::visa {

// A point in time an operation must finish by.  Built once per operation
// from the session's time-out so that a call made of several system calls
// still ends on time.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    static Deadline infinite() { return Deadline(); }
    static Deadline after(ViUInt32 ms)
    {
        if (ms == VI_TMO_INFINITE) return Deadline();
        return Deadline(Clock::now() + std::chrono::milliseconds(ms));
    }

    bool isInfinite() const { return infinite_; }
    bool expired() const { return !infinite_ && Clock::now() >= at_; }
    // Milliseconds left, rounded up, for poll(): -1 for no limit, 0 when due.
    int pollTimeout() const
    {
        if (infinite_) return -1;
        auto left = at_ - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
    }

private:
    Deadline() = default;
    explicit Deadline(Clock::time_point at) : infinite_(false), at_(at) {}
    bool infinite_ = true;
    Clock::time_point at_{};
};

// What a secured connection negotiated (viGetAttribute, the I/O trace).
struct TlsInfo {
    bool encrypted = false;
    std::string version;  // "TLSv1.3"
    std::string cipher;   // "TLS_AES_256_GCM_SHA384"
    std::string peerSubject;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends all `count` bytes, or fails with VI_ERROR_TMO (deadline) or
    // VI_ERROR_CONN_LOST.  `sent` says how many went out either way.
    virtual ViStatus write(const ViByte *data, std::size_t count, const Deadline &deadline,
                           std::size_t &sent) = 0;

    // Waits until at least one byte is available, then stores what has
    // arrived, at most `count` bytes, and returns.  Stream transports cannot
    // give bytes back, so the search for a termination character is the
    // caller's; `end` is set when the transport itself knows that a message
    // ended with the last byte (framed protocols; never on a raw socket).
    // A framed transport may also return no byte with `end` set: a message
    // whose end came on its own (an empty last piece).  Errors:
    // VI_ERROR_TMO when nothing came before the deadline,
    // VI_ERROR_CONN_LOST when the peer closed or reset the connection.
    virtual ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline,
                          std::size_t &got, bool &end) = 0;

    // Whether read() marks the end of every message (VXI-11, HiSLIP).  A
    // response message then ends there and nowhere else; on a byte stream
    // the session takes the termination character for its end.
    virtual bool framesMessages() const { return false; }

    // Framed transports mark the last byte of each write as the end of a
    // message; between these calls the writes are pieces of one message (a
    // full formatted-output buffer), which they leave unmarked.
    virtual void continueMessage(bool on) { (void)on; }

    // The next write ends a query whose reply is read right after it: a
    // framed transport may ask for the reply in the same send and save a
    // round trip.  A hint for that one write only.
    virtual void replyFollows() {}

    // Device clear: drops whatever input is already waiting.  `discarded`
    // counts the dropped bytes.
    virtual ViStatus clear(std::size_t &discarded) = 0;
    // The same within a deadline (the session's I/O time-out), for
    // transports whose clear is an exchange with the instrument; the others
    // need none.
    virtual ViStatus clearWithin(std::size_t &discarded, const Deadline &deadline)
    {
        (void)deadline;
        return clear(discarded);
    }

    // Returns once the instrument has taken every message sent so far, so
    // that a device clear that follows cannot overtake them.  A byte stream,
    // or a protocol whose clear travels behind the data on the same channel,
    // needs nothing; HiSLIP's clear goes on its other channel.
    virtual ViStatus settle(const Deadline &deadline)
    {
        (void)deadline;
        return VI_SUCCESS;
    }

    // The instrument's status byte by the protocol's own means (a serial
    // poll), within the deadline.  Transports without one answer
    // VI_ERROR_NSUP_OPER and the session asks "*STB?" in the data stream.
    virtual ViStatus readStatusByte(ViUInt16 &stb, const Deadline &deadline)
    {
        (void)stb;
        (void)deadline;
        return VI_ERROR_NSUP_OPER;
    }

    // Service requests from now until close: `sink` is called for each one
    // the instrument sends, from a thread of the transport's own or from
    // within a call in progress, and must not block.  Transports with no
    // way to be told (a raw socket) answer VI_ERROR_NSUP_OPER.
    using ServiceRequestSink = std::function<void()>;
    virtual ViStatus enableServiceRequests(ServiceRequestSink sink, const Deadline &deadline)
    {
        (void)sink;
        (void)deadline;
        return VI_ERROR_NSUP_OPER;
    }
    // The caller wants no more requests for now: a protocol with a switch
    // for them turns them off at the instrument (VXI-11's device_enable_srq
    // with enable 0); one without (HiSLIP) keeps taking them and the session
    // drops them.  A later enableServiceRequests turns them on again, with
    // the sink given the first time.
    virtual ViStatus disableServiceRequests(const Deadline &deadline)
    {
        (void)deadline;
        return VI_SUCCESS;
    }

    // The instrument's own lock, by the protocol's means: the exclusive one,
    // or the shared one named `key`, waited for up to `timeoutMs`
    // (VI_TMO_INFINITE: no limit); VI_ERROR_RSRC_LOCKED when another client
    // still holds one that stands in the way.  VI_ERROR_NSUP_OPER when the
    // protocol has no lock of that kind: the session then keeps it among
    // this process's sessions alone.  Asked once per kind (the session
    // counts nesting), released the same way within the deadline.
    virtual ViStatus lockInstrument(bool exclusive, const std::string &key, ViUInt32 timeoutMs)
    {
        (void)exclusive;
        (void)key;
        (void)timeoutMs;
        return VI_ERROR_NSUP_OPER;
    }
    virtual ViStatus unlockInstrument(bool exclusive, const Deadline &deadline)
    {
        (void)exclusive;
        (void)deadline;
        return VI_ERROR_NSUP_OPER;
    }
    // Whether the instrument keeps both kinds of lock for every client
    // (HiSLIP), so that this process needs no account of its own.
    virtual bool instrumentKeepsLocks() const { return false; }

    // Wakes a thread blocked in read or write on this transport so that a
    // close from another thread never waits for a time-out.  Thread-safe.
    virtual void abort() = 0;

    // Releases the connection; later calls fail with VI_ERROR_CONN_LOST.
    virtual void close() = 0;

    // Boolean transport options (VI_ATTR_TCPIP_NODELAY, ...): VI_ERROR_NSUP_ATTR
    // when the transport has no such option.
    virtual ViStatus setOption(ViAttr attr, bool on) = 0;
    virtual ViStatus getOption(ViAttr attr, bool &on) const = 0;
    // The numeric peer address as text (for VI_ATTR_TCPIP_ADDR).
    virtual const char *peerAddress() const = 0;

    // What the instrument (or the protocol) said about the failure of the
    // last call, for the status description of the session: framed
    // protocols carry error texts, a raw socket has none ("").  Raw bytes
    // off the wire; the session bounds and sanitises them.
    virtual std::string failureText() const { return {}; }

    // Whether the connection is encrypted, and how (HiSLIP 2.0's secure
    // connection); the other transports never are.
    virtual TlsInfo security() const { return {}; }
};

struct ResourceName;

// Opens every resource in-process instead of over the network (whatever its
// kind), for fuzzing and fault tests that need to decide every byte and every
// chunk boundary.
// Set it before the sessions it serves are opened; an empty function
// restores real sockets.  Not for production use.
using TransportFactory = std::function<ViStatus(const ResourceName &name, std::unique_ptr<Transport> &out)>;
void setTransportFactory(TransportFactory factory);

}  // namespace zemro::visa
