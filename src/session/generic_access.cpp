// SPDX-License-Identifier: MIT
// Error information, coercion and interchange records, session locks,
// attribute access by identifier and raw I/O.  Apart from ZEMRO_GetError each
// function is one engine call whose status comes back unchanged; attribute
// accesses are made as the caller's own (IVI_VAL_DIRECT_USER_CALL), so hidden
// attributes stay unreachable and read-only ones cannot be set.
#include <cstdio>
#include <cstring>

#include "ZEMRO.h"
#include "platform/ivi/ivi_internal.h"
#include "platform/visa/visa_extensions.h"
#include "session/frame.h"

namespace {

// Carries a C caller's requests to the engine and the I/O layer. The plain wrappers hand their
// arguments straight on, with kUser in the option slot of the get, set and check calls.
// ZEMRO_GetError does more: under the session lock it fetches two codes and an elaboration, has
// appendCodeLine turn the codes into text, and leaves through one unlock at the end. The functions
// for time-out, TLS and backend run on a zemro::Frame: arguments are checked first, then the I/O
// handle is used inside instrument steps, and outputs are written only while the frame is still
// ok.
constexpr ViInt32 kUser = IVI_VAL_DIRECT_USER_CALL;

// Appends one line of the composed error text for a code.
void appendCodeLine(ViSession vi, char *text, size_t size, const char *label, ViStatus code, ViStatus *status)
{
    // 256 bytes, like the elaboration in ZEMRO_GetError. With both code lines and the elaboration
    // at full length the composed text comes to 846 characters, so the caller's 1024-byte buffer
    // holds it.
    ViChar message[256] = "";
    // An earlier failure makes this a no-op. The status travels by pointer, so one failed look-up
    // also stops the lines after it.
    if (*status < 0) return;
    ViStatus s = ZEMRO_error_message(vi, code, message);
    // Only failures are passed on; a positive status from the look-up is dropped and the line is
    // still written.
    if (s < 0) {
        *status = s;
        return;
    }
    // Appending starts at the current terminator. As text is terminated within size, size - used
    // is at least 1 and snprintf has room for its own terminator.
    const size_t used = std::strlen(text);
    // The cast shows a negative status as its 32-bit pattern, e.g. -1 as 0xFFFFFFFF.
    std::snprintf(text + used, size - used, "%s: (Hex 0x%08X) %s\n", label, static_cast<unsigned>(code), message);
}

}  // namespace

extern "C" {

// A bufferSize of 0 asks about the text without using up the error record; any other size fetches
// the record through Ivi_GetErrorInfo. Both ways build the same text from primary code, secondary
// code and elaboration, and what copyReturnedText gives back becomes the function's result.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetError(ViSession vi, ViStatus *errorCode, ViInt32 bufferSize, ViChar description[])
{
    // Must start as VI_FALSE: the engine reads the flag to tell whether this caller already holds
    // the lock, and the unlock at the end uses the same variable. The lock keeps other threads
    // from changing the record between the separate reads below.
    ViBoolean hasLock = VI_FALSE;
    ViStatus status = 0;
    if (vi != VI_NULL) status = Ivi_LockSession(vi, &hasLock);

    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[256] = "";
    if (status >= 0 && bufferSize != 0) {
        // Used for its pointer checks only. The session is already locked above, hence Lock::None.
        zemro::Frame checks(vi, zemro::Frame::Lock::None);
        checks.pointer(errorCode, 2, "Error").pointer(description, 4, "Description");
        status = checks.result();
        // Runs only after both pointers passed, so a call with a bad argument does not use up the
        // record.
        if (status >= 0) status = Ivi_GetErrorInfo(vi, &primary, &secondary, elaboration);
    } else if (status >= 0) {
        // The size query leaves the record in place: read it as attributes.
        status = Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0, sizeof elaboration, elaboration);
        // The first read that fails ends the chain, and nothing is then composed or copied.
        if (status >= 0) status = Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_SECONDARY_ERROR, 0, &secondary);
        if (status >= 0) status = Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &primary);
    }
    // Warnings from the reads are dropped here, so a positive result at the end can only come from
    // copyReturnedText.
    if (status > 0) status = 0;

    char text[1024] = "";
    // A zero code means there is nothing to report and gets no line. With both codes zero and no
    // elaboration the text stays empty.
    if (status >= 0 && primary != 0) appendCodeLine(vi, text, sizeof text, "Primary Error", primary, &status);
    if (status >= 0 && secondary != 0) appendCodeLine(vi, text, sizeof text, "Secondary Error", secondary, &status);
    // Comes last and without a line feed, so the text ends with the elaboration itself, or after a
    // code's line feed if there is none.
    if (status >= 0 && elaboration[0] != '\0') {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "Elaboration: %s", elaboration);
    }
    if (status >= 0) {
        status = zemro::copyReturnedText(text, bufferSize, description);
        // The null test is for the size query, which skips the pointer checks and may come without
        // an errorCode. On a failed status the caller's variable keeps its old value.
        if (errorCode != nullptr) *errorCode = primary;
    }
    // Reached on success and failure alike, since nothing above returns early. Its own status is
    // ignored so that it cannot replace the result.
    if (vi != VI_NULL) Ivi_UnlockSession(vi, &hasLock);
    return status;
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearError(ViSession vi) { return Ivi_ClearErrorInfo(vi); }

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[])
{
    return Ivi_GetNextCoercionString(vi, bufferSize, record);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warnString[])
{
    return Ivi_GetNextInterchangeCheckString(vi, bufferSize, warnString);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetInterchangeCheck(ViSession vi) { return Ivi_ResetInterchangeCheck(vi); }
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearInterchangeWarnings(ViSession vi) { return Ivi_ClearInterchangeWarnings(vi); }

// The caller passes the same flag variable, VI_FALSE at first, to this call and to
// ZEMRO_UnlockSession, as ZEMRO_GetError does with hasLock. That lets a function with several lock
// and unlock points stay balanced.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LockSession(ViSession vi, ViBoolean *callerHasLock)
{
    return Ivi_LockSession(vi, callerHasLock);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_UnlockSession(ViSession vi, ViBoolean *callerHasLock)
{
    return Ivi_UnlockSession(vi, callerHasLock);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InvalidateAllAttributes(ViSession vi) { return Ivi_InvalidateAllAttributes(vi); }

// The getters differ only in the value's type, and the attribute must be read with the one of its
// own type. ZEMRO_GetError passes 0 where these pass kUser, as it reads on the library's own
// behalf.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 *value)
{
    return Ivi_GetAttributeViInt32(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 *value)
{
    return Ivi_GetAttributeViInt64(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 *value)
{
    return Ivi_GetAttributeViReal64(vi, channelName, attributeId, kUser, value);
}
// bufSize counts bytes including the terminator. The engine's status can be positive here, giving
// the size needed when the buffer is too small, so callers must not take every non-zero status for
// a failure.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufSize, ViChar value[])
{
    return Ivi_GetAttributeViString(vi, channelName, attributeId, kUser, bufSize, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean *value)
{
    return Ivi_GetAttributeViBoolean(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession *value)
{
    return Ivi_GetAttributeViSession(vi, channelName, attributeId, kUser, value);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value)
{
    return Ivi_SetAttributeViInt32(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value)
{
    return Ivi_SetAttributeViInt64(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value)
{
    return Ivi_SetAttributeViReal64(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value)
{
    return Ivi_SetAttributeViString(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value)
{
    return Ivi_SetAttributeViBoolean(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value)
{
    return Ivi_SetAttributeViSession(vi, channelName, attributeId, kUser, value);
}

// The cache's half of a set or a get, for callers that must not wait (the Python
// binding calls these holding its interpreter lock): see ivi_internal.h.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViReal64(ViSession vi, ViAttr attributeId, ViReal64 value)
{
    // Neither a channel name nor kUser goes along, so these cached calls name an attribute by its
    // identifier alone.
    return iviSetCachedViReal64(vi, attributeId, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViInt32(ViSession vi, ViAttr attributeId, ViInt32 value)
{
    return iviSetCachedViInt32(vi, attributeId, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViBoolean(ViSession vi, ViAttr attributeId, ViBoolean value)
{
    return iviSetCachedViBoolean(vi, attributeId, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViReal64(ViSession vi, ViAttr attributeId, ViReal64 *value)
{
    return iviGetCachedViReal64(vi, attributeId, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViInt32(ViSession vi, ViAttr attributeId, ViInt32 *value)
{
    return iviGetCachedViInt32(vi, attributeId, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViBoolean(ViSession vi, ViAttr attributeId, ViBoolean *value)
{
    return iviGetCachedViBoolean(vi, attributeId, value);
}

// The check family takes the same arguments as the setters but only asks whether the value would
// be accepted; nothing is set.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value)
{
    return Ivi_CheckAttributeViInt32(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value)
{
    return Ivi_CheckAttributeViInt64(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value)
{
    return Ivi_CheckAttributeViReal64(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value)
{
    return Ivi_CheckAttributeViString(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value)
{
    return Ivi_CheckAttributeViBoolean(vi, channelName, attributeId, kUser, value);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value)
{
    return Ivi_CheckAttributeViSession(vi, channelName, attributeId, kUser, value);
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WriteInstrData(ViSession vi, ViConstString writeBuffer)
{
    return Ivi_WriteInstrData(vi, writeBuffer);
}
// numBytes limits what may be stored in rdBuf, and the count received comes back through
// bytesRead. Callers should go by that count and not look for a terminator, as the reply is raw
// data.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadInstrData(ViSession vi, ViInt32 numBytes, ViChar rdBuf[], ViInt32 *bytesRead)
{
    return Ivi_ReadInstrData(vi, numBytes, rdBuf, bytesRead);
}

// The time-out lives on the I/O handle, which the caller never holds; a
// caller of the raw I/O above (a Python session's read and query) needs to
// change it, e.g. for a long reply, as with any instrument-I/O library.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoTimeout(ViSession vi, ViInt32 milliseconds, ViInt32 *current)
{
    zemro::Frame f(vi);
    f.pointer(current, 3, "Current Time-out");
    f.unguarded();
    // Any negative argument makes this a pure query. -1 is therefore not a way to ask for an
    // unlimited wait, although it is how one is reported.
    if (milliseconds >= 0) {
        f.instrument([&](ViSession io) {
            return viSetAttribute(io, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(milliseconds));
        });
    }
    ViUInt32 value = 0;
    // Read after the set, so the caller gets the value the I/O layer now holds and not an echo of
    // the argument.
    f.instrument([&](ViSession io) { return viGetAttribute(io, VI_ATTR_TMO_VALUE, &value); });
    // VISA's infinite time-out, 0xFFFFFFFF, does not fit a ViInt32 and is reported as -1, like
    // anything above 0x7FFFFFFF; 5000 comes back as 5000.
    if (f.ok()) *current = value > 0x7FFFFFFFu ? -1 : static_cast<ViInt32>(value);
    return f.result();
}

// What TLS the connection runs, from the I/O layer's read-only attributes,
// for the command's idn and for callers that must refuse a plain session.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoSecurity(ViSession vi, ViInt32 bufferSize, ViBoolean *encrypted, ViChar version[],
                                                ViChar cipher[], ViChar peerSubject[])
{
    zemro::Frame f(vi);
    // The size is later cast to size_t, where a negative one would become huge. One size serves
    // all three texts, so each buffer must be at least that long.
    f.check(bufferSize >= 1, IVI_ERROR_INVALID_PARAMETER, 2, "Buffer Size must be at least 1");
    f.pointer(encrypted, 3, "Encrypted");
    f.pointer(version, 4, "Version");
    f.pointer(cipher, 5, "Cipher");
    f.pointer(peerSubject, 6, "Peer Subject");
    f.unguarded();
    // viGetAttribute writes through an untyped pointer, so this variable's width has to match the
    // attribute's.
    ViUInt16 on = VI_FALSE;
    // viGetAttribute is given no buffer length. The texts land in these local arrays first and are
    // cut to the caller's size afterwards.
    ViChar texts[3][256] = {};
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_TLS_ENCRYPTED, &on); });
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_TLS_VERSION, texts[0]); });
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_TLS_CIPHER, texts[1]); });
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_TLS_PEER_SUBJECT, texts[2]); });
    // All or nothing: if one of the four reads fails, none of the caller's outputs is touched.
    if (f.ok()) {
        *encrypted = on ? VI_TRUE : VI_FALSE;
        ViChar *out[3] = {version, cipher, peerSubject};
        // Longer texts are cut but always terminated: with bufferSize 4, "TLSv1.3" arrives as
        // "TLS".
        for (int i = 0; i < 3; ++i) std::snprintf(out[i], static_cast<std::size_t>(bufferSize), "%s", texts[i]);
    }
    return f.result();
}

// Which implementation the I/O session is: a user with a lab's VISA library
// installed wants to see whether it, or our own transport, talks.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoBackend(ViSession vi, ViInt32 *backend, ViInt32 bufferSize, ViChar library[])
{
    zemro::Frame f(vi);
    f.pointer(backend, 2, "Backend");
    // Zero is allowed here, unlike in ZEMRO_IoSecurity, because the library text is optional.
    f.check(bufferSize >= 0, IVI_ERROR_INVALID_PARAMETER, 3, "Negative buffer size");
    f.unguarded();
    ViUInt16 which = 0;
    char path[256] = "";
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_IO_BACKEND, &which); });
    f.instrument([&](ViSession io) { return viGetAttribute(io, ZEMRO_ATTR_IO_BACKEND_LIBRARY, path); });
    if (f.ok()) {
        *backend = which;
        // A null library or a size of 0 gets the backend number alone.
        if (library != nullptr && bufferSize > 0) std::snprintf(library, static_cast<std::size_t>(bufferSize), "%s", path);
    }
    return f.result();
}

}  // extern "C"
