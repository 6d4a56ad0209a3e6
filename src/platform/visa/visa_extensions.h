// Operations of this I/O layer beyond the published ones.
#pragma once

#include <cstdint>

#include "visa.h"

namespace zemro::visa {

// The caller gives up on the rest of a reply it was reading: `count` more
// bytes of it, then (with `toTermChar`) everything up to the next
// termination character, are dropped as they arrive, so that the next read
// gets the next reply however late the abandoned one trickles in.  A device
// clear forgets what is owed.
ViStatus abandonReply(ViSession vi, std::uint64_t count, bool toTermChar);

}  // namespace zemro::visa
