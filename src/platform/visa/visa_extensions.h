// Operations of this I/O layer beyond the published ones.
#pragma once

#include <cstdint>

#include "visa.h"

namespace zemro::visa {

// The caller gives up on the reply it was reading (a binary block cut short,
// say): whatever of it has arrived when the next command goes out is
// dropped then, so that the next read starts with the next reply.  A raw
// socket has no framing, so what of a reply still trickles in after that
// command cannot be told from its answer; the reads that check replies
// (numbers, keywords) then fail rather than take it.
ViStatus abandonReply(ViSession vi);

}  // namespace zemro::visa
