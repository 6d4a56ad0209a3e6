// SPDX-License-Identifier: MIT
#include "platform/scpi/whole_reply.h"

#include "platform/scpi/block.h"
#include "platform/scpi/reply_text.h"

namespace zemro::scpi {

ViStatus readTextReply(ByteSource &source, const Deadline &deadline, char *buffer, std::size_t capacity,
                       TextReply &reply)
{
    reply = TextReply{};
    const std::size_t keep = capacity - 1;
    std::size_t count = 0;
    const ViStatus s = source.read(reinterpret_cast<ViByte *>(buffer), keep, deadline, count);
    reply.length = count < keep ? count : keep;
    buffer[reply.length] = '\0';
    if (s < 0) return s;
    reply.truncated = s == VI_SUCCESS_MAX_CNT || holdsNul(buffer, reply.length);
    // The reply may go on past what we keep, or past its line feed within
    // its message: its rest is dropped now (or, when it trickles, as it
    // arrives), never left for the next query.
    source.finish(deadline);
    return VI_SUCCESS;
}

bool replyIsWhole(const char *bytes, std::size_t count)
{
    const BlockHeader h = parseBlockHeader(reinterpret_cast<const ViByte *>(bytes), count);
    if (h.state == BlockHeader::State::Good) return count >= h.size + h.length + 1;
    return count > 0 && bytes[count - 1] == '\n';
}

ReplyRead readReply(ByteSource &source, const Deadline &deadline, std::string &reply, std::size_t maxBytes)
{
    ReplyRead r;
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        const ViStatus s = source.read(reinterpret_cast<ViByte *>(buffer), sizeof buffer, deadline, got);
        if (s < 0) {
            r.status = s;
            return r;
        }
        reply.append(buffer, got);
        if (replyIsWhole(reply.data(), reply.size())) {
            r.whole = true;
            return r;
        }
        if (got == 0 || reply.size() > maxBytes) return r;
    }
}

}  // namespace zemro::scpi
