// SPDX-License-Identifier: MIT
// An in-process instrument for the I/O targets: it swallows whatever is
// written and answers reads with the bytes of the current input, cut into
// chunks whose sizes come from the input too, so that every boundary a
// network could produce gets tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "input.h"

namespace zemro::fuzz {

struct Feed {
    std::string bytes;  // what the instrument sends, in order
    std::size_t pos = 0;
    // Chunk sizes, used in turn and repeated; 0 is a read that times out
    // with nothing (a pause longer than the deadline).  Empty: one chunk.
    std::string chunks;
    std::size_t nextChunk = 0;
    bool closeWhenDrained = false;  // VI_ERROR_CONN_LOST instead of silence at the end
    std::size_t reads = 0;          // calls to read, for bounding loops
    std::size_t silentReads = 0;    // reads that found the feed drained
};

// The feed every fake transport reads from (the targets run one input at a
// time on one thread).
Feed &feed();

// Routes socket resources opened from now on to the fake.
void installFakeInstrument();

// Starts a new input: reads the chunk pattern (a length byte, its low four
// bits; bit 7 asks for a closed connection at the end instead of silence;
// then that many chunk sizes) and rewinds the counters.  The caller sets
// `bytes` from the rest.
void loadChunks(Input &in, Feed &f);

}  // namespace zemro::fuzz
