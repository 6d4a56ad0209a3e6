// SPDX-License-Identifier: MIT
#include "instr_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "io_trace.h"
#include "visa_extensions.h"

namespace zemro::visa {
namespace {

bool isBoolean(ViAttrState v) { return v == VI_TRUE || v == VI_FALSE; }

ViStatus copyText(void *dst, const std::string &text)
{
    // Attribute strings are returned in the caller's ViChar[256].
    std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(dst, text.data(), n);
    static_cast<char *>(dst)[n] = '\0';
    return VI_SUCCESS;
}

}  // namespace

InstrSession::InstrSession(ViSession handle, ViSession rm, ResourceName name, std::unique_ptr<Transport> transport)
    : handle_(handle), rm_(rm), name_(std::move(name)), transport_(std::move(transport)),
      readBuf_(kDefaultBufferSize), writeBuf_(kDefaultBufferSize), framed_(transport_->framesMessages())
{
    srqPolled_ = name_.kind == ResourceKind::Socket;
    srqPollMs_.store(kDefaultSrqPollMs);
    if (!transport_->instrumentKeepsLocks()) locks_ = resourceLocks(name_.canonical);
}

InstrSession::~InstrSession()
{
    stopPollThread();
    closeTransport();
}

void InstrSession::closeTransport()
{
    // The instrument releases its locks with the connection (destroy_link,
    // the end of a HiSLIP session); this process's account goes here.
    if (transport_) transport_->close();
    if (locks_) locks_->releaseAll(handle_);
    exclusiveLocks_ = sharedLocks_ = 0;
}

void InstrSession::terminate()
{
    terminated_.store(true);
    transport_->abort();
}

// ---- attributes ------------------------------------------------------------

ViStatus InstrSession::setAttribute(ViAttr attr, ViAttrState value)
{
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        if (value > 0xFFFFFFFFull) return VI_ERROR_NSUP_ATTR_STATE;
        timeout_ = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
        termChar_ = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        if (!isBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        termCharEnabled_ = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        if (!isBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        sendEnd_ = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN:
        if (!isBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        suppressEnd_ = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE:
        if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_DISABLE) return VI_ERROR_NSUP_ATTR_STATE;
        readMode_ = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    case VI_ATTR_WR_BUF_OPER_MODE:
        if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL) return VI_ERROR_NSUP_ATTR_STATE;
        writeMode_ = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    case VI_ATTR_IO_PROT:
        // A raw socket has no protocol variants; both published values
        // mean plain bytes here.
        if (value != VI_PROT_NORMAL && value != VI_PROT_4882_STRS) return VI_ERROR_NSUP_ATTR_STATE;
        ioProtocol_ = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_NODELAY:
    case VI_ATTR_TCPIP_KEEPALIVE:
        if (!isBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        return transport_->setOption(attr, value == VI_TRUE);
    case ZEMRO_ATTR_SRQ_POLL_INTERVAL:
        if (value < 1 || value > kMaxSrqPollMs) return VI_ERROR_NSUP_ATTR_STATE;
        srqPollMs_.store(static_cast<ViUInt32>(value));
        pollCv_.notify_all();  // the poll thread's next poll comes at the new interval
        return VI_SUCCESS;
    case ZEMRO_ATTR_SRQ_POLLED:
    case ZEMRO_ATTR_TLS_ENCRYPTED:
    case ZEMRO_ATTR_TLS_VERSION:
    case ZEMRO_ATTR_TLS_CIPHER:
    case ZEMRO_ATTR_TLS_PEER_SUBJECT:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_RD_BUF_SIZE:
    case VI_ATTR_WR_BUF_SIZE:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
    case VI_ATTR_TCPIP_PORT:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus InstrSession::getAttribute(ViAttr attr, void *value)
{
    if (value == nullptr) return VI_ERROR_USER_BUF;
    auto u16 = [value](unsigned v) {
        *static_cast<ViUInt16 *>(value) = static_cast<ViUInt16>(v);
        return VI_SUCCESS;
    };
    auto u32 = [value](ViUInt32 v) {
        *static_cast<ViUInt32 *>(value) = v;
        return VI_SUCCESS;
    };
    switch (attr) {
    case VI_ATTR_TMO_VALUE: return u32(timeout_);
    case VI_ATTR_TERMCHAR: *static_cast<ViUInt8 *>(value) = termChar_; return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN: return u16(termCharEnabled_ ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SEND_END_EN: return u16(sendEnd_ ? VI_TRUE : VI_FALSE);
    case VI_ATTR_SUPPRESS_END_EN: return u16(suppressEnd_ ? VI_TRUE : VI_FALSE);
    case VI_ATTR_RD_BUF_OPER_MODE: return u16(readMode_);
    case VI_ATTR_WR_BUF_OPER_MODE: return u16(writeMode_);
    case VI_ATTR_RD_BUF_SIZE: return u32(static_cast<ViUInt32>(readSize_));
    case VI_ATTR_WR_BUF_SIZE: return u32(static_cast<ViUInt32>(writeSize_));
    case VI_ATTR_IO_PROT: return u16(ioProtocol_);
    case VI_ATTR_RSRC_LOCK_STATE:
        // This session's lock, else one another session of this process
        // holds; other clients' locks are the instrument's to know.
        if (exclusiveLocks_ > 0) return u32(VI_EXCLUSIVE_LOCK);
        if (sharedLocks_ > 0) return u32(VI_SHARED_LOCK);
        return u32(locks_ ? locks_->heldByOthers(handle_) : VI_NO_LOCK);
    case VI_ATTR_RSRC_NAME: return copyText(value, name_.canonical);
    case VI_ATTR_RSRC_CLASS: return copyText(value, name_.kind == ResourceKind::Socket ? "SOCKET" : "INSTR");
    case VI_ATTR_RSRC_MANF_NAME: return copyText(value, "zemro");
    case VI_ATTR_RSRC_IMPL_VERSION: return u32(0x00100000);
    case VI_ATTR_RSRC_SPEC_VERSION: return u32(0x00400000);
    case VI_ATTR_INTF_TYPE: return u16(VI_INTF_TCPIP);
    case VI_ATTR_INTF_NUM: return u16(name_.board);
    case VI_ATTR_TCPIP_ADDR: return copyText(value, transport_->peerAddress());
    case VI_ATTR_TCPIP_HOSTNAME: return copyText(value, name_.host);
    case VI_ATTR_TCPIP_PORT: return u16(name_.port);
    case ZEMRO_ATTR_SRQ_POLL_INTERVAL: return u32(srqPollMs_.load());
    case ZEMRO_ATTR_SRQ_POLLED: return u16(srqPolled_ ? VI_TRUE : VI_FALSE);
    case ZEMRO_ATTR_TLS_ENCRYPTED: return u16(transport_->security().encrypted ? VI_TRUE : VI_FALSE);
    case ZEMRO_ATTR_TLS_VERSION: return copyText(value, transport_->security().version.c_str());
    case ZEMRO_ATTR_TLS_CIPHER: return copyText(value, transport_->security().cipher.c_str());
    case ZEMRO_ATTR_TLS_PEER_SUBJECT: return copyText(value, transport_->security().peerSubject.c_str());
    case VI_ATTR_TCPIP_NODELAY:
    case VI_ATTR_TCPIP_KEEPALIVE: {
        bool on = false;
        ViStatus st = transport_->getOption(attr, on);
        if (st == VI_SUCCESS) u16(on ? VI_TRUE : VI_FALSE);
        return st;
    }
    default: return VI_ERROR_NSUP_ATTR;
    }
}

// ---- the wire ---------------------------------------------------------------

ViStatus InstrSession::wireRead(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got,
                                bool &end)
{
    end = false;
    got = 0;
    if (ViStatus st = mayAccess(deadline); st < VI_SUCCESS) return st;
    ViStatus st = transport_->read(buf, count, deadline, got, end);
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled() && !quiet_) trace::record(handle_, "read", '<', buf, got, st);
    return probing_ ? st : noteFailure(st);
}

ViStatus InstrSession::wireWrite(const ViByte *buf, std::size_t count, const Deadline &deadline)
{
    std::size_t sent = 0;
    if (ViStatus st = mayAccess(deadline); st < VI_SUCCESS) return st;
    ViStatus st = transport_->write(buf, count, deadline, sent);
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (!quiet_) noteSent(buf, sent);
    if (trace::enabled() && !quiet_) trace::record(handle_, "write", '>', buf, st == VI_SUCCESS ? count : sent, st);
    return noteFailure(st);
}

std::string printableDetail(const std::string &raw)
{
    // Kept short enough that a status text and it fit the caller's 256
    // bytes, and printable: it came off the wire and ends up in the
    // caller's error text.
    constexpr std::size_t kMaxDetail = 160;
    std::string text;
    text.reserve(std::min(raw.size(), kMaxDetail));
    for (unsigned char c : raw) {
        if (text.size() == kMaxDetail) break;
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank) {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c >= 0x21 && c <= 0x7e ? static_cast<char>(c) : '?';
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

ViStatus InstrSession::noteFailure(ViStatus st)
{
    if (st >= VI_SUCCESS) return st;
    std::string text = st == VI_ERROR_ABORT ? std::string() : transport_->failureText();
    // A protocol that says no more than "locked" (VXI-11's error 11).
    if (text.empty() && st == VI_ERROR_RSRC_LOCKED) text = "another client holds the instrument's lock";
    return noteFailure(st, std::move(text));
}

ViStatus InstrSession::noteFailure(ViStatus st, std::string raw)
{
    if (st >= VI_SUCCESS) return st;
    std::string text = printableDetail(raw);
    std::lock_guard<std::mutex> lock(failureMutex_);
    failureStatus_ = st;
    failureText_ = std::move(text);
    return st;
}

void describeFailure(ViChar desc[], ViStatus status, const char *text, ViStatus failed, const std::string &detail)
{
    if (status < VI_SUCCESS && status == failed && !detail.empty())
        std::snprintf(desc, 256, "%s (%s)", text, detail.c_str());
    else
        std::snprintf(desc, 256, "%s", text);
}

void InstrSession::describe(ViStatus status, const char *text, ViChar desc[]) const
{
    std::lock_guard<std::mutex> lock(failureMutex_);
    describeFailure(desc, status, text, failureStatus_, failureText_);
}

// ---- buffered input --------------------------------------------------------

ViStatus InstrSession::fillReadBuffer(const Deadline &deadline)
{
    // A message's end must be taken before more is read: the buffer holds
    // at most one end, after its last byte.
    if (endBuffered_) return VI_SUCCESS;
    if (readPos_ == readLen_) {
        readPos_ = readLen_ = 0;
    } else if (readPos_ > 0) {
        std::memmove(readBuf_.data(), readBuf_.data() + readPos_, readLen_ - readPos_);
        readLen_ -= readPos_;
        readPos_ = 0;
    }
    if (readBuf_.size() < readSize_) readBuf_.resize(readSize_);
    std::size_t room = readBuf_.size() - readLen_;
    if (room == 0) return VI_SUCCESS;
    std::size_t got = 0;
    bool end = false;
    ViStatus st = wireRead(readBuf_.data() + readLen_, room, deadline, got, end);
    readLen_ += got;
    endBuffered_ = end;
    return st;
}

void InstrSession::stash(const ViByte *data, std::size_t count, bool end)
{
    // Only called with an empty buffer (a direct read starts with one).
    readPos_ = 0;
    if (readBuf_.size() < count) readBuf_.resize(count);
    std::memcpy(readBuf_.data(), data, count);
    readLen_ = count;
    endBuffered_ = end;
}

bool InstrSession::consume(std::size_t n)
{
    if (n == 0) return false;
    noteReceived(readBuf_.data() + readPos_, n);
    const ViByte last = readBuf_[readPos_ + n - 1];
    readPos_ += n;
    if (readPos_ == readLen_ && endBuffered_) {
        takeEnd();
        return true;
    }
    inMessage_ = framed_ || !(termCharEnabled_ && last == termChar_);
    return false;
}

void InstrSession::discardBuffer()
{
    if (readPos_ < readLen_) {
        const ViByte *src = readBuf_.data() + readPos_;
        const std::size_t avail = readLen_ - readPos_;
        // The end of the message being read may be among what goes.
        if (framed_ ? endBuffered_ : std::memchr(src, termChar_, avail) != nullptr) inMessage_ = false;
        noteReceived(src, avail);
        noteDropped(src, avail);
    } else if (endBuffered_) {
        inMessage_ = false;
    }
    readPos_ = readLen_ = 0;
    endBuffered_ = false;
}

void InstrSession::noteDropped(const ViByte *data, std::size_t count)
{
    const std::size_t keep = std::min(count, sizeof dropped_.head - dropped_.kept);
    std::memcpy(dropped_.head + dropped_.kept, data, keep);
    dropped_.kept += keep;
    dropped_.count += count;
}

void InstrSession::traceDropped(const char *what, ViStatus st)
{
    // A reply's own line feed, read apart from its value (a block's
    // terminator), is its end, not a tail: the trace shows its read already.
    const bool justTheEnd = dropped_.count == 1 && dropped_.kept == 1 && dropped_.head[0] == termChar_;
    if (dropped_.count > 0 && !justTheEnd && trace::enabled()) {
        char note[96];
        std::snprintf(note, sizeof note, "(%zu bytes %s dropped%s)", dropped_.count, what,
                      dropped_.count > dropped_.kept ? ", the first shown" : "");
        trace::record(handle_, "drop", '<', dropped_.head, dropped_.kept, st, note);
    }
    dropped_ = {};
}

ViStatus InstrSession::read(ViByte *buf, ViUInt32 count, ViUInt32 &gotOut)
{
    Operation op(*this);
    std::size_t got = 0;
    ViStatus st = VI_SUCCESS;
    if (writeLen_ > 0) st = flushWrite(true);  // a query's command must be out before we wait for its reply
    const Deadline deadline = ioDeadline();
    if (st >= VI_SUCCESS && owedToTerm_) st = settleOwed(deadline);
    while (st >= VI_SUCCESS && got < count) {
        if (readPos_ < readLen_) {
            std::size_t n = std::min<std::size_t>(count - got, readLen_ - readPos_);
            const ViByte *src = readBuf_.data() + readPos_;
            bool term = false;
            if (termCharEnabled_) {
                if (const void *t = std::memchr(src, termChar_, n)) {
                    n = static_cast<const ViByte *>(t) - src + 1;
                    term = true;
                }
            }
            std::memcpy(buf + got, src, n);
            got += n;
            const bool end = consume(n);
            if (term || end) {
                gotOut = static_cast<ViUInt32>(got);
                return term ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
            }
            continue;
        }
        if (endBuffered_) {  // the message ended with what was read before
            takeEnd();
            gotOut = static_cast<ViUInt32>(got);
            return VI_SUCCESS;
        }
        std::size_t want = count - got;
        if (want >= readSize_) {
            std::size_t n = 0;
            bool end = false;
            st = wireRead(buf + got, want, deadline, n, end);
            if (termCharEnabled_ && n > 0) {
                if (const void *t = std::memchr(buf + got, termChar_, n)) {
                    std::size_t used = static_cast<const ViByte *>(t) - (buf + got) + 1;
                    replyOwed_ = false;
                    stash(buf + got + used, n - used, end);  // the bytes after it stay for the next read
                    got += used;
                    gotOut = static_cast<ViUInt32>(got);
                    if (readLen_ == 0 && end) takeEnd();
                    else inMessage_ = framed_;
                    return VI_SUCCESS_TERM_CHAR;
                }
            }
            noteReceived(buf + got, n);
            got += n;
            if (n > 0) inMessage_ = framed_ || !(termCharEnabled_ && buf[got - 1] == termChar_);
            if (end && st >= VI_SUCCESS) {
                takeEnd();
                gotOut = static_cast<ViUInt32>(got);
                return VI_SUCCESS;
            }
        } else {
            st = fillReadBuffer(deadline);
        }
    }
    gotOut = static_cast<ViUInt32>(got);
    if (st < VI_SUCCESS) {
        readFailed();
        return st;
    }
    return VI_SUCCESS_MAX_CNT;
}

void InstrSession::readFailed()
{
    // The caller may still read on (a read that timed out can be repeated to
    // get the rest), so nothing is dropped yet; but once it sends a new
    // command, what has come of the old reply by then is not its answer.
    stale_ = true;
}

void InstrSession::abandonReply()
{
    // A framed reply's rest is known to the byte: it is dropped through its
    // end even when it comes after the next command.  On a byte stream the
    // rest of a binary block has no end to look for.
    if (framed_) inMessage_ = inMessage_ || readPos_ < readLen_;
    else inMessage_ = false;
    stale_ = true;
}

ViStatus InstrSession::finishReply()
{
    Operation op(*this);
    const bool open = inMessage_ || (framed_ && (readPos_ < readLen_ || endBuffered_));
    if (!open) {
        // What follows a whole reply answers nothing sent since.
        discardBuffer();
        traceDropped("after a reply", VI_SUCCESS);
        return VI_SUCCESS;
    }
    return dropRest(ioDeadline());
}

bool InstrSession::consumeOwed()
{
    if (owedToTerm_) {
        if (readPos_ < readLen_) {
            const ViByte *src = readBuf_.data() + readPos_;
            const std::size_t avail = readLen_ - readPos_;
            if (framed_) {
                noteDropped(src, avail);
                readPos_ = readLen_;
                if (endBuffered_) {
                    takeEnd();
                    owedToTerm_ = false;
                }
            } else if (const void *t = std::memchr(src, termChar_, avail)) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const ViByte *>(t) - src) + 1;
                noteDropped(src, n);
                readPos_ += n;
                owedToTerm_ = false;
                inMessage_ = false;
            } else {
                noteDropped(src, avail);
                readPos_ = readLen_;
            }
        } else if (endBuffered_) {
            takeEnd();
            owedToTerm_ = false;
        }
    }
    if (readPos_ == readLen_ && !endBuffered_) readPos_ = readLen_ = 0;
    return !owedToTerm_;
}

ViStatus InstrSession::settleOwed(const Deadline &deadline)
{
    ViStatus st = VI_SUCCESS;
    while (!consumeOwed()) {
        st = fillReadBuffer(deadline);
        if (st < VI_SUCCESS) {
            stale_ = true;
            break;
        }
    }
    traceDropped("of an earlier reply", st);
    return st;
}

void InstrSession::beforeCommand()
{
    if (stale_) {
        replyOwed_ = false;  // given up: what comes of it now is dropped as stale
        dropStaleInput();
    } else if (framed_ && endBuffered_) {
        // The rest of a reply whose end has come answers an earlier command.
        discardBuffer();
        traceDropped("of an earlier reply", VI_SUCCESS);
    }
}

void InstrSession::dropStaleInput()
{
    // Everything that has arrived by now answers no command still to be
    // answered: it is dropped.  A reply known to have begun is dropped up
    // to its end also when that end comes only later; an instrument that
    // cuts a line short without ending it costs the next reply (a failure),
    // never a wrong value.
    stale_ = false;
    owedToTerm_ = owedToTerm_ || midMessage();
    inMessage_ = false;
    probing_ = true;
    for (int round = 0; round < 1024; ++round) {  // bounded: a peer that streams without pause cannot keep us here
        consumeOwed();
        if (!owedToTerm_) discardBuffer();
        if (fillReadBuffer(Deadline::after(0)) < VI_SUCCESS) break;
    }
    probing_ = false;
    consumeOwed();
    if (!owedToTerm_) discardBuffer();
    inMessage_ = false;
    traceDropped("of stale input", VI_SUCCESS);
}

ViStatus InstrSession::dropRest(const Deadline &deadline, ScanOutcome *rest)
{
    // The rest of a reply that a read did not consume belongs to that reply;
    // without this, a reply arriving in pieces would leak into the next one.
    ViStatus st = VI_SUCCESS;
    for (;;) {
        if (readPos_ < readLen_ || endBuffered_) {
            const ViByte *src = readBuf_.data() + readPos_;
            const std::size_t avail = readLen_ - readPos_;
            const bool found = framed_ ? endBuffered_ : std::memchr(src, termChar_, avail) != nullptr;
            // Bytes after a line feed answer nothing sent since: they go too.
            noteDropped(src, avail);
            readPos_ = readLen_ = 0;
            if (found) {
                takeEnd();
                replyOwed_ = false;
                break;
            }
        }
        st = fillReadBuffer(deadline);
        if (st < VI_SUCCESS) {
            discardBuffer();
            // Still owed: whenever the rest comes, it is dropped then.
            owedToTerm_ = true;
            inMessage_ = false;
            stale_ = true;
            break;
        }
    }
    if (rest != nullptr) {
        rest->restCount = dropped_.count;
        rest->restKept = std::min(dropped_.kept, sizeof rest->rest);
        std::memcpy(rest->rest, dropped_.head, rest->restKept);
    }
    traceDropped("of a reply's tail", st);
    return st;
}

void InstrSession::beginScan()
{
    scanDeadline_ = ioDeadline();
    scanEnded_ = false;
    scanTook_ = false;
    scanOutcome_ = {};
    ioStatus = VI_SUCCESS;
}

int InstrSession::peekByte()
{
    if (readPos_ < readLen_ && !owedToTerm_) return readBuf_[readPos_];
    if (scanEnded_ || ioStatus < VI_SUCCESS) return -1;
    if (writeLen_ > 0) {
        ViStatus st = flushWrite(true);
        if (st < VI_SUCCESS) {
            ioStatus = st;
            return -1;
        }
    }
    if (owedToTerm_) {
        ViStatus st = settleOwed(scanDeadline_);
        if (st < VI_SUCCESS) {
            ioStatus = st;
            return -1;
        }
        if (readPos_ < readLen_) return readBuf_[readPos_];
    }
    if (!endBuffered_) {
        ViStatus st = fillReadBuffer(scanDeadline_);
        if (st < VI_SUCCESS) {
            ioStatus = st;
            return -1;
        }
    }
    if (readPos_ < readLen_) return readBuf_[readPos_];
    if (endBuffered_) {  // the message ended without another byte: so does the scan's input
        takeEnd();
        scanEnded_ = true;
        return -1;
    }
    ioStatus = VI_ERROR_IO;  // a transport that returned nothing
    return -1;
}

void InstrSession::takeByte()
{
    const ViByte c = readBuf_[readPos_];
    scanTook_ = true;
    if (consume(1)) scanEnded_ = true;  // END ends the scan's input, as a termination character does
    if (termCharEnabled_ && c == termChar_) scanEnded_ = true;
}

ViStatus InstrSession::endScan(ViStatus status)
{
    if (ioStatus < VI_SUCCESS && status >= VI_SUCCESS) status = ioStatus;
    if (status < VI_SUCCESS) {
        readFailed();
        if (readMode_ == VI_FLUSH_ON_ACCESS) {
            discardBuffer();  // a message end among what is dropped here ends what is owed
            dropped_ = {};
        }
        return status;
    }
    ScanOutcome &o = scanOutcome_;
    // Whether the scan's reply goes on past what it consumed: framed
    // transports say where it ends; on a byte stream only an enabled
    // termination character does.
    const bool open = framed_ ? (inMessage_ || readPos_ < readLen_) : (termCharEnabled_ && !scanEnded_);
    if (readMode_ == VI_FLUSH_ON_ACCESS) {
        if (open) {
            // A slow tail does not turn a good scan into a failure: what does
            // not come within the operation's time is dropped when it comes.
            dropRest(scanDeadline_, &o);
        } else {
            discardBuffer();
            traceDropped("after a reply", VI_SUCCESS);
        }
    } else if (readPos_ < readLen_) {
        o.restCount = readLen_ - readPos_;
        o.restKept = std::min(o.restCount, sizeof o.rest);
        std::memcpy(o.rest, readBuf_.data() + readPos_, o.restKept);
    }
    return status;
}

// ---- buffered output ---------------------------------------------------------

ViStatus InstrSession::flushWrite(bool replyNext)
{
    if (writeLen_ == 0) return VI_SUCCESS;
    beforeCommand();
    if (replyNext) transport_->replyFollows();
    ViStatus st = wireWrite(writeBuf_.data(), writeLen_, ioDeadline());
    writeLen_ = 0;
    ++flushCount;
    return st;
}

ViStatus InstrSession::put(const char *data, std::size_t count)
{
    if (writeBuf_.size() < writeSize_) writeBuf_.resize(writeSize_);
    while (count > 0) {
        if (writeLen_ == writeSize_) {
            transport_->continueMessage(true);  // the message goes on in the next buffer
            ViStatus st = flushWrite();
            transport_->continueMessage(false);
            if (st < VI_SUCCESS) return st;
        }
        std::size_t n = std::min(count, writeSize_ - writeLen_);
        std::memcpy(writeBuf_.data() + writeLen_, data, n);
        writeLen_ += n;
        data += n;
        count -= n;
    }
    return VI_SUCCESS;
}

ViStatus InstrSession::write(const ViByte *buf, ViUInt32 count, ViUInt32 &sent)
{
    Operation op(*this);
    sent = 0;
    beforeCommand();
    // Formatted output still waiting goes first, in the same send when it fits.
    if (writeLen_ > 0) {
        if (writeLen_ + count <= writeSize_) {
            ViStatus st = put(reinterpret_cast<const char *>(buf), count);
            if (st < VI_SUCCESS) return st;
            st = flushWrite();
            if (st >= VI_SUCCESS) sent = count;
            return st;
        }
        ViStatus st = flushWrite();
        if (st < VI_SUCCESS) return st;
    }
    ViStatus st = wireWrite(buf, count, ioDeadline());
    if (st >= VI_SUCCESS) sent = count;
    return st;
}

// ---- buffers and clear -----------------------------------------------------

ViStatus InstrSession::setBuf(ViUInt16 mask, ViUInt32 size)
{
    constexpr ViUInt16 kKnown = VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF;
    if (mask == 0 || (mask & ~kKnown) != 0) return VI_ERROR_INV_MASK;
    if (size == 0) return VI_ERROR_INV_SIZE;
    // The formatted and the raw read share one buffer, and so do the writes:
    // the low-level masks set the same sizes.
    if (mask & (VI_READ_BUF | VI_IO_IN_BUF)) {
        readSize_ = size;
        if (readPos_ > 0) {  // keep what is waiting, at the front
            std::memmove(readBuf_.data(), readBuf_.data() + readPos_, readLen_ - readPos_);
            readLen_ -= readPos_;
            readPos_ = 0;
        }
        readBuf_.resize(std::max<std::size_t>(size, readLen_));
    }
    if (mask & (VI_WRITE_BUF | VI_IO_OUT_BUF)) {
        if (writeLen_ > size) {
            ViStatus st = flushWrite();
            if (st < VI_SUCCESS) return st;
        }
        writeSize_ = size;
        writeBuf_.resize(size);
    }
    return VI_SUCCESS;
}

ViStatus InstrSession::flush(ViUInt16 mask)
{
    constexpr ViUInt16 kKnown = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD |
                                VI_IO_IN_BUF | VI_IO_OUT_BUF | VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
    if (mask == 0 || (mask & ~kKnown) != 0) return VI_ERROR_INV_MASK;
    Operation op(*this);
    ViStatus status = VI_SUCCESS;
    if (mask & (VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD)) writeLen_ = 0;
    if (mask & (VI_WRITE_BUF | VI_IO_OUT_BUF)) status = flushWrite();
    if (mask & (VI_READ_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) {
        discardBuffer();
        dropped_ = {};
    } else if (mask & VI_READ_BUF) {
        // Discard, and when the reply being read has not ended yet, read on
        // to its end (END, or the termination character on a byte stream)
        // so the next read starts clean.
        const bool hadData = readPos_ < readLen_;
        bool open;
        if (framed_) {
            open = inMessage_ || (hadData && !endBuffered_);
        } else {
            const bool ended =
                hadData && std::memchr(readBuf_.data() + readPos_, termChar_, readLen_ - readPos_) != nullptr;
            open = (hadData || inMessage_) && termCharEnabled_ && !ended;
        }
        if (open) {
            ViStatus st = dropRest(ioDeadline());
            if (status >= VI_SUCCESS) status = st;
        } else {
            discardBuffer();
            traceDropped("after a reply", VI_SUCCESS);
        }
        inMessage_ = false;
    }
    return status;
}

ViStatus InstrSession::settle()
{
    Operation op(*this);
    ViStatus st = VI_SUCCESS;
    if (writeLen_ > 0) st = flushWrite();
    if (st >= VI_SUCCESS) {
        st = transport_->settle(ioDeadline());
        noteFailure(st);
    }
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled()) trace::record(handle_, "settle", '-', nullptr, 0, st, "");
    return st;
}

// ---- status byte -------------------------------------------------------------

ViStatus InstrSession::readStatusByte(ViUInt16 &stb)
{
    Operation op(*this);
    const Deadline deadline = ioDeadline();
    ViUInt16 value = 0;
    ViStatus st = mayAccess(deadline);
    if (st >= VI_SUCCESS) st = transport_->readStatusByte(value, deadline);
    if (st == VI_ERROR_NSUP_OPER) {
        ViUInt8 byte = 0;
        st = queryStatusByte(byte, deadline);
        value = byte;
    } else {
        noteFailure(st);
    }
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled()) {
        char note[24] = "";
        if (st >= VI_SUCCESS) std::snprintf(note, sizeof note, "(stb 0x%02X)", static_cast<unsigned>(value));
        trace::record(handle_, "readstb", '<', nullptr, 0, st, note);
    }
    if (st >= VI_SUCCESS) stb = value;
    return st;
}

ViStatus InstrSession::enableServiceRequests()
{
    if (serviceRequestsOn_) return VI_SUCCESS;
    Operation op(*this);
    // The transport's threads may outlive nothing of the session's: they
    // end with its close, and the events are looked up weakly meanwhile.
    std::weak_ptr<SessionEvents> weak = events;
    ViStatus st = transport_->enableServiceRequests(
        [weak] {
            if (auto e = weak.lock()) e->post({VI_EVENT_SERVICE_REQ, VI_SUCCESS});
        },
        ioDeadline());
    if (st == VI_ERROR_NSUP_OPER) {
        // No channel to be told on: the session polls the status byte.
        srqPolled_ = true;
        st = VI_SUCCESS;
        lastRqs_ = false;  // a request standing now is one the caller has not heard of
    }
    noteFailure(st);
    if (trace::enabled()) {
        char note[64] = "";
        if (srqPolled_)
            std::snprintf(note, sizeof note, "(polled: *STB? every %u ms)", static_cast<unsigned>(srqPollMs_.load()));
        trace::record(handle_, "enable_srq", '-', nullptr, 0, st, note);
    }
    if (st >= VI_SUCCESS) serviceRequestsOn_ = true;
    return st;
}

ViStatus InstrSession::disableServiceRequests()
{
    if (!serviceRequestsOn_) return VI_SUCCESS;
    Operation op(*this);
    ViStatus st = srqPolled_ ? VI_SUCCESS : noteFailure(transport_->disableServiceRequests(ioDeadline()));
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled()) trace::record(handle_, "disable_srq", '-', nullptr, 0, st);
    if (st >= VI_SUCCESS) serviceRequestsOn_ = false;
    return st;
}

void InstrSession::noteSent(const ViByte *buf, std::size_t count)
{
    if (count == 0) return;
    // A query's header ends in '?' followed by white space, a ';', the end
    // of the message or of this write; a '?' inside a quoted string or a
    // block is followed by something else (mostly).
    for (std::size_t i = 0; i < count; ++i) {
        if (buf[i] != '?') continue;
        const ViByte next = i + 1 < count ? buf[i + 1] : '\n';
        if (next == '\n' || next == ';' || next == ' ' || next == '\t' || next == '\r') {
            replyOwed_ = true;
            break;
        }
    }
    halfSent_ = buf[count - 1] != '\n';
    // *CLS lets the request fall, which a poll might never see when the
    // next one rises within an interval: the next RQS a poll finds is new.
    for (std::size_t i = 0; i + 4 <= count; ++i)
        if (buf[i] == '*' && (buf[i + 1] | 0x20) == 'c' && (buf[i + 2] | 0x20) == 'l' && (buf[i + 3] | 0x20) == 's')
            lastRqs_ = false;
}

void InstrSession::noteReceived(const ViByte *buf, std::size_t count)
{
    if (replyOwed_ && count > 0 && std::memchr(buf, termChar_, count) != nullptr) replyOwed_ = false;
}

bool InstrSession::idleForPoll() const
{
    return writeLen_ == 0 && !halfSent_ && !replyOwed_ && readPos_ == readLen_ && !inMessage_ && !owedToTerm_;
}

ViStatus InstrSession::pollServiceRequest()
{
    if (!srqPolled_ || !serviceRequestsOn_) return VI_SUCCESS;
    if (terminated_.load()) return VI_ERROR_ABORT;
    if (!idleForPoll()) return VI_SUCCESS;
    Operation op(*this);
    ViUInt8 stb = 0;
    quiet_ = true;
    ViStatus st = queryStatusByte(stb, ioDeadline());
    quiet_ = false;
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (st < VI_SUCCESS) {
        if (trace::enabled()) trace::record(handle_, "poll", '<', nullptr, 0, st, "(*STB? for a service request)");
        return st;
    }
    const bool rqs = (stb & 0x40) != 0;
    const bool rose = rqs && !lastRqs_;
    lastRqs_ = rqs;
    if (rose) {
        if (trace::enabled()) {
            char note[32];
            std::snprintf(note, sizeof note, "(polled, stb 0x%02X)", static_cast<unsigned>(stb));
            trace::record(handle_, "srq", '<', nullptr, 0, VI_SUCCESS, note);
        }
        events->post({VI_EVENT_SERVICE_REQ, VI_SUCCESS});
    }
    return VI_SUCCESS;
}

void InstrSession::startPollThread()
{
    std::lock_guard lock(pollMutex_);
    if (pollThread_.joinable() || pollStop_) return;
    pollThread_ = std::thread([this] {
        std::unique_lock lock(pollMutex_);
        while (!pollStop_) {
            pollCv_.wait_for(lock, std::chrono::milliseconds(srqPollMs_.load()));
            if (pollStop_) break;
            lock.unlock();
            // Only when the session is free: a caller's call is never made
            // to wait for a poll's round trip, and never split by one.
            if (events->enabled()) {
                std::unique_lock session(mutex, std::try_to_lock);
                if (session.owns_lock()) pollServiceRequest();
            }
            lock.lock();
        }
    });
}

void InstrSession::stopPollThread()
{
    std::thread thread;
    {
        std::lock_guard lock(pollMutex_);
        pollStop_ = true;
        thread.swap(pollThread_);
    }
    pollCv_.notify_all();
    if (thread.joinable()) thread.join();
}

ViStatus InstrSession::queryStatusByte(ViUInt8 &stb, const Deadline &deadline)
{
    // "*STB?" is a command like any other: formatted output still waiting
    // goes out before it, and input that nobody has read by now answers an
    // earlier command, so it is dropped (a reply begun is dropped up to its
    // end, as after a failed read) rather than taken for the status byte.
    if (writeLen_ > 0) {
        ViStatus st = flushWrite();
        if (st < VI_SUCCESS) return st;
    }
    if (readPos_ < readLen_ || midMessage() || owedToTerm_) stale_ = true;
    if (stale_) dropStaleInput();
    static constexpr ViByte kQuery[] = {'*', 'S', 'T', 'B', '?', '\n'};
    ViStatus st = wireWrite(kQuery, sizeof kQuery, deadline);
    if (st >= VI_SUCCESS && owedToTerm_) st = settleOwed(deadline);
    if (st < VI_SUCCESS) return st;

    // The reply is one line whatever the termination-character settings:
    // an NR1 number (digits, perhaps a plus sign), 0 to 255.  Anything else
    // is no status byte.
    char reply[8];
    std::size_t len = 0;
    bool tooLong = false;
    for (;;) {
        if (readPos_ == readLen_) {
            st = fillReadBuffer(deadline);
            if (st < VI_SUCCESS) {
                // Its rest, should it come, goes before the next reply.
                if ((len > 0 || tooLong) && termChar_ == '\n') inMessage_ = true;
                readFailed();
                return st;
            }
            continue;
        }
        const ViByte *src = readBuf_.data() + readPos_;
        const std::size_t avail = readLen_ - readPos_;
        const void *lf = std::memchr(src, '\n', avail);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const ViByte *>(lf) - src) + 1 : avail;
        if (len + take <= sizeof reply) {
            std::memcpy(reply + len, src, take);
            len += take;
        } else {
            tooLong = true;
        }
        readPos_ += take;
        if (lf) break;
    }
    inMessage_ = false;
    // A reply that is no status byte may be some other late reply, and then
    // the status byte's own may still come: the next command drops it.
    const auto refuse = [this] {
        readFailed();
        return VI_ERROR_IO;
    };
    if (tooLong) return refuse();
    --len;  // the line feed
    if (len > 0 && reply[len - 1] == '\r') --len;
    std::size_t i = 0;
    if (i < len && reply[i] == '+') ++i;
    if (i == len) return refuse();  // the buffer bounds the digits, so no overflow
    unsigned value = 0;
    for (; i < len; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return refuse();
        value = value * 10 + static_cast<unsigned>(reply[i] - '0');
    }
    if (value > 0xFF) return refuse();
    stb = static_cast<ViUInt8>(value);
    replyOwed_ = false;  // its own reply is read, and what came before it was dropped
    return VI_SUCCESS;
}

// ---- clear -------------------------------------------------------------------

ViStatus InstrSession::clear()
{
    readPos_ = readLen_ = 0;
    writeLen_ = 0;
    // A device clear ends every reply in progress: nothing is owed any more.
    owedToTerm_ = inMessage_ = endBuffered_ = stale_ = false;
    replyOwed_ = false;
    std::size_t dropped = 0;
    const Deadline deadline = ioDeadline();
    ViStatus st = mayAccess(deadline);
    if (st >= VI_SUCCESS) st = noteFailure(transport_->clearWithin(dropped, deadline));
    if (trace::enabled()) {
        char note[48];
        std::snprintf(note, sizeof note, "(%zu bytes discarded)", dropped);
        trace::record(handle_, "clear", '-', nullptr, 0, st, note);
    }
    return st;
}

}  // namespace zemro::visa

// ---- locks -------------------------------------------------------------------

namespace zemro::visa {
namespace {

// A lock's name goes to the instrument as text (HiSLIP: at most 256 bytes of
// ASCII): printable characters only.
bool validKey(const std::string &key)
{
    if (key.empty() || key.size() > 255) return false;
    for (unsigned char c : key)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

void copyKey(ViChar *accessKey, const std::string &key)
{
    if (accessKey == nullptr) return;
    std::snprintf(accessKey, VI_FIND_BUFLEN, "%s", key.c_str());
}

}  // namespace

ViStatus InstrSession::lock(ViAccessMode type, ViUInt32 timeoutMs, const char *requestedKey, ViChar *accessKey)
{
    if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    const bool exclusive = type == VI_EXCLUSIVE_LOCK;
    const bool named = requestedKey != nullptr && requestedKey[0] != '\0';
    if (exclusive && exclusiveLocks_ > 0) {
        ++exclusiveLocks_;
        return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    if (!exclusive && sharedLocks_ > 0) {
        if (named && sharedKey_ != requestedKey) return VI_ERROR_INV_ACCESS_KEY;
        ++sharedLocks_;
        copyKey(accessKey, sharedKey_);
        return VI_SUCCESS_NESTED_SHARED;
    }
    const std::string key = exclusive ? std::string() : named ? std::string(requestedKey)
                                                              : generatedLockKey();
    if (!exclusive && !validKey(key)) return VI_ERROR_INV_ACCESS_KEY;

    const Deadline deadline = Deadline::after(timeoutMs);
    ViStatus st = locks_ ? locks_->lock(handle_, exclusive, key, deadline) : VI_SUCCESS;
    if (st < VI_SUCCESS) {
        noteFailure(st, exclusive ? "another session of this process holds a lock on the resource"
                                  : "another session of this process holds the resource's lock under another name");
    } else {
        const int left = deadline.pollTimeout();
        st = transport_->lockInstrument(exclusive, key, left < 0 ? VI_TMO_INFINITE : static_cast<ViUInt32>(left));
        if (st == VI_ERROR_NSUP_OPER) st = VI_SUCCESS;  // this process's account is all there is
        if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
        noteFailure(st);
        if (st < VI_SUCCESS && locks_) locks_->unlock(handle_, exclusive);
    }
    if (trace::enabled()) {
        char note[64];
        std::snprintf(note, sizeof note, "(%s, %lu ms)", exclusive ? "exclusive" : "shared",
                      static_cast<unsigned long>(timeoutMs));
        trace::record(handle_, "lock", '-', reinterpret_cast<const ViByte *>(key.data()), key.size(), st, note);
    }
    if (st < VI_SUCCESS) return st;
    if (exclusive) {
        exclusiveLocks_ = 1;
        return VI_SUCCESS;
    }
    sharedLocks_ = 1;
    sharedKey_ = key;
    copyKey(accessKey, key);
    return VI_SUCCESS;
}

ViStatus InstrSession::unlock()
{
    if (exclusiveLocks_ == 0 && sharedLocks_ == 0) return VI_ERROR_SESN_NLOCKED;
    const bool exclusive = exclusiveLocks_ > 0;
    unsigned &count = exclusive ? exclusiveLocks_ : sharedLocks_;
    ViStatus st = VI_SUCCESS;
    if (--count == 0) {
        // What was written under the lock goes out (and, on HiSLIP, runs)
        // before the lock is released.
        Operation op(*this);
        if (writeLen_ > 0) st = flushWrite();
        const ViStatus released = transport_->unlockInstrument(exclusive, ioDeadline());
        if (released < VI_SUCCESS && released != VI_ERROR_NSUP_OPER && st >= VI_SUCCESS) st = noteFailure(released);
        if (locks_) locks_->unlock(handle_, exclusive);
        if (trace::enabled())
            trace::record(handle_, "unlock", '-', nullptr, 0, st, exclusive ? "(exclusive)" : "(shared)");
    }
    if (st < VI_SUCCESS) return st;
    if (exclusiveLocks_ > 0) return VI_SUCCESS_NESTED_EXCLUSIVE;
    if (sharedLocks_ > 0) return VI_SUCCESS_NESTED_SHARED;
    return VI_SUCCESS;
}

}  // namespace zemro::visa
