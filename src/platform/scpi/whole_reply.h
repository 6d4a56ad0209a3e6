// SPDX-License-Identifier: MIT
// A reply read to its end.  Whatever a reader keeps of a reply, the rest of
// it never stays behind for the next query to take as its answer.
#pragma once

#include <cstddef>
#include <string>

#include "platform/scpi/byte_source.h"
#include "platform/scpi/deadline.h"
#include "platform/visa/visa.h"

namespace zemro::scpi {

// A reply in text kept in a caller's buffer.
struct TextReply {
    std::size_t length = 0;  // bytes kept (a terminating zero follows them)
    // The text holds less than the reply: more came than the buffer keeps,
    // or a NUL byte cuts it short, which no text reply holds.
    bool truncated = false;
};

// Reads one reply in one read of at most `capacity - 1` bytes (up to its line
// feed, while reads end at one), kept zero-terminated; whatever follows up to
// the end of its response message is dropped.  On VXI-11 and HiSLIP a
// message ends with END, and bytes after a line feed inside it are its tail.
// A slow end does not fail a reply that is in.
ViStatus readTextReply(ByteSource &source, const Deadline &deadline, char *buffer, std::size_t capacity,
                       TextReply &reply);

// The bytes that came of a reply so far make it whole: a definite-length
// block once its data and the one byte after them (its line feed) are in;
// anything else once it ends with a line feed.
bool replyIsWhole(const char *bytes, std::size_t count);

// What readReply made of a reply.
struct ReplyRead {
    ViStatus status = VI_SUCCESS;  // < 0: a read failed (the source's status)
    bool whole = false;            // else: false when a read brought nothing, or the reply outgrew its bound
};

// Reads one reply until replyIsWhole, appending it to `reply`, in reads of
// up to 4096 bytes: a definite-length block is read whole whatever line
// feeds its data hold.  A reply that grows past `maxBytes` is not whole.
ReplyRead readReply(ByteSource &source, const Deadline &deadline, std::string &reply, std::size_t maxBytes);

}  // namespace zemro::scpi
