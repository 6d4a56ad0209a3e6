// SPDX-License-Identifier: MIT
// Inherent queries: self-test, revisions, the instrument's error queue,
// status texts, the operation-complete wait, and the identification read
// callbacks that registration installs.
#include <cstdio>
#include <cstring>

#include "ZEMRO.h"
#include "session/private_attributes.h"
#include "session/frame.h"
#include "session/internal.h"
#include "session/replies.h"

using zemro::Frame;

namespace {

// The class codes, in the order the engine is to search them.
IviStringValueTableEntry kDriverStatusTable[] = {
    {ZEMRO_WARN_UNCALIBRATED, const_cast<ViString>("Uncalibrated measurement")},
    {ZEMRO_WARN_OVERRANGE, const_cast<ViString>("Measurement overrange")},
    {ZEMRO_ERROR_MARKER_NOT_ENABLED, const_cast<ViString>("Marker Not Enabled")},
    {ZEMRO_ERROR_NOT_DELTA_MARKER, const_cast<ViString>("Not Delta Marker")},
    {ZEMRO_ERROR_MAX_TIME_EXCEEDED, const_cast<ViString>("Max Time Exceeded")},
    {ZEMRO_ERROR_NO_SWEEP_STARTED, const_cast<ViString>("No Sweep Started")},
    {0, VI_NULL},
};

// Picks one field of the identification response into a 512-byte buffer and
// hands it to the engine.  A response without the field gives an empty text.
ViStatus identificationField(ViSession vi, ViAttr id, const char *scanFormat)
{
    ViChar response[512] = "";
    ViStatus s = Ivi_GetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, 0, sizeof response, response);
    if (s < 0) return s;
    ViChar field[512] = "";
    std::sscanf(response, scanFormat, field);  // no numbers: the process locale plays no part
    s = Ivi_SetValInStringCallback(vi, id, field);
    return s < 0 ? s : 0;
}

}  // namespace

void zemroDriverRevision(char *buffer, unsigned size)
{
#if defined(__clang__)
    const char *compiler = "Clang";
    const int major = __clang_major__, minor = __clang_minor__ * 10 + __clang_patchlevel__;
#elif defined(__GNUC__)
    const char *compiler = "GCC";
    const int major = __GNUC__, minor = __GNUC_MINOR__ * 10 + __GNUC_PATCHLEVEL__;
#else
    const char *compiler = "C++";
    const int major = 0, minor = 0;
#endif
    // "%3.2f" of the compiler version, written with integers so that the text
    // does not depend on the process locale's decimal separator.
    std::snprintf(buffer, size,
                  "Driver: ZEMRO %d.%d, Compiler: %s %d.%02d, Components: IVIEngine %s, VISA-Spec %s", 1, 0,
                  compiler, major, minor > 99 ? 99 : minor, "4.10", "4.00");
}

ViStatus _VI_FUNCC zemroDriverRevisionReadCallback(ViSession vi, ViSession, ViConstString, ViAttr id, const ViConstString)
{
    char text[256];
    zemroDriverRevision(text, sizeof text);
    ViStatus s = Ivi_SetValInStringCallback(vi, id, text);
    return s < 0 ? s : 0;
}
ViStatus _VI_FUNCC zemroFirmwareRevisionReadCallback(ViSession vi, ViSession, ViConstString, ViAttr id, const ViConstString)
{
    return identificationField(vi, id, "%*[^,],%*[^,],%*[^,],%256[^\n]");
}
ViStatus _VI_FUNCC zemroManufacturerReadCallback(ViSession vi, ViSession, ViConstString, ViAttr id, const ViConstString)
{
    return identificationField(vi, id, "%256[^,]");
}
ViStatus _VI_FUNCC zemroModelReadCallback(ViSession vi, ViSession, ViConstString, ViAttr id, const ViConstString)
{
    return identificationField(vi, id, "%*[^,],%256[^,]");
}

ViStatus _VI_FUNCC zemroOpcCallback(ViSession, ViSession) { return 0; }

// Reads a  code,"message"  reply.  The outputs are written only when the
// reply is one: a garbled reply fails instead of leaving the caller's old
// values behind as if they were the instrument's.  The failure is recorded
// here, so the frame's instrument step adds nothing (it never overwrites).
template <class StoreCode>
ViStatus readCodeAndMessage(ViSession vi, ViSession io, const char *query, long minCode, long maxCode, StoreCode store,
                            ViChar *message)
{
    char reply[zemro::kReplyMax + 1];
    bool truncated = false;
    ViStatus s = zemro::readWholeReply(io, reply, truncated);
    if (s < 0) return s;
    long code = 0;
    char text[257];
    if (!zemro::parseCodeAndMessage(reply, minCode, maxCode, code, text))
        return zemro::unexpectedReply(vi, query, reply, "a code and a message");
    store(code);
    std::memcpy(message, text, std::strlen(text) + 1);
    return 0;
}

ViStatus ZEMRO_self_test(ViSession vi, ViInt16 *selfTestResult, ViChar selfTestMessage[])
{
    Frame f(vi);
    f.pointer(selfTestResult, 2, "Test Result").pointer(selfTestMessage, 3, "Test Message");
    if (f.guard()) {
        // Sent without a line feed, as the instrument's command list has it.
        f.instrument([](ViSession io) { return viPrintf(io, "*TST?"); });
        f.instrument([&](ViSession io) {
            return readCodeAndMessage(
                vi, io, "*TST?", -32768, 32767, [&](long code) {
                    *selfTestResult = static_cast<ViInt16>(code);
                },
                selfTestMessage);
        });
    } else if (f.ok()) {
        *selfTestResult = 0;
        std::strcpy(selfTestMessage, "No error.");
    }
    return f.checkStatus().result();
}

ViStatus ZEMRO_WaitForOPC(ViSession vi, ViInt32 maxTime)
{
    if (Ivi_Simulating(vi)) return 0;
    ViInt32 saved = 0;
    ViStatus s = Ivi_GetAttributeViInt32(vi, VI_NULL, ZEMRO_ATTR_OPC_TIMEOUT, 0, &saved);
    if (s < 0) return s;
    Ivi_SetAttributeViInt32(vi, VI_NULL, ZEMRO_ATTR_OPC_TIMEOUT, 0, maxTime);
    s = zemroOpcCallback(vi, Ivi_IOSession(vi));
    Ivi_SetAttributeViInt32(vi, VI_NULL, ZEMRO_ATTR_OPC_TIMEOUT, 0, saved);
    if (s < 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, s, 0, VI_NULL);
        return s;
    }
    return 0;
}

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[])
{
    Frame f(vi);
    f.pointer(driverRev, 2, "Driver Revision").pointer(instrRev, 3, "Instrument Revision");
    f.inner([&] { return Ivi_GetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_REVISION, 0, 256, driverRev); });
    f.inner([&] { return Ivi_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, 0, 256, instrRev); });
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_query(ViSession vi, ViInt32 *errCode, ViChar errMessage[])
{
    Frame f(vi);
    f.pointer(errCode, 2, "Error Code").pointer(errMessage, 3, "Error Message");
    if (f.guard()) {
        f.instrument([](ViSession io) { return viPrintf(io, ":SYST:ERR?\n"); });
        f.instrument([&](ViSession io) {
            return readCodeAndMessage(
                vi, io, ":SYST:ERR?", -2147483647L - 1, 2147483647L,
                [&](long code) { *errCode = static_cast<ViInt32>(code); }, errMessage);
        });
    } else if (f.ok()) {
        *errCode = 0;
        std::strcpy(errMessage, "No error.");
    }
    return f.result();  // no status check: the status-check-needed flag stays set
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[])
{
    if (vi != VI_NULL) Ivi_LockSession(vi, VI_NULL);
    ViStatus s = 0;
    if (errorMessage == nullptr) {
        s = IVI_ERROR_INVALID_PARAMETER;
        Ivi_SetErrorInfo(vi, VI_FALSE, s, Ivi_ParamPositionError(3), "Null address for Error Message");
    } else {
        s = Ivi_GetSpecificDriverStatusDesc(vi, errorCode, errorMessage, kDriverStatusTable);
        if (s > 0) s = 0;
    }
    if (vi != VI_NULL) Ivi_UnlockSession(vi, VI_NULL);
    return s;
}

}  // extern "C"
