// SPDX-License-Identifier: MIT
#include "platform/scpi/block.h"

#include <algorithm>
#include <cstdio>

namespace zemro::scpi {
namespace {

// What one read of a reply met besides its bytes.
enum class Met { Bytes,
                 LineEnd,
                 MessageEnd,
                 MarkerThenEnd };

// Reads `count` bytes; `done` says how many came, also on failure.  `ended`
// tells that the reply's message ended with the last of them (END, on VXI-11
// and HiSLIP), perhaps before `count`: nothing more of it will come.
ViStatus readExactly(ByteSource &source, const Deadline &deadline, ViByte *buffer, std::size_t count,
                     std::size_t &done, bool &ended)
{
    done = 0;
    ended = false;
    while (done < count) {
        std::size_t got = 0;
        const ViStatus s = source.read(buffer + done, count - done, deadline, got);
        done += got;
        if (s < 0) return s;
        if (s == VI_SUCCESS) {
            ended = true;
            return VI_SUCCESS;
        }
        if (got == 0) return VI_ERROR_IO;  // no progress: never spin
    }
    return VI_SUCCESS;
}

// Drops bytes up to the block's "#".  Reads end at line feeds, so that a
// line of text (a reply that is no block) ends the search at its line feed,
// and the source knows that line to have ended.  `waitOut`: a read's
// time-out is waited out while the deadline has not run out.
ViStatus findMarker(ByteSource &source, const Deadline &deadline, bool waitOut, Met &met)
{
    met = Met::Bytes;
    for (;;) {
        ViByte b = 0;
        std::size_t got = 0;
        ViStatus s = source.read(&b, 1, deadline, got);
        if (s == VI_ERROR_TMO && waitOut) {
            if (!deadline.expired()) continue;
            s = deadline.status();  // it ran out just after the read: the bound is why the wait ends
        }
        if (s < 0) return s;
        if (got == 1 && b == '#') {
            // A message that ends with its '#' has no header to wait for.
            if (s == VI_SUCCESS) met = Met::MarkerThenEnd;
            return VI_SUCCESS;
        }
        if (s == VI_SUCCESS_TERM_CHAR) {
            met = Met::LineEnd;
            return VI_SUCCESS;
        }
        if (s == VI_SUCCESS) {
            met = Met::MessageEnd;
            return VI_SUCCESS;
        }
    }
}

// Reads and drops up to `count` bytes of a block in pieces; `count` is left
// with what did not come.
ViStatus skipBytes(ByteSource &source, const Deadline &deadline, unsigned long long &count, bool &ended)
{
    ViByte sink[4096];
    while (count > 0 && !ended) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(count, sizeof sink));
        std::size_t done = 0;
        const ViStatus s = readExactly(source, deadline, sink, chunk, done, ended);
        count -= done;
        if (s < 0) return s;
    }
    return VI_SUCCESS;
}

// One read from the source's time-out on; none when it waits for ever.
void boundByTimeout(const ByteSource &source, Deadline &deadline)
{
    if (const auto timeout = source.timeout()) deadline.boundAfter(*timeout, VI_ERROR_TMO);
}

bool isDigit(ViByte c) { return c >= '0' && c <= '9'; }

}  // namespace

BlockHeader parseBlockHeader(const ViByte *bytes, std::size_t count)
{
    BlockHeader h;
    if (count == 0) return h;
    if (bytes[0] != '#') {
        h.state = BlockHeader::State::NoMarker;
        return h;
    }
    if (count == 1) return h;
    if (bytes[1] < '1' || bytes[1] > '9') {
        h.state = BlockHeader::State::BadDigitCount;
        h.at = 1;
        return h;
    }
    const std::size_t size = 2 + static_cast<std::size_t>(bytes[1] - '0');
    unsigned long long length = 0;
    for (std::size_t i = 2; i < size && i < count; ++i) {
        if (!isDigit(bytes[i])) {
            h.state = BlockHeader::State::BadLengthDigit;
            h.at = i;
            return h;
        }
        length = length * 10 + (bytes[i] - '0');
    }
    if (count < size) return h;
    h.state = BlockHeader::State::Good;
    h.size = size;
    h.length = length;
    return h;
}

Block readBlock(ByteSource &source, Deadline &deadline, BlockStart start, void *data, unsigned long long capacity,
                std::size_t unit)
{
    struct LineEndsBack {  // on again on every path
        ByteSource &source;
        ~LineEndsBack() { source.endReadsAtLineFeed(true); }
    } lineEndsBack{source};

    Block b;
    b.unit = unit;
    const bool whenReady = start == BlockStart::WhenReady;
    // While the instrument may still be busy, only the deadline bounds the
    // wait for the reply; from its first byte on (or at once) the source's
    // time-out bounds the reply as a whole.
    if (!whenReady) boundByTimeout(source, deadline);

    // A reply that goes wrong where its length is unknown is given up whole;
    // one whose length is known is read to its end first, in step at once.
    auto fault = [&](BlockFault why) {
        b.fault = why;
        return b;
    };
    auto faultAt = [&](BlockFault why, ViByte byte) {
        source.abandon();
        b.byteShown = true;
        b.byte = byte;
        return fault(why);
    };
    auto failed = [&](ViStatus s) {
        source.abandon();
        b.status = s;
        return b;
    };

    Met met = Met::Bytes;
    source.endReadsAtLineFeed(true);
    b.status = findMarker(source, deadline, whenReady, met);
    if (b.status < 0) return b;
    if (met == Met::MarkerThenEnd) return fault(BlockFault::EndedAfterMarker);
    if (met != Met::Bytes) {
        // What came is no block, whatever the wait: a line of text fails at
        // once (its rest, within its message, dropped first).
        source.finish(deadline);
        return fault(met == Met::LineEnd ? BlockFault::LineOfText : BlockFault::EndedBeforeMarker);
    }
    source.endReadsAtLineFeed(false);
    if (whenReady) boundByTimeout(source, deadline);

    // The header as a whole, "#" included, for parseBlockHeader.
    ViByte header[11] = {'#'};
    std::size_t done = 0;
    bool ended = false;
    ViStatus s = readExactly(source, deadline, header + 1, 1, done, ended);
    if (s < 0) return failed(s);
    if (ended) return fault(BlockFault::EndedAfterMarker);
    BlockHeader h = parseBlockHeader(header, 2);
    if (h.state == BlockHeader::State::BadDigitCount) return faultAt(BlockFault::BadDigitCount, header[1]);
    const std::size_t digits = header[1] - '0';
    s = readExactly(source, deadline, header + 2, digits, done, ended);
    if (s < 0) return failed(s);
    if (ended && done < digits) return fault(BlockFault::EndedInLength);
    h = parseBlockHeader(header, 2 + digits);
    if (h.state == BlockHeader::State::BadLengthDigit) {
        if (ended) return fault(BlockFault::BadLengthDigit);
        return faultAt(BlockFault::BadLengthDigit, header[h.at]);
    }
    b.length = h.length;
    if (ended && b.length > 0) return fault(BlockFault::EndedAfterLength);

    if (b.length % unit != 0) {
        // No whole number of values: read past it all the same, so that the
        // source stays in step, and fail.
        unsigned long long left = b.length;
        if (skipBytes(source, deadline, left, ended) < 0) source.abandon();
        else if (!ended && source.finish(deadline) < 0) source.abandon();
        return fault(BlockFault::NotWholeValues);
    }
    b.values = b.length / unit;
    const unsigned long long stored = std::min(b.values, capacity);
    // The values go straight into the caller's array, as sent; then the
    // values beyond the array are read and dropped, and the rest of the
    // reply through its end (a line feed, "\r\n", whatever an instrument
    // sends after a block).
    ViByte *target = static_cast<ViByte *>(data);
    unsigned long long left = stored * unit;
    s = VI_SUCCESS;
    while (s >= 0 && left > 0 && !ended) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(left, 1u << 30));
        s = readExactly(source, deadline, target, chunk, done, ended);
        target += done;
        left -= done;
    }
    left += (b.values - stored) * unit;
    if (s >= 0) s = skipBytes(source, deadline, left, ended);
    if (s < 0) return failed(s);
    if (left > 0) return fault(BlockFault::EndedInData);
    // A slow or missing end fails the read; what of it comes later is dropped then.
    if (!ended && (s = source.finish(deadline)) < 0) {
        b.status = s;
        return b;
    }
    b.stored = stored;
    return b;
}

void describeBlockFault(const Block &b, const char *name, char *out, std::size_t n)
{
    auto ended = [&](const char *where) { std::snprintf(out, n, "%s block: the reply ended %s", name, where); };
    switch (b.fault) {
    case BlockFault::None: std::snprintf(out, n, "%s block: none", name); break;
    case BlockFault::LineOfText:
        std::snprintf(out, n, "%s block expected, got a line of text (a line feed before any '#')", name);
        break;
    case BlockFault::EndedBeforeMarker:
        std::snprintf(out, n, "%s block expected, the reply ended before any '#'", name);
        break;
    case BlockFault::EndedAfterMarker: ended("after its '#'"); break;
    case BlockFault::BadDigitCount:
        std::snprintf(out, n, "%s block: digit count expected after '#', got byte 0x%02X", name, b.byte);
        break;
    case BlockFault::EndedInLength: ended("within the block's length"); break;
    case BlockFault::BadLengthDigit:
        if (b.byteShown) std::snprintf(out, n, "%s block: length digit expected, got byte 0x%02X", name, b.byte);
        else std::snprintf(out, n, "%s block: length digit expected", name);
        break;
    case BlockFault::EndedAfterLength: ended("after the block's length"); break;
    case BlockFault::NotWholeValues:
        std::snprintf(out, n, "%s block: %llu bytes are no whole number of %zu-byte values", name, b.length, b.unit);
        break;
    case BlockFault::EndedInData: ended("within the block's data"); break;
    }
}

}  // namespace zemro::scpi
