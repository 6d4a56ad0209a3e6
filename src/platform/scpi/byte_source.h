// SPDX-License-Identifier: MIT
// Where the SCPI layer's bytes come from.  The framing and parsing of
// replies is written over this, not over a session of the I/O layer, so
// that a program that only has the driver's public functions (the zemro
// command reads with ZEMRO_ReadInstrData) frames replies with the same code
// as the driver, which reads with viRead.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/scpi/deadline.h"
#include "platform/visa/visa.h"

namespace zemro::scpi {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to `count` (> 0) bytes of the reply being read, by
    // `deadline`; `got` says how many came, also on failure.  The status is
    // viRead's: VI_SUCCESS when the response message ended (END) with the
    // last of them, VI_SUCCESS_TERM_CHAR when a line feed ended the read
    // (reads end at one while endReadsAtLineFeed is on),
    // VI_SUCCESS_MAX_CNT when `count` came; negative on failure, the
    // deadline's status once it has run out.
    virtual ViStatus read(ViByte *buffer, std::size_t count, const Deadline &deadline, std::size_t &got) = 0;

    // Whether a read ends at a line feed.  A source that cannot change it
    // ignores the call; only readers of binary blocks need it off.
    virtual void endReadsAtLineFeed(bool) {}

    // The longest a single read may wait; none when reads wait for ever.
    virtual std::optional<std::chrono::milliseconds> timeout() const { return std::nullopt; }

    // The caller has read what it wants of the reply: the rest of its
    // response message is read and dropped through its end, by `deadline`.
    // Returns at once when the reply has ended already.
    virtual ViStatus finish(const Deadline &) { return VI_SUCCESS; }

    // The caller gives up on the reply where its length is unknown: what of
    // it has come, or comes later, is dropped before the next reply is read.
    virtual void abandon() {}
};

}  // namespace zemro::scpi
