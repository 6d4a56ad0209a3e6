// SPDX-License-Identifier: MIT
// ONC RPC over TCP as the emulator's VXI-11 servers speak it (the core
// channel and the portmapper): records with their marks, call headers,
// accepted replies written with xdrmem.
#pragma once

#include <poll.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::sim::rpc {

// A call record larger than this is no VXI-11 call we take (a write carries
// at most maxRecvSize).
constexpr std::size_t kMaxRecord = std::size_t{64} << 20;
constexpr std::uint32_t kLastFragment = 0x80000000u;

enum class Accept { Success = 0,
                    ProgUnavail = 1,
                    ProgMismatch = 2,
                    ProcUnavail = 3,
                    GarbageArgs = 4 };

// Writes a reply header with xdrmem into `out` (which it resizes), then the
// result by `encode`.
template <typename Encode>
void buildReply(std::string &out, std::uint32_t xid, Accept stat, std::size_t resultRoom, Encode &&encode)
{
    out.resize(64 + resultRoom);
    XDR x;
    xdrmem_create(&x, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    u_int fields[] = {xid, 1 /* REPLY */, 0 /* MSG_ACCEPTED */, 0 /* AUTH_NONE */, 0, static_cast<u_int>(stat)};
    for (u_int &f : fields) xdr_u_int(&x, &f);
    if (stat == Accept::ProgMismatch) {
        u_int low = 2, high = 4;  // only the portmapper says this
        xdr_u_int(&x, &low);
        xdr_u_int(&x, &high);
    }
    if (stat == Accept::Success) encode(&x);
    out.resize(xdr_getpos(&x));
    xdr_destroy(&x);
}

// True when `fd` is ready for `events` within the time-out (-1: none), false
// on a time-out, an error or a byte on `wakeFd` (the server stops).
bool pollWithWake(int fd, short events, int wakeFd, int timeoutMs);

// Sends every byte of the vectors (which it advances), false when the peer
// has gone.
bool sendAllv(int fd, iovec *iov, int count);

// The records of one connection.  What has arrived is read in one go, so
// a call costs one system call, and calls sent back to back none more.
class RecordReader {
public:
    RecordReader(int fd, int wakeFd) : fd_(fd), wake_(wakeFd), buf_(64 * 1024) {}

    // One whole record (every fragment); false at the end of the connection.
    bool next(std::string &record)
    {
        record.clear();
        for (;;) {
            unsigned char mark[4];
            if (!take(reinterpret_cast<char *>(mark), 4)) return false;
            std::uint32_t h = (std::uint32_t{mark[0]} << 24) | (mark[1] << 16) | (mark[2] << 8) | mark[3];
            std::size_t n = h & ~kLastFragment;
            if (record.size() + n > kMaxRecord) return false;
            std::size_t at = record.size();
            record.resize(at + n);
            if (!take(record.data() + at, n)) return false;
            if (h & kLastFragment) return true;
        }
    }

private:
    bool take(char *p, std::size_t n)
    {
        while (n > 0) {
            if (pos_ == len_) {
                // A large piece goes straight where it belongs.
                const bool direct = n >= buf_.size();
                ssize_t r = receive(direct ? p : buf_.data(), direct ? n : buf_.size());
                if (r <= 0) return false;
                if (direct) {
                    p += r;
                    n -= static_cast<std::size_t>(r);
                    continue;
                }
                pos_ = 0;
                len_ = static_cast<std::size_t>(r);
            }
            std::size_t k = std::min(n, len_ - pos_);
            std::memcpy(p, buf_.data() + pos_, k);
            pos_ += k;
            p += k;
            n -= k;
        }
        return true;
    }

    ssize_t receive(char *p, std::size_t n)
    {
        for (;;) {
            ssize_t r = ::recv(fd_, p, n, MSG_DONTWAIT);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if (!pollWithWake(fd_, POLLIN, wake_, -1)) return -1;
        }
    }

public:
    // Bytes of a further call have arrived already.
    bool buffered() const { return pos_ < len_; }

private:
    const int fd_, wake_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
};

// A reply without data as it goes on the wire, record mark first.
std::string marked(const std::string &head);

// Record mark, reply header and data in one send, the data from where it
// lies; `cutAt` stops the data there (and the connection is to close).
bool sendRecord(int fd, const std::string &head, std::span<const std::string_view> body = {},
                std::size_t cutAt = std::string::npos, const std::string &before = {});

struct Call {
    std::uint32_t xid = 0;
    rpc_msg msg{};
    char cred[MAX_AUTH_BYTES];
    char verf[MAX_AUTH_BYTES];
};

// Decodes a call header; the arguments follow in `x`.
bool decodeCall(XDR *x, Call &call);

template <typename T>
xdrproc_t proc(bool_t (*f)(XDR *, T *))
{
    return reinterpret_cast<xdrproc_t>(f);
}

// Decodes arguments, runs `handle` and frees what decoding allocated.
template <typename T, typename F>
bool withArgs(XDR *x, bool_t (*decode)(XDR *, T *), F &&handle)
{
    T args{};
    if (!decode(x, &args)) {
        xdr_free(proc(decode), reinterpret_cast<char *>(&args));
        return false;
    }
    handle(args);
    xdr_free(proc(decode), reinterpret_cast<char *>(&args));
    return true;
}

}  // namespace zemro::sim::rpc
