// SPDX-License-Identifier: MIT
// The HiSLIP message header and the protocol's numbers.  Free of any other
// header of the library, so that the emulator's server frames exactly as the
// client does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemro::visa {

namespace hislip {

enum MessageType : std::uint8_t {
    kInitialize = 0,
    kInitializeResponse = 1,
    kFatalError = 2,
    kError = 3,
    kAsyncLock = 4,
    kAsyncLockResponse = 5,
    kData = 6,
    kDataEnd = 7,
    kDeviceClearComplete = 8,
    kDeviceClearAcknowledge = 9,
    kAsyncRemoteLocalControl = 10,
    kAsyncRemoteLocalResponse = 11,
    kTrigger = 12,
    kInterrupted = 13,
    kAsyncInterrupted = 14,
    kAsyncMaximumMessageSize = 15,
    kAsyncMaximumMessageSizeResponse = 16,
    kAsyncInitialize = 17,
    kAsyncInitializeResponse = 18,
    kAsyncDeviceClear = 19,
    kAsyncServiceRequest = 20,
    kAsyncStatusQuery = 21,
    kAsyncStatusResponse = 22,
    kAsyncDeviceClearAcknowledge = 23,
    kAsyncLockInfo = 24,
    kAsyncLockInfoResponse = 25,
    // HiSLIP 2.0's secure connection.
    kGetDescriptors = 26,
    kGetDescriptorsResponse = 27,
    kStartTLS = 28,
    kAsyncStartTLS = 29,
    kAsyncStartTLSResponse = 30,
    kEndTLS = 31,
    kAsyncEndTLS = 32,
    kAsyncEndTLSResponse = 33,
};

// Control bits of InitializeResponse (2.0): bit 0 overlapped mode, bit 1
// encryption mandatory, bit 2 initial encryption; of
// AsyncInitializeResponse: bit 0 the server offers secure connections.
constexpr std::uint8_t kInitOverlap = 1;
constexpr std::uint8_t kInitEncryptionMandatory = 2;
constexpr std::uint8_t kInitInitialEncryption = 4;
constexpr std::uint8_t kAsyncInitSecure = 1;
// AsyncStartTLSResponse / AsyncEndTLSResponse control codes.
constexpr std::uint8_t kTlsBusy = 0;
constexpr std::uint8_t kTlsSuccess = 1;
constexpr std::uint8_t kTlsError = 3;
// The message id an AsyncStartTLS names when no message was sent yet.
constexpr std::uint32_t kNoMessageId = 0xFFFFFEFEu;

// Fatal error codes (the connection ends) and error codes (it goes on).
enum FatalCode : std::uint8_t {
    kFatalUnidentified = 0,
    kFatalBadHeader = 1,
    kFatalChannelsNotOpen = 2,
    kFatalInvalidInit = 3,
    kFatalTooManyClients = 4,
    kFatalSecureConnection = 5,
};
enum ErrorCode : std::uint8_t {
    kErrorUnidentified = 0,
    kErrorUnknownType = 1,
    kErrorUnknownControl = 2,
    kErrorMessageTooLarge = 4,
};

constexpr std::size_t kHeaderSize = 16;
constexpr std::uint16_t kProtocolVersion = 0x0200;  // 2.0
constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;
constexpr std::uint16_t kDefaultPort = 4880;

struct Header {
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t param = 0;
    std::uint64_t length = 0;
};

inline void encodeHeader(const Header &h, std::uint8_t *out)
{
    out[0] = 'H';
    out[1] = 'S';
    out[2] = h.type;
    out[3] = h.control;
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(h.param >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(h.length >> (56 - 8 * i));
}

// False when the prologue is not "HS".
inline bool decodeHeader(const std::uint8_t *in, Header &h)
{
    if (in[0] != 'H' || in[1] != 'S') return false;
    h.type = in[2];
    h.control = in[3];
    h.param = 0;
    for (int i = 0; i < 4; ++i) h.param = (h.param << 8) | in[4 + i];
    h.length = 0;
    for (int i = 0; i < 8; ++i) h.length = (h.length << 8) | in[8 + i];
    return true;
}

inline bool knownType(std::uint8_t type) { return type <= kAsyncEndTLSResponse; }

// The 8-byte big-endian payload of the maximum message size messages.
inline std::uint64_t decodeU64(const std::uint8_t *in)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
    return v;
}
inline void encodeU64(std::uint64_t v, std::uint8_t *out)
{
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

}  // namespace hislip

}  // namespace zemro::visa
