// SPDX-License-Identifier: MIT
// Operations of this I/O layer beyond the published ones.
#pragma once

#include <cstdint>

#include "find.h"
#include "visa.h"

namespace zemro::visa {

// The caller gives up on the reply it was reading (a binary block cut short,
// say): whatever of it has arrived when the next command goes out is
// dropped then, so that the next read starts with the next reply.  On VXI-11
// and HiSLIP the reply's rest is dropped through its END also when it comes
// later.  A raw socket has no framing, so what of a reply still trickles in
// after that command cannot be told from its answer; the reads that check
// replies (numbers, keywords) then fail rather than take it.
ViStatus abandonReply(ViSession vi);

// The caller has read what it wants of a reply: the rest of that response
// message is read and dropped through its end, within the session's
// time-out, and shown in the I/O trace.  The end is the message's END on
// VXI-11 and HiSLIP (a line feed inside the message does not end it), and
// the termination character on a raw socket, whether or not it is enabled
// for reads.  Returns at once when the reply has ended already (what is
// buffered beyond it is dropped).  A time-out leaves the rest owed: it is
// dropped whenever it comes, before the next reply.
ViStatus finishReply(ViSession vi);

// What the session's last formatted read (viScanf, viQueryf) made of its
// reply: whether every conversion and literal of its format matched (a scan
// that stops short still succeeds, as VISA's does), and what of the reply it
// left unread, which VI_FLUSH_ON_ACCESS drops: the count and the first bytes.
struct ScanResult {
    bool matched;
    ViUInt32 restCount;
    ViUInt32 restKept;
    ViByte rest[16];
};
ViStatus lastScan(ViSession vi, ScanResult *result);

// Returns once the instrument has taken every command sent on the session
// (formatted output still waiting goes out first), within the session's
// time-out.  A device clear right after a command can otherwise overtake
// it on HiSLIP, whose clear travels on a channel of its own, and the
// instrument may then drop the command.  On a raw socket and VXI-11 the
// clear comes behind the data anyway, and this returns at once.
ViStatus settle(ViSession vi);

// The time-out and the networks of every viFindRsrc through this resource
// manager from now on (1000 ms and FindNetworks::External until then); the find
// itself is findResources (find.h).  VI_ERROR_INV_OBJECT for anything but a
// resource manager.
ViStatus setFindOptions(ViSession rm, const FindOptions &options);

}  // namespace zemro::visa
