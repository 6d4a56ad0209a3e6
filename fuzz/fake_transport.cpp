// SPDX-License-Identifier: MIT
#include "fake_transport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"

namespace zemro::fuzz {
namespace {

using visa::Deadline;

// Reads after the feed ran dry before a caller is taken to spin: far more
// than any input of the corpus can need, but reached in well under a second.
constexpr std::size_t kReadBound = 1u << 20;

class FakeTransport final : public visa::Transport {
public:
    ViStatus write(const ViByte *, std::size_t count, const Deadline &, std::size_t &sent) override
    {
        sent = count;
        return VI_SUCCESS;
    }

    // Bytes of the feed count as already arrived, so they are served even
    // when the deadline has passed.  A drained feed is silence (or a closed
    // connection).  The first silent read reports at once, which keeps the
    // common case fast; later ones keep the contract and wait out their
    // deadline, so that a caller that retries until its own deadline still
    // ends as it would on a real socket.
    ViStatus read(ViByte *buf, std::size_t count, const Deadline &deadline, std::size_t &got, bool &end) override
    {
        got = 0;
        end = false;
        Feed &f = feed();
        ZEMRO_FUZZ_CHECK(++f.reads < kReadBound);
        if (count == 0) return VI_SUCCESS;
        if (f.pos >= f.bytes.size()) {
            if (f.closeWhenDrained) return VI_ERROR_CONN_LOST;
            if (f.silentReads++ > 0 && !deadline.isInfinite())
                std::this_thread::sleep_for(std::chrono::milliseconds(deadline.pollTimeout()));
            return VI_ERROR_TMO;
        }
        std::size_t chunk = f.bytes.size() - f.pos;
        if (!f.chunks.empty()) {
            const auto size = static_cast<unsigned char>(f.chunks[f.nextChunk++ % f.chunks.size()]);
            if (size == 0) return VI_ERROR_TMO;
            chunk = std::min<std::size_t>(chunk, size);
        }
        got = std::min(chunk, count);
        std::memcpy(buf, f.bytes.data() + f.pos, got);
        f.pos += got;
        return VI_SUCCESS;
    }

    ViStatus clear(std::size_t &discarded) override
    {
        Feed &f = feed();
        discarded = f.bytes.size() - std::min(f.pos, f.bytes.size());
        f.pos = f.bytes.size();
        return VI_SUCCESS;
    }
    void abort() override {}
    void close() override {}
    ViStatus setOption(ViAttr, bool) override { return VI_SUCCESS; }
    ViStatus getOption(ViAttr, bool &on) const override
    {
        on = true;
        return VI_SUCCESS;
    }
    const char *peerAddress() const override { return "127.0.0.1"; }
};

}  // namespace

Feed &feed()
{
    static Feed f;
    return f;
}

void installFakeInstrument()
{
    visa::setTransportFactory([](const visa::ResourceName &, std::unique_ptr<visa::Transport> &out) {
        out = std::make_unique<FakeTransport>();
        return static_cast<ViStatus>(VI_SUCCESS);
    });
}

void loadChunks(Input &in, Feed &f)
{
    f.pos = 0;
    f.reads = 0;
    f.silentReads = 0;
    const std::uint8_t head = in.byte();
    f.closeWhenDrained = (head & 0x80) != 0;
    f.chunks = in.take(head & 0x0f);
    f.nextChunk = 0;
}

}  // namespace zemro::fuzz
