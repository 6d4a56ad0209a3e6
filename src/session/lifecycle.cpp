// SPDX-License-Identifier: MIT
// Session lifecycle: creation, close, reset, default setup, status check.
#include <cstdio>
#include <cstring>

#include "ZEMRO.h"
#include "platform/ivi/ivi_internal.h"
#include "platform/visa/visa_extensions.h"
#include "session/frame.h"
#include "session/internal.h"
#include "session/replies.h"
#include "session/service_request_state.h"

using zemro::Frame;

namespace {

constexpr const char *kIdPrefix = "ZOLVEK,ZK9020,";
constexpr size_t kIdPrefixLength = 14;

// Records an error on the caller's thread, for failures before a session exists.
ViStatus noSessionError(ViStatus status, ViStatus secondary, const char *text)
{
    Ivi_SetErrorInfo(VI_NULL, VI_FALSE, status, secondary, text);
    return status;
}

// Hands a dying session's error to the caller's thread record, so that the
// text of a failed creation can still be read without a session.
void keepErrorOfFailedSession(ViSession vi)
{
    ViStatus primary = 0, secondary = 0;
    ViChar text[256] = "";
    if (Ivi_GetErrorInfo(vi, &primary, &secondary, text) >= 0 && primary != 0)
        Ivi_SetErrorInfo(VI_NULL, VI_FALSE, primary, secondary, text[0] ? text : VI_NULL);
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession *newVi)
{
    if (newVi == nullptr)
        return noSessionError(IVI_ERROR_INVALID_PARAMETER, VI_ERROR_PARAMETER4, "Null address for Instrument Handle");
    ViStatus s = ZEMRO_InitWithOptions(resourceName, IDQuery, resetDevice, const_cast<ViString>(""), newVi);
    return s < 0 ? s : 0;
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                                                     ViString optionString, ViSession *newVi)
{
    if (newVi == nullptr)
        return noSessionError(IVI_ERROR_INVALID_PARAMETER, VI_ERROR_PARAMETER5, "Null address for Instrument Handle");
    *newVi = 0;
    if (resourceName == nullptr)
        return noSessionError(IVI_ERROR_INVALID_PARAMETER, VI_ERROR_PARAMETER1, "Null address for Resource Name");
    if (optionString == nullptr)
        return noSessionError(IVI_ERROR_INVALID_PARAMETER, VI_ERROR_PARAMETER4, "Null address for Option String");

    ViChar descriptor[256] = "";
    ViChar options[256] = "";
    ViBoolean isLogicalName = VI_FALSE;
    ViSession vi = 0;
    ViStatus s = Ivi_GetInfoFromResourceName(resourceName, optionString, descriptor, options, &isLogicalName);
    if (s >= 0) s = Ivi_SpecificDriverNew("ZEMRO", options, &vi);
    if (s >= 0 && !isLogicalName) {
        IviAttrFlags flags = 0;
        s = Ivi_GetAttributeFlags(vi, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, &flags);
        // The driver stores the resolved descriptor itself; users still cannot.
        // Only the flags' low half is kept, as the engine defines no higher ones.
        const IviAttrFlags opened = (flags & 0xFFFF & ~IVI_VAL_NOT_WRITABLE) | IVI_VAL_NOT_USER_WRITABLE;
        if (s >= 0) s = Ivi_SetAttributeFlags(vi, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, opened);
        if (s >= 0) s = Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, descriptor);
    }
    if (s >= 0) s = ZEMRO_IviInit(descriptor, IDQuery, resetDevice, vi);
    if (s >= 0 && isLogicalName) s = Ivi_ApplyDefaultSetup(vi);
    if (s < 0) {
        if (vi != 0) {
            keepErrorOfFailedSession(vi);
            Ivi_Dispose(vi);
        }
        return s;
    }
    *newVi = vi;
    return 0;
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_close(ViSession vi)
{
    // A call of another thread may hold the lock while it waits on the
    // instrument (a sweep read with no MaxTime waits for ever): its I/O is
    // ended first, so that it returns at once with VI_ERROR_ABORT and the
    // close never waits on a silent instrument.
    if (ViSession io = iviPeekIOSession(vi); io != VI_NULL) viTerminate(io, VI_NULL, VI_NULL);
    ViStatus s = Ivi_LockSession(vi, VI_NULL);
    if (s >= 0) s = ZEMRO_IviClose(vi);
    Ivi_UnlockSession(vi, VI_NULL);
    Ivi_Dispose(vi);
    return s < 0 ? s : 0;
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_reset(ViSession vi)
{
    Frame f(vi);
    if (f.guard()) f.instrument([](ViSession io) { return viPrintf(io, "*RST\n"); });
    f.inner([&] { return ZEMRO_DefaultInstrSetup(vi); });
    return f.checkStatus().result();
}

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetWithDefaults(ViSession vi)
{
    Frame f(vi);
    f.inner([&] { return ZEMRO_reset(vi); });
    f.inner([&] { return Ivi_ApplyDefaultSetup(vi); });
    return f.result();
}

}  // extern "C"

ViStatus ZEMRO_Disable(ViSession vi)
{
    Frame f(vi);
    if (f.guard()) f.instrument([](ViSession io) { return viPrintf(io, ":OPER:CH:ALL:OFF;"); });
    return f.result();
}

ViStatus ZEMRO_IviInit(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession vi)
{
    ViSession io = VI_NULL;
    ViStatus s = Ivi_BuildRepCapTable(vi, "Trace", "TRACE1,TRACE2,TRACE3,TRACE4,TRACE5,TRACE6");
    if (s >= 0) s = Ivi_BuildRepCapTable(vi, "Marker", "1,2,3,4,5,6,7,8,9,10,11,12");
    if (s >= 0) s = ZEMRO_InitAttributes(vi);

    auto instrument = [&](ViStatus st) {
        if (st < 0) Ivi_SetErrorInfo(vi, VI_FALSE, st, 0, VI_NULL);
        return st;
    };
    if (s >= 0 && !Ivi_Simulating(vi)) {
        ViSession rm = VI_NULL;
        s = Ivi_GetAttributeViSession(vi, VI_NULL, IVI_ATTR_VISA_RM_SESSION, 0, &rm);
        // DriverSetup's items of the secure connection (Encrypt=,
        // TlsCaFile=, ...) go to the I/O layer; the rest is not its.
        ViChar setup[1024] = "";
        ViUInt16 backend = 0;
        if (s >= 0) s = iviGetIoBackend(vi, &backend);
        if (s >= 0) s = Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_DRIVER_SETUP, 0, sizeof setup, setup);
        if (s >= 0) {
            s = zemro::visa::openWithOptions(rm, resourceName, VI_NULL, VI_NULL, setup, &io, backend);
            if (s == VI_ERROR_INV_PARAMETER) {
                ViChar why[256] = "";
                viStatusDesc(VI_NULL, s, why);
                Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_BAD_OPTION_VALUE, 0, why);
                s = IVI_ERROR_BAD_OPTION_VALUE;
            } else {
                s = instrument(s);
            }
        }
        if (s >= 0) s = Ivi_SetAttributeViSession(vi, VI_NULL, IVI_ATTR_IO_SESSION, 0, io);
        if (s >= 0) s = instrument(viSetAttribute(io, VI_ATTR_TMO_VALUE, 10000));
        if (s >= 0) s = instrument(viSetBuf(io, VI_READ_BUF | VI_WRITE_BUF, 4000));
        if (s >= 0) s = instrument(viSetAttribute(io, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS));
        if (s >= 0) s = instrument(viSetAttribute(io, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS));
        if (s >= 0) s = zemroLockAtOpen(vi, io);
    }
    if (s >= 0) s = resetDevice ? ZEMRO_reset(vi) : ZEMRO_DefaultInstrSetup(vi);
    if (s >= 0 && IDQuery) {
        ViChar response[512] = "";
        s = Ivi_GetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, 0, sizeof response, response);
        if (s >= 0 && std::strncmp(response, kIdPrefix, kIdPrefixLength) != 0) {
            Ivi_SetErrorInfo(vi, VI_FALSE, VI_ERROR_FAIL_ID_QUERY, 0, VI_NULL);
            s = VI_ERROR_FAIL_ID_QUERY;
        }
    }
    if (s >= 0) s = ZEMRO_CheckStatus(vi);
    if (s < 0) {
        if (io != VI_NULL) {
            Ivi_SetAttributeViSession(vi, VI_NULL, IVI_ATTR_IO_SESSION, 0, VI_NULL);
            viClose(io);
        }
        return s;
    }
    return 0;
}

ViStatus ZEMRO_IviClose(ViSession vi)
{
    ViSession io = VI_NULL;
    ViStatus s = Ivi_GetAttributeViSession(vi, VI_NULL, IVI_ATTR_IO_SESSION, 0, &io);
    Ivi_SetAttributeViSession(vi, VI_NULL, IVI_ATTR_IO_SESSION, 0, VI_NULL);
    zemro::forgetServiceRequests(vi);
    if (io != VI_NULL) viClose(io);
    return s < 0 ? s : 0;
}

ViStatus ZEMRO_DefaultInstrSetup(ViSession vi)
{
    ViStatus s = Ivi_InvalidateAllAttributes(vi);
    if (s < 0) return s;
    if (!Ivi_Simulating(vi)) {
        ViSession io = Ivi_IOSession(vi);
        s = Ivi_SetNeedToCheckStatus(vi, VI_TRUE);
        if (s < 0) return s;
        s = viPrintf(io, "*CLS\n");
        if (s < 0) {
            Ivi_SetErrorInfo(vi, VI_FALSE, s, 0, VI_NULL);
            return s;
        }
        viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE);  // its status is not reported
    }
    return 0;
}

ViStatus ZEMRO_CheckStatus(ViSession vi)
{
    if (Ivi_QueryInstrStatus(vi) && Ivi_NeedToCheckStatus(vi) && !Ivi_Simulating(vi)) {
        ViStatus s = zemroCheckStatusCallback(vi, Ivi_IOSession(vi));
        if (s < 0) return s;
        s = Ivi_SetNeedToCheckStatus(vi, VI_FALSE);
        if (s < 0) return s;
    }
    return 0;
}

// The status check proper, when the caller asked for instrument status
// queries: the standard event status register tells whether the instrument
// refused anything since the last check (reading it clears it).  The entries
// themselves stay in the error queue for ZEMRO_error_query, which the
// elaboration points to.
ViStatus _VI_FUNCC zemroCheckStatusCallback(ViSession vi, ViSession io)
{
    constexpr ViInt32 kErrorBits = 0x04 | 0x08 | 0x10 | 0x20;  // query, device-dependent, execution, command
    constexpr const char *kQuery = "*ESR?\n";
    char reply[zemro::kReplyMax + 1] = "";
    bool truncated = false;
    ViStatus s = viPrintf(io, kQuery);
    if (s >= 0) s = zemro::readWholeReply(io, reply, truncated);
    if (s < 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, s, 0, VI_NULL);
        return s;
    }
    ViInt32 esr = 0;
    if (truncated || !zemro::scpi::parseInt32(reply, esr) || esr < 0 || esr > 255)
        return zemro::unexpectedReply(vi, kQuery, reply, "an event status value");
    zemro::noteEventStatus(vi, esr);
    if ((esr & kErrorBits) == 0) return 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "The instrument reported an error (*ESR? %d:%s%s%s%s); read its error queue with ZEMRO_error_query",
                  static_cast<int>(esr), (esr & 0x20) ? " command error" : "", (esr & 0x10) ? " execution error" : "",
                  (esr & 0x08) ? " device-dependent error" : "", (esr & 0x04) ? " query error" : "");
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INSTRUMENT_STATUS, 0, text);
    return IVI_ERROR_INSTRUMENT_STATUS;
}
