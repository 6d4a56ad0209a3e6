// SPDX-License-Identifier: MIT
// IEEE 488.2 definite-length blocks: "#", a digit n (1-9), n decimal digits
// of a length L, L bytes of data, then whatever ends the reply (a line feed,
// "\r\n", the message's END).  A block is read straight into the caller's
// array: nothing is allocated from what the instrument claims, and what
// does not fit is read and dropped, so that the reply is always consumed
// whole and the next query gets its own answer.
#pragma once

#include <cstddef>

#include "platform/scpi/byte_source.h"
#include "platform/scpi/deadline.h"
#include "platform/visa/visa.h"

namespace zemro::scpi {

// What the first bytes of a reply say of the block they begin.
struct BlockHeader {
    enum class State : unsigned char {
        Incomplete,      // good so far; more bytes are needed
        Good,            // `size` bytes of header, `length` bytes of data follow
        NoMarker,        // the reply does not begin with '#'
        BadDigitCount,   // no digit 1-9 after '#' ("#0" begins an indefinite block, which this is not)
        BadLengthDigit,  // a length digit is no decimal digit
    };
    State state = State::Incomplete;
    std::size_t size = 0;           // Good: bytes of the header
    unsigned long long length = 0;  // Good: bytes of data
    std::size_t at = 0;             // a fault: the offset of the byte at fault
};
BlockHeader parseBlockHeader(const ViByte *bytes, std::size_t count);

// Why a reply is no good block (the read itself went well).
enum class BlockFault : unsigned char {
    None,
    LineOfText,         // a line feed came before any '#'
    EndedBeforeMarker,  // the reply ended before any '#'
    EndedAfterMarker,   // the reply ended right after its '#'
    BadDigitCount,      // no digit 1-9 after '#'
    EndedInLength,      // the reply ended within the length digits
    BadLengthDigit,     // a length digit is no decimal digit
    EndedAfterLength,   // the reply ended after a length other than 0
    NotWholeValues,     // the length is no whole number of values
    EndedInData,        // the reply ended within the data
};

// What readBlock made of a reply.
struct Block {
    ViStatus status = VI_SUCCESS;  // < 0: a read failed (the source's status, or the deadline's)
    BlockFault fault = BlockFault::None;
    bool byteShown = false;  // `byte` is the byte at fault
    ViByte byte = 0;
    std::size_t unit = 1;           // bytes of one value
    unsigned long long length = 0;  // bytes of data the header claims
    unsigned long long values = 0;  // whole values in the block
    unsigned long long stored = 0;  // values stored in the caller's array
    bool good() const { return status >= 0 && fault == BlockFault::None; }
};

// How long the reply may take to begin.
enum class BlockStart : unsigned char {
    // The source's time-out, from now, bounds the reply as a whole (a fetch
    // of what the instrument has).
    WithinTimeout,
    // Only the deadline bounds the wait for the block's '#' (the instrument
    // may first finish a long operation, such as a sweep); from its '#' on,
    // the source's time-out bounds the rest as well.
    WhenReady,
};

// Reads one reply that should be a block of values of `unit` bytes each into
// `data` (room for `capacity` values, stored as they come).  Bytes before the
// '#' are skipped; a line of text, or a message that ends, before it is no
// block.  The bounds of the read are added to `deadline` as `start` says.
// On every path the reply is consumed whole or given up (the source drops
// its rest before the next reply), and reads end at line feeds again after.
Block readBlock(ByteSource &source, Deadline &deadline, BlockStart start, void *data, unsigned long long capacity,
                std::size_t unit);

// The text of a block's fault into out (capacity n), the block named by
// `name`: "Trace block: length digit expected, got byte 0x78".
void describeBlockFault(const Block &block, const char *name, char *out, std::size_t n);

}  // namespace zemro::scpi
