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

// Returns once the instrument has taken every command sent on the session
// (formatted output still waiting goes out first), within the session's
// time-out.  A device clear right after a command can otherwise overtake
// it on HiSLIP, whose clear travels on a channel of its own, and the
// instrument may then drop the command.  On a raw socket and VXI-11 the
// clear comes behind the data anyway, and this returns at once.
ViStatus settle(ViSession vi);

}  // namespace zemro::visa
