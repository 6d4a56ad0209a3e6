// SPDX-License-Identifier: MIT
// Operations of this I/O layer beyond the published ones.
#pragma once

#include <cstdint>

#include "find.h"
#include "visa.h"

// ---- service requests on a raw socket -------------------------------------
// A raw socket has no channel the instrument could tell a service request
// on, so a session of a SOCKET resource asks "*STB?" itself, between message
// exchanges, and produces VI_EVENT_SERVICE_REQ when RQS (0x40) rises.  A poll
// runs only while the session is idle: its mutex free, no formatted output
// waiting, the last byte sent a line feed (no command half sent), and no
// reply owed: since the last command with a '?' in it, a read has reached a
// termination character (the reply's end), and nothing of a reply is
// buffered or half read.  A reply owed stops the polls until it has been
// read, dropped (viFlush, finishReply), given up (a new command after a
// failed read) or cleared (viClear).  With VI_QUEUE the polls run inside
// viWaitOnEvent on the waiting thread; with a handler a thread of this
// library's own polls for as long as the session is open.  A request that
// rises and falls between two polls is not seen; one that falls and rises
// again is seen as new only when the caller's *CLS let it fall (the session
// sees that command go out).  The polls' own traffic is
// not in the I/O trace; the enable's line says that the events are polled,
// and every request seen gets a line "srq" with the status byte.
//
// ViUInt32, milliseconds between two polls, 1 to 60000 (default 10).
// Settable at any time on every session; used by SOCKET resources only.
#define ZEMRO_ATTR_SRQ_POLL_INTERVAL ((ViAttr)0x3FFF8001)
// ViBoolean, read-only: VI_TRUE when the session's service requests come from
// polling "*STB?" (a SOCKET resource), VI_FALSE when the instrument tells
// them on a channel of its protocol (VXI-11's interrupt channel, HiSLIP's
// AsyncServiceRequest).
#define ZEMRO_ATTR_SRQ_POLLED ((ViAttr)0x3FFF8002)

// ---- HiSLIP 2.0's secure connection ----------------------------------------
// Read-only, on every session: whether its traffic is encrypted (ViBoolean;
// VI_FALSE on a raw socket, VXI-11 and plain HiSLIP), and then the TLS
// version ("TLSv1.3"), the cipher ("TLS_AES_128_GCM_SHA256") and the
// subject of the instrument's certificate (RFC 2253, "CN=...,O=..."), each
// a ViChar[256] ("" when not encrypted).
#define ZEMRO_ATTR_TLS_ENCRYPTED ((ViAttr)0x3FFF8003)
#define ZEMRO_ATTR_TLS_VERSION ((ViAttr)0x3FFF8004)
#define ZEMRO_ATTR_TLS_CIPHER ((ViAttr)0x3FFF8005)
#define ZEMRO_ATTR_TLS_PEER_SUBJECT ((ViAttr)0x3FFF8006)
// ---- which implementation serves a session ---------------------------------
// ViUInt16, read-only: 1 when this library's own transports serve the session
// (socket, VXI-11, HiSLIP, USB-TMC), 2 when the system's VISA library does
// (see system_backend.h).
#define ZEMRO_ATTR_IO_BACKEND ((ViAttr)0x3FFF8007)
#define ZEMRO_VAL_IO_BACKEND_OWN 1
#define ZEMRO_VAL_IO_BACKEND_SYSTEM 2
// ViString (256 bytes), read-only: the file name the system's VISA library
// was loaded by, "" for a session of our own.
#define ZEMRO_ATTR_IO_BACKEND_LIBRARY ((ViAttr)0xBFFF8008)

namespace zemro::visa {

// viOpen with the caller's choice of implementation: 0 lets the resource
// decide (ours where one of our transports serves it, else the system's
// VISA library; ZEMRO_VISA_BACKEND=own|system changes this default), 1
// forces ours, 2 the system library's (VI_ERROR_LIBRARY_NFOUND without one).
ViStatus openWithBackend(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViUInt16 backend,
                         ViPSession vi);

// The default of ZEMRO_ATTR_SRQ_POLL_INTERVAL: a tenth of the 5 to 50 ms a
// caller's own polling loop typically adds, at one short query per poll.
constexpr ViUInt32 kDefaultSrqPollMs = 10;
constexpr ViUInt32 kMaxSrqPollMs = 60000;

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
// Options of the secure connection, as "Name=Value" items separated by ','
// or ';' (names in any case; others are passed over):
//   Encrypt=1|0|auto   encrypt always (a server without TLS is refused),
//                      never (a server that requires it refuses us), or when
//                      the server offers it (auto, the default)
//   TlsCaFile=FILE     trust these CAs (PEM) instead of the system's store
//   TlsPin=SHA256      trust exactly the certificate of this SHA-256
//                      fingerprint (hex, colons allowed); CA and name are then
//                      not checked
//   TlsCertFile=FILE, TlsKeyFile=FILE   our certificate and its PEM key (not
//                      encrypted), for an instrument that asks for one
//   TlsAfterMaxSize=1  AsyncMaximumMessageSize before AsyncStartTLS (for a
//                      server that reads the opening that way)
// The environment gives the first layer (ZEMRO_TLS_CA_FILE,
// ZEMRO_TLS_CERT_FILE, ZEMRO_TLS_KEY_FILE), the resource manager's options the
// next, a session's own options the last.  A value that cannot be taken:
// VI_ERROR_INV_PARAMETER (the reason in viStatusDesc without a session).
ViStatus setManagerOptions(ViSession rm, const char *options);
// `backend` as openWithBackend's.
ViStatus openWithOptions(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, const char *options,
                         ViPSession vi, ViUInt16 backend = 0);

}  // namespace zemro::visa
