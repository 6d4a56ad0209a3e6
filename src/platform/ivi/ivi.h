// SPDX-License-Identifier: MIT
// The attribute engine: the IVI-C engine operations this library uses,
// declared here with the published names, parameter orders and types.  The
// engine itself is ours (engine_*.cpp); nothing here is taken from another
// implementation.
#pragma once

#include "vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// A set of IVI_VAL_ attribute flags joined with |. The option flags of the get, set and check
// calls are a different set with overlapping bit values.
typedef ViInt32 IviAttrFlags;

// ---- status codes -----------------------------------------------------------
#define IVI_ERROR_BASE ((ViStatus)0xBFFA0000)
// The same number as the error base with the top bit clear. As signed 32-bit values errors are
// negative and warnings positive, so a test for status < 0 tells them apart.
#define IVI_WARN_BASE ((ViStatus)0x3FFA0000)
// Works out to 0xBFFA2000. Class codes start 0x2000 above the engine's own and specific driver
// codes 0x4000 above, which keeps the blocks apart as long as each stays below 0x2000 codes.
#define IVI_CLASS_ERROR_BASE ((ViStatus)(IVI_ERROR_BASE + 0x2000))
// Works out to 0x3FFA2000, the warning twin of the class error base.
#define IVI_CLASS_WARN_BASE ((ViStatus)(IVI_WARN_BASE + 0x2000))
// Works out to 0xBFFA4000, where a driver's own errors begin.
#define IVI_SPECIFIC_ERROR_BASE ((ViStatus)(IVI_ERROR_BASE + 0x4000))
#define IVI_SPECIFIC_WARN_BASE ((ViStatus)(IVI_WARN_BASE + 0x4000))

// Equal to IVI_ERROR_BASE, that is offset 0. IVI_ENGINE_CATCH also returns it for an exception
// other than std::bad_alloc.
#define IVI_ERROR_CANNOT_RECOVER ((ViStatus)0xBFFA0000)
#define IVI_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001)
#define IVI_ERROR_CANNOT_OPEN_FILE ((ViStatus)0xBFFA0002)
#define IVI_ERROR_READING_FILE ((ViStatus)0xBFFA0003)
#define IVI_ERROR_WRITING_FILE ((ViStatus)0xBFFA0004)
#define IVI_ERROR_INVALID_PATHNAME ((ViStatus)0xBFFA000B)
#define IVI_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000C)
#define IVI_ERROR_IVI_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000D)
#define IVI_ERROR_IVI_ATTR_NOT_READABLE ((ViStatus)0xBFFA000E)
#define IVI_ERROR_INVALID_PARAMETER ((ViStatus)0xBFFA000F)
#define IVI_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010)
#define IVI_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011)
#define IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012)
#define IVI_ERROR_VALUE_NOT_SUPPORTED ((ViStatus)0xBFFA0013)
#define IVI_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001D)
#define IVI_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020)
#define IVI_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044)
#define IVI_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049)
#define IVI_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004A)
#define IVI_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004B)
#define IVI_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004C)
// IVI_ENGINE_CATCH returns this when an engine operation runs into std::bad_alloc, so an
// allocation failure reaches a C caller as a status.
#define IVI_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056)
#define IVI_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058)
#define IVI_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059)
#define IVI_ERROR_FILE_NOT_FOUND ((ViStatus)0xBFFA005B)
#define IVI_ERROR_INVALID_FILE_FORMAT ((ViStatus)0xBFFA005C)
#define IVI_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005E)
#define IVI_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060)
// The engine-own codes below live in the engine's range; the engine's status
// table (engine_status.cpp) holds their texts.  The engine implementation may
// add further clearly named codes there and here.
#define IVI_ENGINE_ERROR_INVALID_SESSION ((ViStatus)0xBFFA0F01)          /* handle never created or already disposed */
#define IVI_ENGINE_ERROR_LOCK_NOT_HELD ((ViStatus)0xBFFA0F02)            /* unlock by a thread that holds no lock */
#define IVI_ENGINE_ERROR_TYPE_MISMATCH ((ViStatus)0xBFFA0F03)            /* operation of another type than the attribute's */
// The limit is kMaxText in engine_session.h. It does not count the terminator, so a text of the
// full length needs 256 bytes.
#define IVI_ENGINE_ERROR_TEXT_TOO_LONG ((ViStatus)0xBFFA0F04)            /* a name or text longer than 255 characters */
// The opposite of IVI_ERROR_CHANNEL_NAME_REQUIRED, which reports a missing name where one is
// needed.
#define IVI_ENGINE_ERROR_CHANNEL_NAME_NOT_ALLOWED ((ViStatus)0xBFFA0F05) /* instance name given for a plain attribute */
#define IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE ((ViStatus)0xBFFA0F06)       /* value lookup found no table entry */
#define IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE ((ViStatus)0xBFFA0F07)       /* command-string lookup found no table entry */
#define IVI_ENGINE_ERROR_ATTRIBUTE_EXISTS ((ViStatus)0xBFFA0F08)         /* attribute id registered twice */
#define IVI_ENGINE_ERROR_REPCAP_EXISTS ((ViStatus)0xBFFA0F09)            /* repeated capability built twice */
#define IVI_ENGINE_ERROR_UNKNOWN_REPCAP ((ViStatus)0xBFFA0F0A)           /* no repeated capability of that name */
// The table in engine_session.h has 1 << 12, that is 4096, slots, which bounds the sessions open
// at one time.
#define IVI_ENGINE_ERROR_TOO_MANY_SESSIONS ((ViStatus)0xBFFA0F0B)        /* the session table is full */
#define IVI_ENGINE_ERROR_NO_STRING_READ ((ViStatus)0xBFFA0F0C)           /* Ivi_SetValInStringCallback outside that attribute's read callback */
// Instances count from 1, so index 0 is out of range too.
#define IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE ((ViStatus)0xBFFA0F0D)       /* instance index outside 1..count */

// Secondary codes naming a parameter (VPP-style): 0xBFFC0000 + position.
#define VI_ERROR_PARAMETER1 ((ViStatus)0xBFFC0001)
// Equals Ivi_ParamPositionError(2). Names exist for positions 1 to 8; the function also builds
// codes for higher positions.
#define VI_ERROR_PARAMETER2 ((ViStatus)0xBFFC0002)
#define VI_ERROR_PARAMETER3 ((ViStatus)0xBFFC0003)
#define VI_ERROR_PARAMETER4 ((ViStatus)0xBFFC0004)
#define VI_ERROR_PARAMETER5 ((ViStatus)0xBFFC0005)
#define VI_ERROR_PARAMETER6 ((ViStatus)0xBFFC0006)
#define VI_ERROR_PARAMETER7 ((ViStatus)0xBFFC0007)
#define VI_ERROR_PARAMETER8 ((ViStatus)0xBFFC0008)
// In the same 0xBFFC0000 block as the parameter codes, but this one and the next describe a failed
// identification and an unreadable reply, not an argument.
#define VI_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011)
#define VI_ERROR_INV_RESPONSE ((ViStatus)0xBFFC0012)

// ---- inherent attributes --------------------------------------------------
#define IVI_ATTR_BASE 1000000
// The bases are 1050000 for inherent, 1150000 for public specific, 1200000 for private specific
// and 1250000 for class attributes. An ID must be unique within a session, because the engine
// finds an attribute by its ID alone.
#define IVI_INHERENT_ATTR_BASE (IVI_ATTR_BASE + 50000)
#define IVI_CLASS_ATTR_BASE (IVI_ATTR_BASE + 250000)
#define IVI_SPECIFIC_PUBLIC_ATTR_BASE (IVI_ATTR_BASE + 150000)
#define IVI_SPECIFIC_PRIVATE_ATTR_BASE (IVI_ATTR_BASE + 200000)

// Works out to 1050002. The type noted beside each attribute decides which typed get, set or check
// function fits it; another one gives IVI_ENGINE_ERROR_TYPE_MISMATCH.
#define IVI_ATTR_RANGE_CHECK (IVI_INHERENT_ATTR_BASE + 2L)                                /* ViBoolean */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS (IVI_INHERENT_ATTR_BASE + 3L)                    /* ViBoolean */
// Turning this off stops caching except for attributes flagged IVI_VAL_ALWAYS_CACHE; see
// Session::cacheable.
#define IVI_ATTR_CACHE (IVI_INHERENT_ATTR_BASE + 4L)                                      /* ViBoolean */
#define IVI_ATTR_SIMULATE (IVI_INHERENT_ATTR_BASE + 5L)                                   /* ViBoolean */
#define IVI_ATTR_RECORD_COERCIONS (IVI_INHERENT_ATTR_BASE + 6L)                           /* ViBoolean */
#define IVI_ATTR_DRIVER_SETUP (IVI_INHERENT_ATTR_BASE + 7L)                               /* ViString */
#define IVI_ATTR_INTERCHANGE_CHECK (IVI_INHERENT_ATTR_BASE + 21L)                         /* ViBoolean */
// The two error codes and the elaboration mirror the fields of ErrorRecord. They have Source
// values of their own because they live outside the session's value array.
#define IVI_ATTR_PRIMARY_ERROR (IVI_INHERENT_ATTR_BASE + 101L)                            /* ViInt32 */
#define IVI_ATTR_SECONDARY_ERROR (IVI_INHERENT_ATTR_BASE + 102L)                          /* ViInt32 */
#define IVI_ATTR_ERROR_ELABORATION (IVI_INHERENT_ATTR_BASE + 103L)                        /* ViString */
#define IVI_ATTR_CHANNEL_COUNT (IVI_INHERENT_ATTR_BASE + 203L)                            /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX (IVI_INHERENT_ATTR_BASE + 302L)                   /* ViString */
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR (IVI_INHERENT_ATTR_BASE + 304L)                   /* ViString */
#define IVI_ATTR_LOGICAL_NAME (IVI_INHERENT_ATTR_BASE + 305L)                             /* ViString */
#define IVI_ATTR_VISA_RM_SESSION (IVI_INHERENT_ATTR_BASE + 321L)                          /* ViSession */
// The session also keeps a copy of this handle in ioPeek for readers that do not take the lock, so
// the two have to change together.
#define IVI_ATTR_IO_SESSION (IVI_INHERENT_ATTR_BASE + 322L)                               /* ViSession */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS (IVI_INHERENT_ATTR_BASE + 327L)              /* ViString */
#define IVI_ATTR_GROUP_CAPABILITIES (IVI_INHERENT_ATTR_BASE + 401L)                       /* ViString */
#define IVI_ATTR_FUNCTION_CAPABILITIES (IVI_INHERENT_ATTR_BASE + 402L)                    /* ViString */
#define IVI_ATTR_ENGINE_MAJOR_VERSION (IVI_INHERENT_ATTR_BASE + 501L)                     /* ViInt32 */
#define IVI_ATTR_ENGINE_MINOR_VERSION (IVI_INHERENT_ATTR_BASE + 502L)                     /* ViInt32 */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION (IVI_INHERENT_ATTR_BASE + 510L)             /* ViString */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER (IVI_INHERENT_ATTR_BASE + 511L)                  /* ViString */
#define IVI_ATTR_INSTRUMENT_MODEL (IVI_INHERENT_ATTR_BASE + 512L)                         /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR (IVI_INHERENT_ATTR_BASE + 513L)                   /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION (IVI_INHERENT_ATTR_BASE + 514L)              /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION (IVI_INHERENT_ATTR_BASE + 515L) /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION (IVI_INHERENT_ATTR_BASE + 516L) /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION (IVI_INHERENT_ATTR_BASE + 551L)                 /* ViString */
#define IVI_ATTR_ENGINE_REVISION (IVI_INHERENT_ATTR_BASE + 553L)                          /* ViString */
// A function pointer carried as a plain address. The compiler cannot check its prototype, which
// has to be that of IviOPCCallbackPtr.
#define IVI_ATTR_OPC_CALLBACK (IVI_INHERENT_ATTR_BASE + 602L)                             /* ViAddr */
#define IVI_ATTR_CHECK_STATUS_CALLBACK (IVI_INHERENT_ATTR_BASE + 603L)                    /* ViAddr */

// ---- attribute flags ----------------------------------------------------------
#define IVI_VAL_NOT_SUPPORTED (1L << 0)
// Shuts out reads altogether, whereas the USER variants at bits 3 and 4 restrict the end user and
// leave the driver's own access open.
#define IVI_VAL_NOT_READABLE (1L << 1)
#define IVI_VAL_NOT_WRITABLE (1L << 2)
#define IVI_VAL_NOT_USER_READABLE (1L << 3)
#define IVI_VAL_NOT_USER_WRITABLE (1L << 4)
// Wins over everything else: Session::cacheable tests it first, so an attribute with both this
// flag and IVI_VAL_ALWAYS_CACHE (0x60) is not cached.
#define IVI_VAL_NEVER_CACHE (1L << 5)
// Keeps the attribute cached even while IVI_ATTR_CACHE is false.
#define IVI_VAL_ALWAYS_CACHE (1L << 6)
// Lets an attribute's callbacks run while the session is simulating, for drivers that make up
// their simulated values there.
#define IVI_VAL_USE_CALLBACKS_FOR_SIMULATION (1L << 14)
#define IVI_VAL_DONT_CHECK_STATUS (1L << 15)
// Two bits, 0x08 | 0x10 = 0x18. A plain & test is true when just one of them is set; compare the
// masked result with IVI_VAL_HIDDEN to require both.
#define IVI_VAL_HIDDEN (IVI_VAL_NOT_USER_READABLE | IVI_VAL_NOT_USER_WRITABLE)

// ---- option flags of get/set/check ----------------------------------------------
#define IVI_VAL_DIRECT_USER_CALL (1L << 0)
// Belongs in optionFlags, not in an attribute's flags: its value 2 is the same as
// IVI_VAL_NOT_READABLE there. It asks for the cached value to be set without sending anything to
// the instrument.
#define IVI_VAL_SET_CACHE_ONLY (1L << 1)

// ---- value (range) tables -----------------------------------------------------
#define IVI_VAL_DISCRETE 0
// The table type decides how the entry fields are read. A ranged entry accepts values from
// discreteOrMinValue to maxValue, both ends included.
#define IVI_VAL_RANGED 1
// Matches like a ranged entry, but the value used is then coercedValue. With an entry from 0 to 10
// coerced to 10, a request for 7 becomes 10.
#define IVI_VAL_COERCED 2

// One entry type serves integer and real attributes. A ViReal64 holds every ViInt32 exactly, but
// ViInt64 values beyond 2^53 in size may be rounded when written into a table.
typedef struct {
    // The value to match in a discrete table, the lower end of the interval in a ranged or coerced
    // one.
    ViReal64 discreteOrMinValue;
    // Has no part in matching a discrete table, where only the first field counts.
    ViReal64 maxValue;
    ViReal64 coercedValue;
    // Besides the command text this field carries the end mark, so a loop over the entries must
    // compare the pointer with IVI_RANGE_TABLE_END_STRING before reading it as text.
    ViString cmdString;
    ViInt32 cmdValue;
} IviRangeTableEntry;

// Holds no entry count. The entry array must close with IVI_RANGE_TABLE_LAST_ENTRY, or a lookup
// that finds no match would run past its end.
typedef struct {
    ViInt32 type;
    // This flag and the next apply to the table as a whole, not to single entries.
    ViBoolean hasMin;
    ViBoolean hasMax;
    ViString customInfo;
    // Points to the entries without owning them. An attribute keeps only a pointer to its table,
    // so table and entries must outlive each session that registers them; static constant data
    // fits.
    const IviRangeTableEntry *rangeValues;
} IviRangeTable;

// Tables are constant data that every session shares; nothing writes through one.
typedef const IviRangeTable *IviRangeTablePtr;

// An address used only as a mark and never read through. It differs from VI_NULL, so an entry
// without a command string does not end the table.
#define IVI_RANGE_TABLE_END_STRING ((ViString)(-1))
// Five initializers in field order without braces, written as {IVI_RANGE_TABLE_LAST_ENTRY}. The
// zeros mean nothing; the string pointer marks the end, so a real entry may hold 0.0 throughout.
#define IVI_RANGE_TABLE_LAST_ENTRY 0.0, 0.0, 0.0, IVI_RANGE_TABLE_END_STRING, 0

// Lists of these end at an entry whose string is null, unlike range tables with their -1 address.
typedef struct {
    ViInt32 value;
    ViString string;
} IviStringValueTableEntry;
// An array type of open length. As a function parameter it becomes a pointer, which is why VI_NULL
// can be passed for no table.
typedef IviStringValueTableEntry IviStringValueTable[];

// ---- callback prototypes ------------------------------------------------------
typedef ViStatus(_VI_FUNCC *ReadAttrViInt32_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViInt32 *value);
// The engine stores callbacks as void (*)() and casts them back according to the attribute's type.
// A function with another prototype, forced in by a cast, would be called with the wrong
// arguments.
typedef ViStatus(_VI_FUNCC *WriteAttrViInt32_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViInt32 value);
typedef ViStatus(_VI_FUNCC *ReadAttrViInt64_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViInt64 *value);
typedef ViStatus(_VI_FUNCC *WriteAttrViInt64_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViInt64 value);
typedef ViStatus(_VI_FUNCC *ReadAttrViReal64_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViReal64 *value);
typedef ViStatus(_VI_FUNCC *WriteAttrViReal64_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViReal64 value);
typedef ViStatus(_VI_FUNCC *ReadAttrViBoolean_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViBoolean *value);
typedef ViStatus(_VI_FUNCC *WriteAttrViBoolean_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViBoolean value);
typedef ViStatus(_VI_FUNCC *ReadAttrViSession_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViSession *value);
typedef ViStatus(_VI_FUNCC *WriteAttrViSession_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViSession value);
typedef ViStatus(_VI_FUNCC *ReadAttrViAddr_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViAddr *value);
typedef ViStatus(_VI_FUNCC *WriteAttrViAddr_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViAddr value);
// The fifth parameter of a string read callback is the cached text; the
// callback hands the new text over with Ivi_SetValInStringCallback.
typedef ViStatus(_VI_FUNCC *ReadAttrViString_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, const ViConstString cacheValue);
// Takes the text by pointer; a callback that needs it after returning should make its own copy.
typedef ViStatus(_VI_FUNCC *WriteAttrViString_CallbackPtr)(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, ViConstString value);

typedef ViStatus(_VI_FUNCC *IviOPCCallbackPtr)(ViSession vi, ViSession io);
// The prototype for IVI_ATTR_CHECK_STATUS_CALLBACK, which is stored as a ViAddr and so gets no
// type check when set.
typedef ViStatus(_VI_FUNCC *IviCheckStatusCallbackPtr)(ViSession vi, ViSession io);

// ---- sessions -----------------------------------------------------------------
ViStatus _VI_FUNC Ivi_SpecificDriverNew(ViConstString specificPrefix, ViConstString optionsString, ViSession *newVi);
// New lookups of the handle fail at once, while calls already in flight keep the session alive
// until the last of them ends. Threads waiting for the lock are woken and turned away.
ViStatus _VI_FUNC Ivi_Dispose(ViSession vi);
// What a logical name brought is held per thread for the next Ivi_SpecificDriverNew, so both calls
// must come from the same thread, this one first. The two output buffers carry no size, so the
// caller must make them large enough.
ViStatus _VI_FUNC Ivi_GetInfoFromResourceName(ViRsrc resourceName, ViString optionString, ViChar newResourceName[], ViChar newOptionString[], ViBoolean *isLogicalName);
// The defaults are pairs of attribute name and value text, handed from the logical name lookup to
// the new session.
ViStatus _VI_FUNC Ivi_ApplyDefaultSetup(ViSession vi);

// ---- repeated capabilities ------------------------------------------------------
ViStatus _VI_FUNC Ivi_BuildRepCapTable(ViSession vi, ViConstString repCapName, ViConstString repCapList);
// index counts from 1; the name follows the returned-text rule.
ViStatus _VI_FUNC Ivi_GetNthRepCapName(ViSession vi, ViConstString repCapName, ViInt32 index, ViInt32 bufferSize, ViChar name[]);

// ---- locks -------------------------------------------------------------------
ViStatus _VI_FUNC Ivi_LockSession(ViSession vi, ViBoolean *callerHasLock);
// The session lock is recursive and counts its depth: a thread that has acquired it twice must
// release it twice before another thread gets in. A release by a thread that does not hold it
// gives IVI_ENGINE_ERROR_LOCK_NOT_HELD.
ViStatus _VI_FUNC Ivi_UnlockSession(ViSession vi, ViBoolean *callerHasLock);

// ---- session state ------------------------------------------------------------
ViSession _VI_FUNC Ivi_IOSession(ViSession vi);
// Returns the setting itself, not a status, so the result leaves no room to report a bad handle.
// The same goes for the other ViBoolean queries here.
ViBoolean _VI_FUNC Ivi_Simulating(ViSession vi);
ViBoolean _VI_FUNC Ivi_RangeChecking(ViSession vi);
ViBoolean _VI_FUNC Ivi_QueryInstrStatus(ViSession vi);
ViBoolean _VI_FUNC Ivi_NeedToCheckStatus(ViSession vi);
// Changes Session::needToCheckStatus, which is false in a new session.
ViStatus _VI_FUNC Ivi_SetNeedToCheckStatus(ViSession vi, ViBoolean needToCheck);

// ---- error information ----------------------------------------------------------
ViStatus _VI_FUNC Ivi_SetErrorInfo(ViSession vi, ViBoolean overWrite, ViStatus primaryError, ViStatus secondaryError, ViConstString errorElaboration);
// The elaboration buffer has no size parameter; the record holds up to 255 characters, so provide
// 256 bytes. Failures without a session are kept in a record of the calling thread.
ViStatus _VI_FUNC Ivi_GetErrorInfo(ViSession vi, ViStatus *primaryError, ViStatus *secondaryError, ViChar errorElaboration[]);
// An error already recorded is kept unless overWrite is set, so an old one hides later failures
// until it is cleared.
ViStatus _VI_FUNC Ivi_ClearErrorInfo(ViSession vi);
ViStatus _VI_FUNC Ivi_ParamPositionError(ViInt32 parameterPosition);
// messageBuf must hold 256 bytes. The additional table is searched first and may be VI_NULL.
ViStatus _VI_FUNC Ivi_GetSpecificDriverStatusDesc(ViSession vi, ViStatus statusCode, ViChar messageBuf[], IviStringValueTable additionalTableToSearch);

// ---- attribute access ---------------------------------------------------------
ViStatus _VI_FUNC Ivi_SetAttributeViInt32(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 value);
ViStatus _VI_FUNC Ivi_SetAttributeViInt64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 value);
// Comparison with the cached value uses the attribute's relative tolerance, because a real that
// went through an instrument seldom comes back bit for bit.
ViStatus _VI_FUNC Ivi_SetAttributeViReal64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 value);
ViStatus _VI_FUNC Ivi_SetAttributeViString(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViConstString value);
ViStatus _VI_FUNC Ivi_SetAttributeViBoolean(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean value);
ViStatus _VI_FUNC Ivi_SetAttributeViSession(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViSession value);
ViStatus _VI_FUNC Ivi_SetAttributeViAddr(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViAddr value);

ViStatus _VI_FUNC Ivi_GetAttributeViInt32(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 *value);
ViStatus _VI_FUNC Ivi_GetAttributeViInt64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 *value);
ViStatus _VI_FUNC Ivi_GetAttributeViReal64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 *value);
// Follows the returned-text rule: bufSize 0 asks for the needed size, and a short buffer gets a
// cut, terminated copy. A positive return is then a size, not a warning.
ViStatus _VI_FUNC Ivi_GetAttributeViString(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 bufSize, ViChar value[]);
ViStatus _VI_FUNC Ivi_GetAttributeViBoolean(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean *value);
ViStatus _VI_FUNC Ivi_GetAttributeViSession(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViSession *value);
ViStatus _VI_FUNC Ivi_GetAttributeViAddr(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViAddr *value);

ViStatus _VI_FUNC Ivi_CheckAttributeViInt32(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 value);
ViStatus _VI_FUNC Ivi_CheckAttributeViInt64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 value);
ViStatus _VI_FUNC Ivi_CheckAttributeViReal64(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 value);
ViStatus _VI_FUNC Ivi_CheckAttributeViString(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViConstString value);
ViStatus _VI_FUNC Ivi_CheckAttributeViBoolean(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean value);
// The checks end here; ViAddr attributes have get and set functions but no check.
ViStatus _VI_FUNC Ivi_CheckAttributeViSession(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViInt32 optionFlags, ViSession value);

ViStatus _VI_FUNC Ivi_InvalidateAllAttributes(ViSession vi);
// The cached value of one attribute becomes invalid: the next get asks the instrument.
ViStatus _VI_FUNC Ivi_InvalidateAttribute(ViSession vi, ViConstString repCapName, ViAttr attributeId);
// Works only while the read callback of this same attribute is running; otherwise it gives
// IVI_ENGINE_ERROR_NO_STRING_READ. The callback's own cacheValue is input, so this is the way the
// new text gets out.
ViStatus _VI_FUNC Ivi_SetValInStringCallback(ViSession vi, ViAttr attributeId, ViConstString value);

// ---- registration -----------------------------------------------------------
ViStatus _VI_FUNC Ivi_AddAttributeViInt32(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViInt32 defaultValue, IviAttrFlags flags, ReadAttrViInt32_CallbackPtr readCallback, WriteAttrViInt32_CallbackPtr writeCallback, IviRangeTablePtr rangeTable);
ViStatus _VI_FUNC Ivi_AddAttributeViInt64(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViInt64 defaultValue, IviAttrFlags flags, ReadAttrViInt64_CallbackPtr readCallback, WriteAttrViInt64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable);
// The only registration with a comparePrecision, since real values are compared with a relative
// tolerance and the other types are not.
ViStatus _VI_FUNC Ivi_AddAttributeViReal64(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViReal64 defaultValue, IviAttrFlags flags, ReadAttrViReal64_CallbackPtr readCallback, WriteAttrViReal64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable, ViInt32 comparePrecision);
// Text has no value table, and neither do the ViBoolean, ViSession and ViAddr registrations that
// follow.
ViStatus _VI_FUNC Ivi_AddAttributeViString(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViConstString defaultValue, IviAttrFlags flags, ReadAttrViString_CallbackPtr readCallback, WriteAttrViString_CallbackPtr writeCallback);
ViStatus _VI_FUNC Ivi_AddAttributeViBoolean(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViBoolean defaultValue, IviAttrFlags flags, ReadAttrViBoolean_CallbackPtr readCallback, WriteAttrViBoolean_CallbackPtr writeCallback);
ViStatus _VI_FUNC Ivi_AddAttributeViSession(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViSession defaultValue, IviAttrFlags flags, ReadAttrViSession_CallbackPtr readCallback, WriteAttrViSession_CallbackPtr writeCallback);
ViStatus _VI_FUNC Ivi_AddAttributeViAddr(ViSession vi, ViAttr attributeId, ViConstString attributeName, ViAddr defaultValue, IviAttrFlags flags, ReadAttrViAddr_CallbackPtr readCallback, WriteAttrViAddr_CallbackPtr writeCallback);
// The repeated capability must have been built with Ivi_BuildRepCapTable first, since the
// attribute gets one value slot for each of its instances.
ViStatus _VI_FUNC Ivi_AddRepeatedAttributeViInt32(ViSession vi, ViConstString repCapName, ViAttr attributeId, ViConstString attributeName, ViInt32 defaultValue, IviAttrFlags flags, ReadAttrViInt32_CallbackPtr readCallback, WriteAttrViInt32_CallbackPtr writeCallback, IviRangeTablePtr rangeTable);
// Runs one way: a write to attributeId makes the cached attributeToInvalidate stale, not the
// reverse. allChannels extends this to every instance of the target.
ViStatus _VI_FUNC Ivi_AddAttributeInvalidation(ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate, ViBoolean allChannels);
ViStatus _VI_FUNC Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags *flags);
// Replaces the whole set. To add a flag, read the current ones with Ivi_GetAttributeFlags first:
// 0x04 | 0x20 = 0x24 keeps a read-only attribute read-only and stops its caching.
ViStatus _VI_FUNC Ivi_SetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags flags);
ViStatus _VI_FUNC Ivi_SetAttrReadCallbackViString(ViSession vi, ViAttr attributeId, ReadAttrViString_CallbackPtr readCallback);

// ---- value tables ---------------------------------------------------------------
ViStatus _VI_FUNC Ivi_GetAttrRangeTable(ViSession vi, ViConstString repCapName, ViAttr attributeId, IviRangeTablePtr *rangeTablePtr);
// Table lookups: the first entry in table order wins.  From a value: discrete
// tables match the entry's value, ranged and coerced ones its closed interval;
// none gives IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE.  From a command string:
// keywords are compared ignoring case (SCPI mnemonics are case-insensitive, so
// "dbm" and "DBM" are the same reply; no table holds keywords that differ only
// in case), and the whole token must match.  A token that matches none gives
// IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE.  Every output pointer may be VI_NULL.
// These take no session and record no error information.
ViStatus _VI_FUNC Ivi_GetViInt32EntryFromValue(ViInt32 value, IviRangeTablePtr rangeTable, ViInt32 *discreteOrMinValue, ViInt32 *maxValue, ViInt32 *coercedValue, ViInt32 *tableIndex, ViString *cmdString, ViInt32 *cmdValue);
// The reverse lookup, used to turn an instrument's reply into a value. The string is the input
// here, so there is no cmdString output.
ViStatus _VI_FUNC Ivi_GetViInt32EntryFromString(ViConstString cmdString, IviRangeTablePtr rangeTable, ViInt32 *discreteOrMinValue, ViInt32 *maxValue, ViInt32 *coercedValue, ViInt32 *tableIndex, ViInt32 *cmdValue);

// ---- coercion and interchange records -------------------------------------------
ViStatus _VI_FUNC Ivi_GetNextCoercionString(ViSession vi, ViInt32 bufferSize, ViChar coercionRecord[]);
ViStatus _VI_FUNC Ivi_GetNextInterchangeCheckString(ViSession vi, ViInt32 bufferSize, ViChar interchangeWarning[]);
ViStatus _VI_FUNC Ivi_ResetInterchangeCheck(ViSession vi);
// Concerns the interchange warnings alone; coercion records are kept in a separate queue of the
// session.
ViStatus _VI_FUNC Ivi_ClearInterchangeWarnings(ViSession vi);

// ---- raw instrument I/O over the session's handle ---------------------------------
ViStatus _VI_FUNC Ivi_WriteInstrData(ViSession vi, ViConstString writeBuffer);
// readBuffer must hold at least numberBytesToRead bytes. Instrument data may contain zero bytes,
// so take the length from numBytesRead and not from a string function.
ViStatus _VI_FUNC Ivi_ReadInstrData(ViSession vi, ViInt32 numberBytesToRead, ViChar readBuffer[], ViInt32 *numBytesRead);

#ifdef __cplusplus
}
#endif
