// SPDX-License-Identifier: MIT
// HiSLIP transport (TCPIP::host::hislipN[,port]::INSTR): the synchronous
// channel carries the messages, the asynchronous one device clear, the
// status byte and the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hislip_protocol.h"
#include "resource_name.h"
#include "tls_stream.h"
#include "transport.h"

namespace zemro::visa {

// The HiSLIP side of a transport, for the callers that need more than bytes.
class HislipControl {
public:
    virtual ~HislipControl() = default;
    // The status byte over the asynchronous channel (AsyncStatusQuery).
    virtual ViStatus statusByte(const Deadline &deadline, ViUInt16 &stb) = 0;
    // Why the last call failed: the text the instrument sent with an Error
    // or FatalError, or the reason this side gave up on the protocol; ""
    // when it gave none.  Once the session is broken the reason stays.
    virtual std::string lastError() const = 0;
    // The session id and the maximum payload the server takes.
    virtual std::uint16_t sessionId() const = 0;
    virtual std::uint64_t serverMaximumMessageSize() const = 0;
};

// Opens both channels before the deadline: Initialize, AsyncInitialize, TLS
// when it is offered, and the maximum message size.  With `exclusive` the instrument's exclusive
// lock is taken as well (VI_ERROR_RSRC_LOCKED when another client holds it).
// Fails with VI_ERROR_RSRC_NFOUND when the instrument cannot be reached or
// refuses the session (its text in the trace), VI_ERROR_TMO when it does not
// answer in time.  `session` names the trace lines.  `control`, when given,
// points into the transport made; `why`, when given, gets the reason of a
// failure.  `tls` says how to secure the session when the instrument offers
// HiSLIP 2.0's secure connection (null: the environment's settings, see
// TlsSettings): encrypted by default, both channels, before any other
// traffic.
ViStatus openHislipTransport(const ResourceName &name, ViSession session, bool exclusive, const Deadline &deadline,
                             std::unique_ptr<Transport> &out, HislipControl **control = nullptr,
                             std::string *why = nullptr, const TlsSettings *tls = nullptr);

}  // namespace zemro::visa
