#include "instr_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "io_trace.h"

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
      readBuf_(kDefaultBufferSize), writeBuf_(kDefaultBufferSize)
{
}

InstrSession::~InstrSession() { closeTransport(); }

void InstrSession::closeTransport()
{
    if (transport_) transport_->close();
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
    case VI_ATTR_RSRC_NAME:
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

ViStatus InstrSession::wireRead(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got)
{
    bool end = false;
    ViStatus st = transport_->read(buf, count, deadline, got, end);
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled()) trace::record(handle_, "read", '<', buf, got, st);
    return probing_ ? st : noteFailure(st);
}

ViStatus InstrSession::wireWrite(const ViByte *buf, std::size_t count, const Deadline &deadline)
{
    std::size_t sent = 0;
    ViStatus st = transport_->write(buf, count, deadline, sent);
    if (st < VI_SUCCESS && terminated_.load()) st = VI_ERROR_ABORT;
    if (trace::enabled()) trace::record(handle_, "write", '>', buf, st == VI_SUCCESS ? count : sent, st);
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
    std::string text = printableDetail(st == VI_ERROR_ABORT ? std::string() : transport_->failureText());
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
    ViStatus st = wireRead(readBuf_.data() + readLen_, room, deadline, got);
    readLen_ += got;
    return st;
}

void InstrSession::stash(const ViByte *data, std::size_t count)
{
    // Only called with an empty buffer (a direct read starts with one).
    readPos_ = 0;
    if (readBuf_.size() < count) readBuf_.resize(count);
    std::memcpy(readBuf_.data(), data, count);
    readLen_ = count;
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
            if (termCharEnabled_) {
                if (const void *t = std::memchr(src, termChar_, n)) {
                    n = static_cast<const ViByte *>(t) - src + 1;
                    std::memcpy(buf + got, src, n);
                    readPos_ += n;
                    got += n;
                    gotOut = static_cast<ViUInt32>(got);
                    midMessage_ = false;
                    return VI_SUCCESS_TERM_CHAR;
                }
            }
            std::memcpy(buf + got, src, n);
            readPos_ += n;
            got += n;
            continue;
        }
        std::size_t want = count - got;
        if (want >= readSize_) {
            std::size_t n = 0;
            st = wireRead(buf + got, want, deadline, n);
            if (termCharEnabled_ && n > 0) {
                if (const void *t = std::memchr(buf + got, termChar_, n)) {
                    std::size_t used = static_cast<const ViByte *>(t) - (buf + got) + 1;
                    stash(buf + got + used, n - used);  // the bytes after it stay for the next read
                    got += used;
                    gotOut = static_cast<ViUInt32>(got);
                    midMessage_ = false;
                    return VI_SUCCESS_TERM_CHAR;
                }
            }
            got += n;
        } else {
            st = fillReadBuffer(deadline);
        }
    }
    gotOut = static_cast<ViUInt32>(got);
    if (st < VI_SUCCESS) {
        if (got > 0 && termCharEnabled_) midMessage_ = true;
        readFailed();
        return st;
    }
    if (termCharEnabled_ && got > 0) midMessage_ = true;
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
    midMessage_ = false;
    stale_ = true;
}

bool InstrSession::consumeOwed()
{
    if (owedToTerm_ && readPos_ < readLen_) {
        const ViByte *src = readBuf_.data() + readPos_;
        if (const void *t = std::memchr(src, termChar_, readLen_ - readPos_)) {
            readPos_ += static_cast<std::size_t>(static_cast<const ViByte *>(t) - src) + 1;
            owedToTerm_ = false;
        } else {
            readPos_ = readLen_;
        }
    }
    if (readPos_ == readLen_) readPos_ = readLen_ = 0;
    return !owedToTerm_;
}

ViStatus InstrSession::settleOwed(const Deadline &deadline)
{
    while (!consumeOwed()) {
        ViStatus st = fillReadBuffer(deadline);
        if (st < VI_SUCCESS) {
            stale_ = true;
            return st;
        }
    }
    return VI_SUCCESS;
}

void InstrSession::dropStaleInput()
{
    // Everything that has arrived by now answers no command still to be
    // answered: it is dropped.  A terminated reply known to have begun is
    // dropped up to its end also when that end comes only later; an
    // instrument that cuts a line short without ending it costs the next
    // reply (a failure), never a wrong value.
    stale_ = false;
    owedToTerm_ = owedToTerm_ || midMessage_;
    midMessage_ = false;
    probing_ = true;
    for (int round = 0; round < 1024; ++round) {  // bounded: a peer that streams without pause cannot keep us here
        consumeOwed();
        if (!owedToTerm_) readPos_ = readLen_ = 0;
        if (fillReadBuffer(Deadline::after(0)) < VI_SUCCESS) break;
    }
    probing_ = false;
    consumeOwed();
    if (!owedToTerm_) readPos_ = readLen_ = 0;
}

ViStatus InstrSession::discardUntilTermChar(const Deadline &deadline)
{
    // The rest of a reply that a scan did not consume belongs to that reply;
    // without this, a reply arriving in pieces would leak into the next one.
    for (;;) {
        if (readPos_ < readLen_) {
            const ViByte *src = readBuf_.data() + readPos_;
            bool found = std::memchr(src, termChar_, readLen_ - readPos_) != nullptr;
            readPos_ = readLen_ = 0;
            if (found) return VI_SUCCESS;
        }
        ViStatus st = fillReadBuffer(deadline);
        if (st < VI_SUCCESS) {
            readPos_ = readLen_ = 0;
            // Still owed: whenever the rest comes, it is dropped then.
            owedToTerm_ = true;
            stale_ = true;
            return st;
        }
    }
}

void InstrSession::beginScan()
{
    scanDeadline_ = ioDeadline();
    scanEnded_ = false;
    scanTook_ = false;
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
    ViStatus st = fillReadBuffer(scanDeadline_);
    if (st < VI_SUCCESS) {
        ioStatus = st;
        return -1;
    }
    return readBuf_[readPos_];
}

void InstrSession::takeByte()
{
    ViByte c = readBuf_[readPos_++];
    scanTook_ = true;
    if (termCharEnabled_ && c == termChar_) scanEnded_ = true;
}

ViStatus InstrSession::endScan(ViStatus status)
{
    if (ioStatus < VI_SUCCESS && status >= VI_SUCCESS) status = ioStatus;
    if (status < VI_SUCCESS) {
        if (!scanEnded_ && scanTook_ && termCharEnabled_) midMessage_ = true;
        readFailed();
        if (readMode_ == VI_FLUSH_ON_ACCESS) {
            if (midMessage_ && readPos_ < readLen_ &&
                std::memchr(readBuf_.data() + readPos_, termChar_, readLen_ - readPos_) != nullptr)
                midMessage_ = false;  // its end is among what is dropped here
            readPos_ = readLen_ = 0;
        }
        return status;
    }
    if (readMode_ == VI_FLUSH_ON_ACCESS) {
        if (!termCharEnabled_ || scanEnded_) {
            readPos_ = readLen_ = 0;
        } else {
            // A slow tail does not turn a good scan into a failure: what does
            // not come within the operation's time is dropped when it comes.
            discardUntilTermChar(scanDeadline_);
        }
    }
    return status;
}

// ---- buffered output ---------------------------------------------------------

ViStatus InstrSession::flushWrite(bool replyNext)
{
    if (writeLen_ == 0) return VI_SUCCESS;
    if (stale_) dropStaleInput();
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
    if (stale_) dropStaleInput();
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
        readPos_ = readLen_ = 0;
    } else if (mask & VI_READ_BUF) {
        // Discard, and when the buffered part of a reply has not ended yet,
        // read on to its termination character so the next read starts clean.
        bool hadData = readPos_ < readLen_;
        bool ended = hadData && std::memchr(readBuf_.data() + readPos_, termChar_, readLen_ - readPos_) != nullptr;
        if ((hadData || midMessage_) && termCharEnabled_ && !ended) {
            ViStatus st = discardUntilTermChar(ioDeadline());
            if (status >= VI_SUCCESS) status = st;
        }
        midMessage_ = false;
        readPos_ = readLen_ = 0;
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
    ViStatus st = transport_->readStatusByte(value, deadline);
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
    if (readPos_ < readLen_ || midMessage_ || owedToTerm_) stale_ = true;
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
                if ((len > 0 || tooLong) && termChar_ == '\n') midMessage_ = true;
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
    return VI_SUCCESS;
}

// ---- clear -------------------------------------------------------------------

ViStatus InstrSession::clear()
{
    readPos_ = readLen_ = 0;
    writeLen_ = 0;
    // A device clear ends every reply in progress: nothing is owed any more.
    owedToTerm_ = midMessage_ = stale_ = false;
    std::size_t dropped = 0;
    ViStatus st = noteFailure(transport_->clearWithin(dropped, ioDeadline()));
    if (trace::enabled()) {
        char note[48];
        std::snprintf(note, sizeof note, "(%zu bytes discarded)", dropped);
        trace::record(handle_, "clear", '-', nullptr, 0, st, note);
    }
    return st;
}

}  // namespace zemro::visa
