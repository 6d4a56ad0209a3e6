/* ZEMRO: instrument driver for the ZOLVEK ZK9020 swept/FFT spectrum analyzer.
 *
 * A flat C interface: every function returns a ViStatus (0 success, negative
 * error, positive warning) and, apart from session creation, takes the
 * session handle first.  Link with -lzemro. */
#ifndef ZEMRO_H
#define ZEMRO_H

#include "vi_types.h"

#if defined(__GNUC__)
#define ZEMRO_EXPORT __attribute__((visibility("default")))
#else
#define ZEMRO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== attribute identifiers ============================================== */
#define ZEMRO_ATTR_ID_QUERY_RESPONSE 1150001L /* ViString, read-only */

/* Inherent attributes kept by the engine (same numbers as the engine uses). */
#define ZEMRO_ATTR_RANGE_CHECK 1050002L                          /* ViBoolean */
#define ZEMRO_ATTR_QUERY_INSTRUMENT_STATUS 1050003L              /* ViBoolean */
#define ZEMRO_ATTR_CACHE 1050004L                                /* ViBoolean */
#define ZEMRO_ATTR_SIMULATE 1050005L                             /* ViBoolean */
#define ZEMRO_ATTR_RECORD_COERCIONS 1050006L                     /* ViBoolean */
#define ZEMRO_ATTR_DRIVER_SETUP 1050007L                         /* ViString, read-only */
#define ZEMRO_ATTR_INTERCHANGE_CHECK 1050021L                    /* ViBoolean */
#define ZEMRO_ATTR_PRIMARY_ERROR 1050101L                        /* ViInt32 */
#define ZEMRO_ATTR_SECONDARY_ERROR 1050102L                      /* ViInt32 */
#define ZEMRO_ATTR_ERROR_ELABORATION 1050103L                    /* ViString */
#define ZEMRO_ATTR_IO_RESOURCE_DESCRIPTOR 1050304L               /* ViString, read-only */
#define ZEMRO_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327L          /* ViString, read-only */
#define ZEMRO_ATTR_GROUP_CAPABILITIES 1050401L                   /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510L         /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_MANUFACTURER 1050511L              /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_MODEL 1050512L                     /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_VENDOR 1050513L               /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514L          /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515L /* ViInt32, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516L /* ViInt32, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_REVISION 1050551L             /* ViString, read-only */

/* Base capabilities: frequency, level, bandwidth, sweep, detector, traces. */
#define ZEMRO_ATTR_AMPLITUDE_UNITS 1250001L                      /* ViInt32, ZEMRO_VAL_AMPLITUDE_UNITS_* */
#define ZEMRO_ATTR_ATTENUATION 1250002L                          /* ViReal64, dB, coerced to 1/2/5/10/20/50 */
#define ZEMRO_ATTR_ATTENUATION_AUTO 1250003L                     /* ViBoolean */
#define ZEMRO_ATTR_DETECTOR_TYPE 1250004L                        /* ViInt32, ZEMRO_VAL_DETECTOR_TYPE_* */
#define ZEMRO_ATTR_DETECTOR_TYPE_AUTO 1250005L                   /* ViBoolean */
#define ZEMRO_ATTR_FREQUENCY_START 1250006L                      /* ViReal64, Hz */
#define ZEMRO_ATTR_FREQUENCY_STOP 1250007L                       /* ViReal64, Hz */
#define ZEMRO_ATTR_FREQUENCY_OFFSET 1250008L                     /* ViReal64, Hz */
#define ZEMRO_ATTR_INPUT_IMPEDANCE 1250009L                      /* ViReal64, ohm */
#define ZEMRO_ATTR_NUMBER_OF_SWEEPS 1250010L                     /* ViInt32 */
#define ZEMRO_ATTR_REFERENCE_LEVEL 1250011L                      /* ViReal64 */
#define ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET 1250012L               /* ViReal64 */
#define ZEMRO_ATTR_RESOLUTION_BANDWIDTH 1250013L                 /* ViReal64, Hz */
#define ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO 1250014L            /* ViBoolean */
#define ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS 1250015L                /* ViBoolean */
#define ZEMRO_ATTR_SWEEP_TIME 1250016L                           /* ViReal64, s */
#define ZEMRO_ATTR_SWEEP_TIME_AUTO 1250017L                      /* ViBoolean */
#define ZEMRO_ATTR_TRACE_COUNT 1250018L                          /* ViInt32, read-only */
#define ZEMRO_ATTR_TRACE_SIZE 1250019L                           /* ViInt32, read-only, per trace "TRACE1".."TRACE6" */
#define ZEMRO_ATTR_TRACE_TYPE 1250020L                           /* ViInt32, ZEMRO_VAL_TRACE_TYPE_*, per trace */
#define ZEMRO_ATTR_VERTICAL_SCALE 1250021L                       /* ViInt32, ZEMRO_VAL_VERTICAL_SCALE_* */
#define ZEMRO_ATTR_VIDEO_BANDWIDTH 1250022L                      /* ViReal64, Hz, 1 to 50e6 */
#define ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO 1250023L                 /* ViBoolean */

/* Markers (they address the marker the marker functions last selected). */
#define ZEMRO_ATTR_ACTIVE_MARKER 1250201L                        /* ViString */
#define ZEMRO_ATTR_MARKER_AMPLITUDE 1250202L                     /* ViReal64, read-only */
#define ZEMRO_ATTR_MARKER_COUNT 1250203L                         /* ViInt32, read-only */
#define ZEMRO_ATTR_MARKER_ENABLED 1250204L                       /* ViBoolean */
#define ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_ENABLED 1250205L     /* ViBoolean */
#define ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_RESOLUTION 1250206L  /* ViReal64, gate time */
#define ZEMRO_ATTR_MARKER_POSITION 1250207L                      /* ViReal64 */
#define ZEMRO_ATTR_MARKER_THRESHOLD 1250208L                     /* ViReal64 */
#define ZEMRO_ATTR_MARKER_TRACE 1250209L                         /* ViString, trace number as text */
#define ZEMRO_ATTR_PEAK_EXCURSION 1250210L                       /* ViReal64 */
#define ZEMRO_ATTR_SIGNAL_TRACK_ENABLED 1250211L                 /* ViBoolean */

/* Triggers. */
#define ZEMRO_ATTR_TRIGGER_SOURCE 1250301L                       /* ViInt32, ZEMRO_VAL_TRIGGER_SOURCE_* */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_LEVEL 1250401L               /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE 1250402L               /* ViInt32, ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL 1250501L                  /* ViReal64 */
#define ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE 1250502L                  /* ViInt32, ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_* */

/* Display. */
#define ZEMRO_ATTR_UNITS_PER_DIVISION 1250601L                   /* ViReal64 */
#define ZEMRO_ATTR_NUMBER_OF_DIVISIONS 1250602L                  /* ViInt32, read-only */

/* Marker type and delta markers. */
#define ZEMRO_ATTR_MARKER_TYPE 1250701L                          /* ViInt32, ZEMRO_VAL_MARKER_TYPE_*, read-only */
#define ZEMRO_ATTR_REFERENCE_MARKER_AMPLITUDE 1250801L           /* ViReal64, read-only */
#define ZEMRO_ATTR_REFERENCE_MARKER_POSITION 1250802L            /* ViReal64, read-only */

/* External mixer (only the bias limit reaches the instrument). */
#define ZEMRO_ATTR_EXTERNAL_MIXER_AVERAGE_CONVERSION_LOSS 1250901L     /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS 1250902L                  /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_ENABLED 1250903L          /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_LIMIT 1250904L            /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_CONVERSION_LOSS_TABLE_ENABLED 1250905L /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_ENABLED 1250906L               /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_HARMONIC 1250907L              /* ViInt32 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_NUMBER_OF_PORTS 1250908L       /* ViInt32 */

/* ==== value codes of enumerated attributes ==================================== */
/* ZEMRO_ATTR_AMPLITUDE_UNITS */
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBM 1
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBMV 2
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBUV 3
#define ZEMRO_VAL_AMPLITUDE_UNITS_VOLT 4
#define ZEMRO_VAL_AMPLITUDE_UNITS_WATT 5
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBMA 1001
#define ZEMRO_VAL_AMPLITUDE_UNITS_AMPERE 1002
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBUA 1003

/* ZEMRO_ATTR_DETECTOR_TYPE.  RMS is known to the instrument command but the
 * attribute refuses it while range checking is on. */
#define ZEMRO_VAL_DETECTOR_TYPE_NORMAL 1
#define ZEMRO_VAL_DETECTOR_TYPE_AVERAGE 2
#define ZEMRO_VAL_DETECTOR_TYPE_POSITIVE_PEAK 3
#define ZEMRO_VAL_DETECTOR_TYPE_SAMPLE 4
#define ZEMRO_VAL_DETECTOR_TYPE_NEGATIVE_PEAK 5
#define ZEMRO_VAL_DETECTOR_TYPE_SCALAR 6
#define ZEMRO_VAL_DETECTOR_TYPE_RMS 7

/* ZEMRO_ATTR_TRACE_TYPE */
#define ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE 1
#define ZEMRO_VAL_TRACE_TYPE_AVERAGE 2
#define ZEMRO_VAL_TRACE_TYPE_MAX_HOLD 3
#define ZEMRO_VAL_TRACE_TYPE_MIN_HOLD 4

/* ZEMRO_ATTR_VERTICAL_SCALE */
#define ZEMRO_VAL_VERTICAL_SCALE_LINEAR 1
#define ZEMRO_VAL_VERTICAL_SCALE_LOGARITHMIC 2

/* ZEMRO_ATTR_MARKER_TYPE */
#define ZEMRO_VAL_MARKER_TYPE_POSITION 1
#define ZEMRO_VAL_MARKER_TYPE_DELTA 2
#define ZEMRO_VAL_MARKER_TYPE_FIXED 3
#define ZEMRO_VAL_MARKER_TYPE_OFF 4

/* ZEMRO_ATTR_TRIGGER_SOURCE.  The attribute accepts 1 to 7 while range
 * checking is on; all sixteen are reported when read back. */
#define ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL1 1
#define ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL2 2
#define ZEMRO_VAL_TRIGGER_SOURCE_IMMEDIATE 3
#define ZEMRO_VAL_TRIGGER_SOURCE_LINE 4
#define ZEMRO_VAL_TRIGGER_SOURCE_FRAME 5
#define ZEMRO_VAL_TRIGGER_SOURCE_RF_BURST 6
#define ZEMRO_VAL_TRIGGER_SOURCE_VIDEO 7
#define ZEMRO_VAL_TRIGGER_SOURCE_IF 8
#define ZEMRO_VAL_TRIGGER_SOURCE_ALARM 9
#define ZEMRO_VAL_TRIGGER_SOURCE_LAN 10
#define ZEMRO_VAL_TRIGGER_SOURCE_IQ_MAGNITUDE 11
#define ZEMRO_VAL_TRIGGER_SOURCE_I_DEMOD 12
#define ZEMRO_VAL_TRIGGER_SOURCE_Q_DEMOD 13
#define ZEMRO_VAL_TRIGGER_SOURCE_I_INPUT 14
#define ZEMRO_VAL_TRIGGER_SOURCE_Q_INPUT 15
#define ZEMRO_VAL_TRIGGER_SOURCE_AUX_IQ_MAGNITUDE 16

/* ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE and ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE */
#define ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_POSITIVE 1
#define ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_NEGATIVE 2
#define ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_POSITIVE 1
#define ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_NEGATIVE 2

/* ==== status codes ============================================================== */
#define ZEMRO_ERROR_INVALID_PARAMETER ((ViStatus)0xBFFA000F)
#define ZEMRO_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010) /* also any NaN or infinite ViReal64 */
#define ZEMRO_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2001)
#define ZEMRO_ERROR_NOT_DELTA_MARKER ((ViStatus)0xBFFA2002)
#define ZEMRO_ERROR_MARKER_NOT_ENABLED ((ViStatus)0xBFFA2003)
#define ZEMRO_WARN_UNCALIBRATED ((ViStatus)0x3FFA2001)
#define ZEMRO_WARN_OVERRANGE ((ViStatus)0x3FFA2002)
#define ZEMRO_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011)
/* Engine codes callers meet too: 0xBFFA0001 the instrument reported an error
 * (only with QueryInstrStatus=1, see ZEMRO_InitWithOptions); 0xBFFA0059 a
 * reply that is not what was asked for. */

/* ==== session lifecycle ========================================================= */
/* Opens a session on a resource descriptor (e.g. "TCPIP::192.168.1.20::5025::SOCKET")
 * or a logical name.  IDQuery checks that "*IDN?" starts with "ZOLVEK,ZK9020,";
 * resetDevice sends "*RST".  On failure *newVi is 0 and the error text can be
 * read with ZEMRO_GetError(VI_NULL, ...). */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession *newVi);
/* optionString: comma-separated Name=Value, e.g. "Simulate=1,RangeCheck=0,Cache=1,
 * QueryInstrStatus=0,RecordCoercions=0,InterchangeCheck=0,DriverSetup=...".
 * QueryInstrStatus=1 (default 0) asks the instrument for its event status
 * ("*ESR?") at the end of each function that talked to it and after each of
 * the caller's own ZEMRO_Set/Get/CheckAttribute* calls that did; a query,
 * device, execution or command error fails with 0xBFFA0001 (instrument
 * status), and the instrument's own error texts are then read with
 * ZEMRO_error_query.  A reply that is not a number fails with 0xBFFA0059.
 * With the default no "*ESR?" is ever sent and such errors stay in the
 * instrument's error queue. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViString optionString, ViSession *newVi);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_close(ViSession vi);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_reset(ViSession vi);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetWithDefaults(ViSession vi);

/* ==== inherent queries ========================================================== */
/* driverRev and instrRev: 256 bytes each. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
/* Takes the oldest entry of the instrument's error queue; errMessage: 257 bytes. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_query(ViSession vi, ViInt32 *errCode, ViChar errMessage[]);
/* The text of any status code; vi may be VI_NULL; errorMessage: 256 bytes. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]);


/* ==== error information, locks, attribute access by id, raw I/O ================ */
/* The composed text of the recorded error (primary, secondary, elaboration
 * lines), which is then cleared.  bufferSize 0 returns the size needed (text
 * length + 1) and leaves the error in place; a smaller positive size copies
 * bufferSize - 1 characters and returns the size needed; a negative size copies
 * the whole text.  vi may be VI_NULL for failures without a session (e.g. a
 * failed ZEMRO_init) in the reading form; the size query needs a session (with
 * VI_NULL it fails).  The text never exceeds 1024 bytes. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetError(ViSession vi, ViStatus *errorCode, ViInt32 bufferSize, ViChar description[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearError(ViSession vi);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warnString[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetInterchangeCheck(ViSession vi);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearInterchangeWarnings(ViSession vi);
/* Holds the session lock across several calls.  With a flag: locks only when
 * *callerHasLock is false (and sets it), unlocks only when it is true (and
 * clears it).  With VI_NULL every lock must be matched by one unlock. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LockSession(ViSession vi, ViBoolean *callerHasLock);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_UnlockSession(ViSession vi, ViBoolean *callerHasLock);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InvalidateAllAttributes(ViSession vi);
/* channelName: "" or the repeated-capability instance ("TRACE1".."TRACE6"). */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 *value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 *value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 *value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufSize, ViChar value[]);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean *value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession *value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value);
/* Raw text to and from the instrument, unchanged. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WriteInstrData(ViSession vi, ViConstString writeBuffer);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadInstrData(ViSession vi, ViInt32 numBytes, ViChar rdBuf[], ViInt32 *bytesRead);

/* ==== acquisition and trace data ================================================== */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Initiate(ViSession vi);
/* Ends the sweep and clears the instrument's I/O buffers (device clear). */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Abort(ViSession vi);
/* Reads the trace the instrument holds now (no sweep is started) into Amplitude.
 * TraceName is a trace mnemonic such as "TRACE1" (letters, digits, underscores;
 * anything else is refused with ZEMRO_ERROR_INVALID_PARAMETER and nothing is sent).
 * When the trace has more points than ArrayLength, the first ArrayLength values
 * are stored, *ActualPoints is ArrayLength, and the call fails with
 * ZEMRO_ERROR_INVALID_PARAMETER (parameter 4) and an elaboration that gives both
 * numbers.  A malformed block header fails with 0xBFFA0059 (unexpected response).
 * While simulating, it returns 0 and leaves both outputs untouched. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FetchYTrace(ViSession vi, ViConstString TraceName, ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]);
/* Starts a sweep ("*wai" holds the reply until it ends) and fetches the trace.
 * The wait for the block goes on across I/O time-outs, so a sweep may take
 * longer than one time-out.  MaxTime > 0 bounds the wait: after MaxTime
 * milliseconds the call fails with ZEMRO_ERROR_MAX_TIME_EXCEEDED; MaxTime <= 0
 * waits as long as the instrument keeps the connection.  A lost connection
 * ends it at once. */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadYTrace(ViSession vi, ViConstString traceName, ViInt32 MaxTime, ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]);
/* Trace arithmetic in the instrument: Destination = Trace1 + Trace2 (or - Trace2). */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AddTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1, ViConstString Trace2);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SubtractTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1, ViConstString Trace2);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CopyTrace(ViSession vi, ViConstString DestinationTrace, ViConstString SourceTrace);
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ExchangeTraces(ViSession vi, ViConstString Trace1, ViConstString Trace2);

#ifdef __cplusplus
}
#endif

#endif /* ZEMRO_H */
