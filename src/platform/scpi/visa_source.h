// SPDX-License-Identifier: MIT
// The byte source of a session of the I/O layer: the driver's.  The layer
// bounds one read by the session's time-out; an operation of many reads is
// bounded as a whole by lending each read what is left of the deadline as
// its time-out.  The session's own time-out is given back at the end.
#pragma once

#include "platform/scpi/byte_source.h"
#include "platform/visa/visa.h"

namespace zemro::scpi {

class VisaSource final : public ByteSource {
public:
    explicit VisaSource(ViSession io) : io_(io) {}
    ~VisaSource() override;
    VisaSource(const VisaSource &) = delete;
    VisaSource &operator=(const VisaSource &) = delete;

    ViStatus read(ViByte *buffer, std::size_t count, const Deadline &deadline, std::size_t &got) override;
    void endReadsAtLineFeed(bool on) override;
    std::optional<std::chrono::milliseconds> timeout() const override;
    // zemro::visa::finishReply, within the deadline.
    ViStatus finish(const Deadline &deadline) override;
    // zemro::visa::abandonReply.
    void abandon() override;

private:
    // Before a read: the session's time-out becomes what is left of the
    // deadline, never more than its own; the deadline's status once none is.
    ViStatus lend(const Deadline &deadline);
    ViUInt32 sessionTimeout() const;

    ViSession io_;
    mutable bool timeoutKnown_ = false;
    mutable ViUInt32 timeout_ = VI_TMO_INFINITE;
    bool lent_ = false;
    ViUInt32 lentMs_ = 0;
};

}  // namespace zemro::scpi
