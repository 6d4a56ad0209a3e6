// SPDX-License-Identifier: MIT
// A byte source whose every read a test decides: the reply arrives in the
// pieces given, each perhaps ending its response message (END, as on VXI-11
// and HiSLIP), and a read past the last piece times out, as a reply cut off
// on a byte stream does.  It reads as the I/O layer does: a read ends at a
// line feed while line ends are on (that wins over an END with it), at an
// END, when the count is reached, or with the status of a failing piece.
#pragma once

#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/scpi/byte_source.h"

namespace zemro::testing {

struct Piece {
    std::string bytes;
    bool end = false;            // the response message ends with these bytes
    ViStatus fail = VI_SUCCESS;  // < 0: a read that reaches this piece fails so, the piece taken
};

inline Piece ended(std::string bytes) { return Piece{std::move(bytes), true}; }
inline Piece failing(ViStatus status) { return Piece{"", false, status}; }

class ScriptedSource final : public scpi::ByteSource {
public:
    explicit ScriptedSource(std::deque<Piece> pieces, bool framed = false) : pieces_(std::move(pieces)), framed_(framed) {}

    ViStatus read(ViByte *buffer, std::size_t count, const scpi::Deadline &deadline, std::size_t &got) override
    {
        got = 0;
        ++reads_;
        if (deadline.expired()) return deadline.status();
        messageEnded_ = false;
        while (got < count) {
            if (pieces_.empty()) return deadline.readStatus(VI_ERROR_TMO);
            Piece &p = pieces_.front();
            if (p.fail < 0) {
                const ViStatus s = p.fail;
                pieces_.pop_front();
                return deadline.readStatus(s);
            }
            std::size_t n = std::min(count - got, p.bytes.size());
            bool term = false;
            if (lineEnds_) {
                if (const void *lf = std::memchr(p.bytes.data(), '\n', n)) {
                    n = static_cast<std::size_t>(static_cast<const char *>(lf) - p.bytes.data()) + 1;
                    term = true;
                }
            }
            std::memcpy(buffer + got, p.bytes.data(), n);
            got += n;
            p.bytes.erase(0, n);
            const bool end = p.bytes.empty() && p.end;
            if (p.bytes.empty()) pieces_.pop_front();
            if (term || end) {
                // A line feed ends a message on a byte stream; with an END
                // after it, on a framed one too.
                messageEnded_ = end || !framed_;
                return term ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
            }
        }
        return VI_SUCCESS_MAX_CNT;
    }

    void endReadsAtLineFeed(bool on) override { lineEnds_ = on; }
    std::optional<std::chrono::milliseconds> timeout() const override { return timeout_; }

    // Drops the rest of the message being read: through its END when framed,
    // through its line feed on a byte stream.
    ViStatus finish(const scpi::Deadline &deadline) override
    {
        ++finishes_;
        if (messageEnded_) return VI_SUCCESS;
        if (deadline.expired()) return deadline.status();
        while (!pieces_.empty()) {
            Piece p = pieces_.front();
            pieces_.pop_front();
            if (p.fail < 0) return p.fail;
            if (!framed_) {
                const std::size_t lf = p.bytes.find('\n');
                if (lf != std::string::npos) {
                    p.bytes.erase(0, lf + 1);
                    if (!p.bytes.empty()) pieces_.push_front(p);
                    messageEnded_ = true;
                    return VI_SUCCESS;
                }
            } else if (p.end) {
                messageEnded_ = true;
                return VI_SUCCESS;
            }
        }
        return deadline.readStatus(VI_ERROR_TMO);
    }
    void abandon() override { ++abandons_; }

    void setTimeout(std::optional<std::chrono::milliseconds> t) { timeout_ = t; }
    bool lineEnds() const { return lineEnds_; }
    int finishes() const { return finishes_; }
    int abandons() const { return abandons_; }
    int reads() const { return reads_; }
    // The bytes of the script nobody has read or dropped yet.
    std::string unread() const
    {
        std::string rest;
        for (const Piece &p : pieces_) rest += p.bytes;
        return rest;
    }

private:
    std::deque<Piece> pieces_;
    bool framed_;
    bool lineEnds_ = true;
    bool messageEnded_ = false;
    std::optional<std::chrono::milliseconds> timeout_;
    int finishes_ = 0, abandons_ = 0, reads_ = 0;
};

}  // namespace zemro::testing
