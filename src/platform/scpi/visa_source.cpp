// SPDX-License-Identifier: MIT
#include "platform/scpi/visa_source.h"

#include <algorithm>

#include "platform/visa/visa_extensions.h"

namespace zemro::scpi {

// Reads a reply from a VISA session, spreading one deadline over many calls. read and finish go
// through lend first, which sets the session's time-out to the time left. sessionTimeout caches
// the original value before the first loan changes it, and the destructor writes that value back.
VisaSource::~VisaSource()
{
    if (lent_) viSetAttribute(io_, VI_ATTR_TMO_VALUE, timeout_);
}

ViUInt32 VisaSource::sessionTimeout() const
{
    // Read before the first loan, so it is the session's own.
    if (!timeoutKnown_) {
        viGetAttribute(io_, VI_ATTR_TMO_VALUE, &timeout_);
        timeoutKnown_ = true;
    }
    return timeout_;
}

ViStatus VisaSource::lend(const Deadline &deadline)
{
    if (!deadline.bounded()) return VI_SUCCESS;
    const long long left = deadline.leftMs();
    if (left <= 0) return deadline.status();
    // With 1500 ms left and a session time-out of 2000 this lends 1500. An infinite time-out is
    // the largest ViUInt32, so the time left wins.
    const ViUInt32 ms = static_cast<ViUInt32>(std::min<long long>(left, sessionTimeout()));
    if (!lent_ || ms != lentMs_) viSetAttribute(io_, VI_ATTR_TMO_VALUE, ms);
    lent_ = true;
    lentMs_ = ms;
    return VI_SUCCESS;
}

ViStatus VisaSource::read(ViByte *buffer, std::size_t count, const Deadline &deadline, std::size_t &got)
{
    got = 0;
    ViStatus s = lend(deadline);
    if (s < 0) return s;
    ViUInt32 n = 0;
    // Clamped before the cast, or a huge count would wrap to a small one.
    s = viRead(io_, buffer, static_cast<ViUInt32>(std::min<std::size_t>(count, 0xFFFFFFFFu)), &n);
    got = n;
    return deadline.readStatus(s);
}

void VisaSource::endReadsAtLineFeed(bool on) { viSetAttribute(io_, VI_ATTR_TERMCHAR_EN, on ? VI_TRUE : VI_FALSE); }

std::optional<std::chrono::milliseconds> VisaSource::timeout() const
{
    const ViUInt32 t = sessionTimeout();
    if (t == VI_TMO_INFINITE) return std::nullopt;
    return std::chrono::milliseconds(t);
}

ViStatus VisaSource::finish(const Deadline &deadline)
{
    const ViStatus s = lend(deadline);
    return s < 0 ? s : deadline.readStatus(zemro::visa::finishReply(io_));
}

void VisaSource::abandon() { zemro::visa::abandonReply(io_); }

}  // namespace zemro::scpi
