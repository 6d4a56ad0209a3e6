// SPDX-License-Identifier: MIT
// One instrument session: its attributes, the formatted-I/O buffers and the
// transport.  Every member function expects `mutex` held by the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resource_name.h"
#include "session_events.h"
#include "session_locks.h"
#include "transport.h"

namespace zemro::visa {

constexpr ViUInt32 kDefaultTimeoutMs = 2000;
constexpr ViUInt32 kDefaultOpenTimeoutMs = 5000;
constexpr std::size_t kDefaultBufferSize = 4096;

// What an instrument or a protocol said of a failure, fit for an error text:
// at most 160 printable characters, white space runs as one blank.
std::string printableDetail(const std::string &raw);
// The description of `status` into the caller's 256 bytes: `text`, then in
// parentheses `detail` when `status` is the failure `failed` it belongs to.
void describeFailure(ViChar desc[], ViStatus status, const char *text, ViStatus failed, const std::string &detail);

class InstrSession {
public:
    InstrSession(ViSession handle, ViSession rm, ResourceName name, std::unique_ptr<Transport> transport);
    ~InstrSession();

    std::mutex mutex;
    // The session's events, set before the session is published and never
    // changed; it has a lock of its own (see session_events.h).
    std::shared_ptr<SessionEvents> events;

    ViSession handle() const { return handle_; }
    ViSession rm() const { return rm_; }

    ViStatus setAttribute(ViAttr attr, ViAttrState value);
    ViStatus getAttribute(ViAttr attr, void *value);

    // Raw I/O.
    ViStatus read(ViByte *buf, ViUInt32 count, ViUInt32 &got);
    ViStatus write(const ViByte *buf, ViUInt32 count, ViUInt32 &sent);
    ViStatus clear();
    ViStatus readStatusByte(ViUInt16 &stb);
    // The transport tells `events` of each service request from now on, or
    // on a raw socket the session polls "*STB?" (see visa_extensions.h).
    ViStatus enableServiceRequests();
    // No more requests wanted: switched off at the instrument where the
    // protocol can, the polls stopped on a raw socket.
    ViStatus disableServiceRequests();
    // Whether this session's requests come from polling (ZEMRO_ATTR_SRQ_POLLED).
    bool serviceRequestsPolled() const { return srqPolled_; }
    ViUInt32 pollIntervalMs() const { return srqPollMs_.load(); }
    // One poll of the status byte when the session is idle (see
    // visa_extensions.h); posts an event to `events` when RQS has risen
    // since the last poll.  VI_SUCCESS also when it was no time to poll.
    ViStatus pollServiceRequest();
    // The thread that polls for the handlers, started once (mutex held or
    // not) and stopped by close (without the mutex: it takes it).
    void startPollThread();
    void stopPollThread();
    // viLock and viUnlock: the kinds of lock nest apart, and only the first
    // of a kind goes to the instrument (or this process's table of the
    // resource's locks, see session_locks.h); viUnlock releases the
    // exclusive lock first.  `accessKey`, when given, gets the shared
    // lock's name (256 bytes).
    ViStatus lock(ViAccessMode type, ViUInt32 timeoutMs, const char *requestedKey, ViChar *accessKey);
    ViStatus unlock();
    ViStatus setBuf(ViUInt16 mask, ViUInt32 size);
    ViStatus flush(ViUInt16 mask);

    // Formatted I/O (formatted_io.cpp).  `ap` is advanced past the
    // arguments used, so a query can hand the rest to its scan.
    ViStatus printf(const char *format, va_list *ap, bool forceFlush);
    ViStatus scanf(const char *format, va_list *ap);

    // Wakes a blocked reader or writer, then releases the connection.
    void abortTransport() { transport_->abort(); }
    void closeTransport();
    // Ends the call in progress from another thread (no mutex held): it and
    // every later call fail with VI_ERROR_ABORT, since the connection is gone.
    void terminate();

    // One time-out for an operation as a whole: a query's write, its read
    // and the discarding of its unread rest share the deadline taken when
    // the outermost operation began, however many system calls it makes.
    class Operation {
    public:
        explicit Operation(InstrSession &s) : s_(s), outer_(!s.opActive_)
        {
            if (outer_) {
                s_.opDeadline_ = Deadline::after(s_.timeout_);
                s_.opActive_ = true;
            }
        }
        ~Operation()
        {
            if (outer_) s_.opActive_ = false;
        }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        InstrSession &s_;
        bool outer_;
    };

    // The caller gives up on the reply it was reading (see visa_extensions.h).
    void abandonReply();
    // The caller has read what it wants of a reply: the rest of the message
    // is read and dropped through its end (see visa_extensions.h).
    ViStatus finishReply();

    // What the last formatted read made of its reply (see visa_extensions.h).
    struct ScanOutcome {
        bool matched = true;        // every conversion and literal of the format matched
        std::size_t restCount = 0;  // bytes of the reply the scan left (dropped with VI_FLUSH_ON_ACCESS)
        std::size_t restKept = 0;   // how many of them are in `rest`
        ViByte rest[16] = {};
    };
    const ScanOutcome &lastScan() const { return scanOutcome_; }
    void scanMismatched() { scanOutcome_.matched = false; }
    // The instrument has taken every command sent (see visa_extensions.h).
    ViStatus settle();

    // viStatusDesc of this session: the status text, followed by what the
    // transport said of the last failure on the wire when that failure is
    // `status`.  `desc` holds 256 bytes.  Thread-safe (needs no `mutex`).
    void describe(ViStatus status, const char *text, ViChar desc[]) const;
    // What was said of the last failure on the wire (bounded, printable).
    std::string failureText() const
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        return failureText_;
    }

    // ---- used by the formatted-I/O engine --------------------------------
    // Appends to the write buffer, sending a full buffer as it goes.
    ViStatus put(const char *data, std::size_t count);
    // `replyNext`: a read follows at once (the transport may ask for the
    // reply together with the command).
    ViStatus flushWrite(bool replyNext = false);
    // Next byte of input for a scan; -1 at the end of the message (the
    // termination character was consumed) or when the device failed, in
    // which case `ioStatus` holds why.
    int peekByte();
    void takeByte();
    void beginScan();
    ViStatus endScan(ViStatus status);

private:
    ViStatus wireRead(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end);
    ViStatus wireWrite(const ViByte *buf, std::size_t count, const Deadline &deadline);
    ViStatus fillReadBuffer(const Deadline &deadline);
    // Reads and drops the rest of the response message being read, through
    // its end; on failure the rest is owed (dropped whenever it comes).
    // `rest`, when given, learns what was dropped.
    ViStatus dropRest(const Deadline &deadline, ScanOutcome *rest = nullptr);
    void stash(const ViByte *data, std::size_t count, bool end);
    // A reader takes `n` buffered bytes; true when the message's end came
    // with the last of them.
    bool consume(std::size_t n);
    // The message's end was reached (the last byte read was its last).
    void takeEnd()
    {
        endBuffered_ = false;
        inMessage_ = false;
    }
    // Drops every buffered byte (and a message end among them).
    void discardBuffer();
    // A message is known to have begun and not to have ended, so that its
    // rest must go before the next reply: framed transports know it
    // exactly; a byte stream only while the termination character is on.
    bool midMessage() const { return inMessage_ && (framed_ || termCharEnabled_); }
    // Bytes dropped as the rest of a reply or as stale input: counted, the
    // first of them kept for the trace line that says so.
    void noteDropped(const ViByte *data, std::size_t count);
    void traceDropped(const char *what, ViStatus st);
    Deadline ioDeadline() const { return opActive_ ? opDeadline_ : Deadline::after(timeout_); }
    // Drops buffered bytes up to the end of an abandoned terminated reply;
    // true when nothing is owed any more.
    bool consumeOwed();
    // Waits for and drops the rest of an abandoned terminated reply.
    ViStatus settleOwed(const Deadline &deadline);
    // Before a new command after a failed or abandoned read: whatever has
    // arrived by now answers nothing the caller still waits for.
    void dropStaleInput();
    // Before a new command goes out: input left of earlier replies goes.
    void beforeCommand();
    void readFailed();
    // The status byte asked for in the data stream ("*STB?"), for
    // transports that have no serial poll.
    ViStatus queryStatusByte(ViUInt8 &stb, const Deadline &deadline);
    // Keeps the transport's account of a failure on the wire for describe().
    ViStatus noteFailure(ViStatus st);
    // The same with a text of our own.
    ViStatus noteFailure(ViStatus st, std::string text);
    // Before I/O: another session of this process holding the resource's
    // exclusive lock keeps it waiting up to the deadline (see session_locks.h).
    ViStatus mayAccess(const Deadline &deadline)
    {
        if (!locks_) return VI_SUCCESS;
        const ViStatus st = locks_->waitForAccess(handle_, deadline);
        return st < VI_SUCCESS ? noteFailure(st, "another session of this process holds the resource's exclusive lock") : st;
    }

    const ViSession handle_;
    const ViSession rm_;
    const ResourceName name_;
    std::unique_ptr<Transport> transport_;
    // This process's account of the resource's locks; none when the
    // instrument keeps them all (HiSLIP).
    std::shared_ptr<ResourceLocks> locks_;
    unsigned exclusiveLocks_ = 0, sharedLocks_ = 0;  // nesting counts
    std::string sharedKey_;

    // Attributes.
    ViUInt32 timeout_ = kDefaultTimeoutMs;
    ViUInt8 termChar_ = '\n';
    bool termCharEnabled_ = false;
    bool sendEnd_ = true;

public:
    bool sendEnd() const { return sendEnd_; }
    ViUInt16 writeMode() const { return writeMode_; }
    std::size_t writeLength() const { return writeLen_; }
    void truncateWrite(std::size_t len) { writeLen_ = len; }
    ViByte lastWritten() const { return writeLen_ ? writeBuf_[writeLen_ - 1] : 0; }

private:
    bool suppressEnd_ = false;
    bool serviceRequestsOn_ = false;  // the transport was asked for them (or the polls run)
    // Polled service requests (a raw socket, see visa_extensions.h).
    bool srqPolled_ = false;
    std::atomic<ViUInt32> srqPollMs_{0};
    bool lastRqs_ = false;    // RQS as the last poll saw it
    bool replyOwed_ = false;  // a query went out whose reply has not been read to its end
    bool halfSent_ = false;   // the last byte sent ended no program message (no line feed)
    bool quiet_ = false;      // a poll's own traffic, kept out of the I/O trace
    bool idleForPoll() const;
    // What went out for the caller: a query (a header ending in '?') makes
    // its reply owed; a message not ended by a line feed is half sent.
    void noteSent(const ViByte *buf, std::size_t count);
    // A read handed the caller these bytes: a termination character among
    // them ends the reply owed.
    void noteReceived(const ViByte *buf, std::size_t count);
    std::mutex pollMutex_;
    std::condition_variable pollCv_;
    bool pollStop_ = false;
    std::thread pollThread_;
    ViUInt16 readMode_ = VI_FLUSH_DISABLE;
    ViUInt16 writeMode_ = VI_FLUSH_WHEN_FULL;
    ViUInt16 ioProtocol_ = VI_PROT_NORMAL;

    // Read buffer: bytes [readPos_, readLen_) are waiting.  It can briefly
    // hold more than readSize_ when a direct read went past a termination
    // character.
    std::vector<ViByte> readBuf_;
    std::size_t readPos_ = 0, readLen_ = 0, readSize_ = kDefaultBufferSize;
    std::vector<ViByte> writeBuf_;
    std::size_t writeLen_ = 0, writeSize_ = kDefaultBufferSize;

    // Scan state.
    Deadline scanDeadline_ = Deadline::infinite();
    bool scanEnded_ = false;  // the message's termination character was consumed
    bool scanTook_ = false;   // the scan consumed at least one byte of the reply

    // Operation deadline (see Operation).
    Deadline opDeadline_ = Deadline::infinite();
    bool opActive_ = false;

    // Keeping replies in step.  A response message ends with END on a
    // framed transport, with the termination character on a byte stream.
    const bool framed_;
    bool owedToTerm_ = false;   // an abandoned reply's rest up to its end is still to come
    bool stale_ = false;        // a read failed or was abandoned since the last command
    bool inMessage_ = false;    // part of a response message was read, its end not yet
    bool endBuffered_ = false;  // the message ends with the last buffered byte (framed transports)
    struct Dropped {
        std::size_t count = 0;
        std::size_t kept = 0;
        ViByte head[64] = {};
    } dropped_;
    ScanOutcome scanOutcome_;
    std::atomic<bool> terminated_{false};

    // The last failure on the wire and the transport's text for it (bounded,
    // printable); its own mutex, so that a description never waits for a
    // call in progress.
    mutable std::mutex failureMutex_;
    ViStatus failureStatus_ = VI_SUCCESS;
    std::string failureText_;
    bool probing_ = false;  // dropStaleInput's look at what has arrived; its time-outs are no failures
public:
    ViStatus ioStatus = VI_SUCCESS;  // why the last peekByte() gave -1
    std::size_t flushCount = 0;      // sends of the write buffer so far
};

}  // namespace zemro::visa
