// SPDX-License-Identifier: MIT
#include "framed.h"

#include <utility>

namespace zemro::sim {

// ---- the places of clients ------------------------------------------------------------

bool ClientSlot::Count::take()
{
    std::size_t now = held.load();
    // A failed exchange reloads `now`, so the limit is checked afresh: with max 2 and held 1, of
    // two racing threads one makes it 2 and the other is refused.
    do {
        if (max != 0 && now >= max) return false;
    } while (!held.compare_exchange_weak(now, now + 1));
    return true;
}

ClientSlot::ClientSlot(const std::shared_ptr<Count> &count)
{
    if (count && count->take()) count_ = count;
}

ClientSlot::ClientSlot(ClientSlot &&other) noexcept : count_(std::move(other.count_)) {}

ClientSlot &ClientSlot::operator=(ClientSlot &&other) noexcept
{
    if (this != &other) {
        release();
        count_ = std::move(other.count_);
    }
    return *this;
}

ClientSlot::~ClientSlot() { release(); }

void ClientSlot::release()
{
    if (count_) count_->held.fetch_sub(1);
    // Emptied so that a second release, or the destructor after it, does not give the same place
    // back twice.
    count_.reset();
}

// ---- the host ---------------------------------------------------------------------------

std::unique_ptr<FramedConnection> FramedHost::attachFramed(int fd, ReplySink sink)
{
    // The owner is dropped here, so a plain sink must use or copy the parts before it returns.
    return attachFramed(fd, OwnedReplySink([s = std::move(sink)](std::span<const std::string_view> parts,
                                                                 const ReplyOwner &) { s(parts); }));
}

}  // namespace zemro::sim
