// SPDX-License-Identifier: MIT
#include "onc_rpc.h"

namespace zemro::sim::rpc {

// True only when `fd` has an event; a timeout, an error of poll or a wake gives false. The wake
// wins when both are ready. A hang-up or error on `fd` also counts as an event, so the caller's
// next read or write meets it.
bool pollWithWake(int fd, short events, int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        int r = ::poll(fds, 2, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
}

// Uses up the caller's iov array: entries are moved and shortened as bytes go out, so it cannot be
// sent a second time.
bool sendAllv(int fd, iovec *iov, int count)
{
    while (count > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<std::size_t>(count);
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE instead of an error
        // return.
        ssize_t r = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        auto left = static_cast<std::size_t>(r);
        // After 50 bytes of pieces of 4 and 100, the first is dropped and the second goes on at
        // byte 46 with 54 left. Empty pieces are dropped here too.
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char *>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

std::string marked(const std::string &head)
{
    const auto len = static_cast<std::uint32_t>(head.size());
    std::string out(4, '\0');
    // The record mark: the top bit says last fragment, the rest is the length, high byte first. A
    // head of 40 bytes gives 80 00 00 28.
    out[0] = static_cast<char>((len >> 24) | 0x80);
    out[1] = static_cast<char>(len >> 16);
    out[2] = static_cast<char>(len >> 8);
    out[3] = static_cast<char>(len);
    return out + head;
}

bool sendRecord(int fd, const std::string &head, std::span<const std::string_view> body,
                std::size_t cutAt, const std::string &before)
{
    static const char pad[4] = {0, 0, 0, 0};
    std::size_t size = 0;
    for (std::string_view b : body) size += b.size();
    // XDR data fills whole units of 4 bytes: a body of 5 gets 3 more, one of 8 none.
    std::size_t padding = (4 - size % 4) % 4;
    // The mark announces the full body even when `cutAt` shortens it, so the client is left
    // waiting for the rest. `before` goes out ahead of the mark and is not counted.
    std::uint32_t len = static_cast<std::uint32_t>(head.size() + size + padding);
    unsigned char mark[4] = {static_cast<unsigned char>((len >> 24) | 0x80), static_cast<unsigned char>(len >> 16),
                             static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    iovec iov[9] = {{const_cast<char *>(before.data()), before.size()}, {mark, 4}, {const_cast<char *>(head.data()), head.size()}};
    int count = 3;
    std::size_t left = cutAt;
    for (std::string_view b : body) {
        if (count == 8) break;
        // With cutAt 10, bodies of 6 and 8 bytes send 6 and 4.
        std::size_t n = std::min(b.size(), left);
        iov[count++] = {const_cast<char *>(b.data()), n};
        if (left != std::string::npos) left -= n;
    }
    if (cutAt != std::string::npos) return sendAllv(fd, iov, count);
    iov[count++] = {const_cast<char *>(pad), padding};
    return sendAllv(fd, iov, count);
}

bool decodeCall(XDR *x, Call &call)
{
    // Set before decoding, so that XDR writes into the call's own buffers; given null pointers it
    // would allocate memory that somebody has to free.
    call.msg.rm_call.cb_cred.oa_base = call.cred;
    call.msg.rm_call.cb_verf.oa_base = call.verf;
    if (!xdr_callmsg(x, &call.msg) || call.msg.rm_direction != CALL) return false;
    call.xid = static_cast<std::uint32_t>(call.msg.rm_xid);
    return true;
}

}  // namespace zemro::sim::rpc
