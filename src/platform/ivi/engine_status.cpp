// SPDX-License-Identifier: MIT
// The engine's status codes and their texts, each stated once, and the
// lookup that turns any status into a readable message.
#include <cstdio>
#include <cstring>

#include "engine_session.h"
#include "ivi_internal.h"
#include "platform/visa/visa.h"

namespace zemro::ivi {
namespace {

// The text points at a string literal, so a pointer handed out by engineStatusText stays valid for
// the whole run and is not freed by the caller.
struct StatusText {
    ViStatus code;
    const char *text;
};

// The list takes a macro name as X and applies it to each code and text pair, so a new code needs
// one more line here and no change to the lookup. The lookup returns the first match, so a code
// listed twice would never show its second text.
#define IVI_STATUS_TEXTS(X) \
    X(IVI_ERROR_CANNOT_RECOVER, "Unrecoverable failure.") \
    X(IVI_ERROR_INSTRUMENT_STATUS, "Instrument error detected. Query the instrument's error queue.") \
    X(IVI_ERROR_CANNOT_OPEN_FILE, "The file cannot be opened.") \
    X(IVI_ERROR_READING_FILE, "Error reading the file.") \
    X(IVI_ERROR_WRITING_FILE, "Error writing the file.") \
    X(IVI_ERROR_INVALID_PATHNAME, "The path name is not valid.") \
    X(IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized.") \
    X(IVI_ERROR_IVI_ATTR_NOT_WRITABLE, "Attribute is read-only.") \
    X(IVI_ERROR_IVI_ATTR_NOT_READABLE, "Attribute is write-only.") \
    X(IVI_ERROR_INVALID_PARAMETER, "Invalid parameter.") \
    X(IVI_ERROR_INVALID_VALUE, "Invalid value for parameter or property.") \
    X(IVI_ERROR_FUNCTION_NOT_SUPPORTED, "Function or method not supported.") \
    X(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "Attribute or property not supported.") \
    X(IVI_ERROR_VALUE_NOT_SUPPORTED, "The enumeration value is not supported.") \
    X(IVI_ERROR_NOT_INITIALIZED, "The session is not initialized.") \
    X(IVI_ERROR_UNKNOWN_CHANNEL_NAME, "Unknown channel or repeated capability name.") \
    X(IVI_ERROR_CHANNEL_NAME_REQUIRED, "A channel or repeated capability name is required.") \
    X(IVI_ERROR_MISSING_OPTION_NAME, "The option string contains a value without a name.") \
    X(IVI_ERROR_MISSING_OPTION_VALUE, "The option string contains a name without a value.") \
    X(IVI_ERROR_BAD_OPTION_NAME, "The option string contains an unknown option name.") \
    X(IVI_ERROR_BAD_OPTION_VALUE, "The option string contains an invalid option value.") \
    X(IVI_ERROR_OUT_OF_MEMORY, "Out of memory.") \
    X(IVI_ERROR_NULL_POINTER, "Null pointer passed for a required parameter.") \
    X(IVI_ERROR_UNEXPECTED_RESPONSE, "Unexpected response from the instrument.") \
    X(IVI_ERROR_FILE_NOT_FOUND, "File not found.") \
    X(IVI_ERROR_INVALID_FILE_FORMAT, "The file format is not valid.") \
    X(IVI_ERROR_ID_QUERY_FAILED, "Instrument ID query failed.") \
    X(IVI_ERROR_RESOURCE_UNKNOWN, "Unknown resource or logical name.") \
    X(IVI_ENGINE_ERROR_INVALID_SESSION, "The session handle is not valid (never created or already disposed).") \
    X(IVI_ENGINE_ERROR_LOCK_NOT_HELD, "The calling thread does not hold the session lock.") \
    X(IVI_ENGINE_ERROR_TYPE_MISMATCH, "The attribute is of another type than the operation.") \
    X(IVI_ENGINE_ERROR_TEXT_TOO_LONG, "A name or text is longer than 255 characters.") \
    X(IVI_ENGINE_ERROR_CHANNEL_NAME_NOT_ALLOWED, "The attribute is not repeated; no channel or repeated capability name is allowed.") \
    X(IVI_ENGINE_ERROR_VALUE_NOT_IN_TABLE, "The value is not in the value table.") \
    X(IVI_ENGINE_ERROR_TOKEN_NOT_IN_TABLE, "The command string is not in the value table.") \
    X(IVI_ENGINE_ERROR_ATTRIBUTE_EXISTS, "An attribute with this ID is already registered.") \
    X(IVI_ENGINE_ERROR_REPCAP_EXISTS, "A repeated capability of this name already exists.") \
    X(IVI_ENGINE_ERROR_UNKNOWN_REPCAP, "No repeated capability of this name exists.") \
    X(IVI_ENGINE_ERROR_TOO_MANY_SESSIONS, "Too many sessions are open.") \
    X(IVI_ENGINE_ERROR_NO_STRING_READ, "No read callback of this string attribute is running.") \
    X(IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE, "The index is out of range.") \
    X(VI_ERROR_PARAMETER1, "Parameter 1 is invalid.") \
    X(VI_ERROR_PARAMETER2, "Parameter 2 is invalid.") \
    X(VI_ERROR_PARAMETER3, "Parameter 3 is invalid.") \
    X(VI_ERROR_PARAMETER4, "Parameter 4 is invalid.") \
    X(VI_ERROR_PARAMETER5, "Parameter 5 is invalid.") \
    X(VI_ERROR_PARAMETER6, "Parameter 6 is invalid.") \
    X(VI_ERROR_PARAMETER7, "Parameter 7 is invalid.") \
    X(VI_ERROR_PARAMETER8, "Parameter 8 is invalid.") \
    X(VI_ERROR_FAIL_ID_QUERY, "Instrument identification query failed.") \
    X(VI_ERROR_INV_RESPONSE, "Error interpreting the instrument's response.")

// Turns one list entry into one braced row: X(IVI_ERROR_READING_FILE, "Error reading the file.")
// becomes {IVI_ERROR_READING_FILE, "Error reading the file."} with the separating comma.
#define IVI_STATUS_ROW(code, text) {code, text},
constexpr StatusText kStatusTexts[] = {IVI_STATUS_TEXTS(IVI_STATUS_ROW)};
#undef IVI_STATUS_ROW

}  // namespace

// A linear search in list order. VI_SUCCESS has no row, so success has to be handled by the
// caller.
const char *engineStatusText(ViStatus code)
{
    for (const auto &row : kStatusTexts)
        if (row.code == code) return row.text;
    // Null means that the engine has no text for the code, and the caller goes on to its next
    // source.
    return nullptr;
}

}  // namespace zemro::ivi

using namespace zemro::ivi;

extern "C" {

// Gives the lookup C linkage. The null result for an unlisted code passes through unchanged, so
// test it before using it as text.
const char *iviEngineStatusText(ViStatus code) { return engineStatusText(code); }

ViStatus _VI_FUNC Ivi_ParamPositionError(ViInt32 parameterPosition)
{
    // The upper bound keeps the position within the low 16 bits, so the addition below cannot
    // carry into the 0xBFFC part of the code.
    if (parameterPosition < 1 || parameterPosition > 0xFFFF) return IVI_ERROR_INVALID_PARAMETER;
    // Position 3 gives 0xBFFC0003, which is VI_ERROR_PARAMETER3. The sum is formed unsigned
    // because 0xBFFC0000 does not fit a positive 32-bit signed value; the cast then makes it a
    // negative status.
    return static_cast<ViStatus>(0xBFFC0000u + static_cast<ViUInt32>(parameterPosition));
}

// Sources are tried in order: the caller's table, the engine's table, the success text, the VISA
// layer and last a hexadecimal fallback. An unknown code therefore still returns VI_SUCCESS with a
// readable message.
ViStatus _VI_FUNC Ivi_GetSpecificDriverStatusDesc(ViSession vi, ViStatus statusCode, ViChar messageBuf[],
                                                  IviStringValueTable additionalTableToSearch)
{
    // Opens a try block that IVI_ENGINE_CATCH closes at the end of the function, so the two macros
    // must stay paired.
    IVI_ENGINE_TRY
    if (!messageBuf) return IVI_ERROR_NULL_POINTER;
    // The function has no size parameter, so each caller must supply at least 256 bytes,
    // terminator included.
    constexpr std::size_t kBuf = 256;  // the callers' buffer size
    if (additionalTableToSearch) {
        // The table ends at the entry whose string is null, not at a special value. An entry with
        // value 0 is therefore an ordinary one and can match.
        for (const IviStringValueTableEntry *e = additionalTableToSearch; e->string; ++e) {
            if (e->value == statusCode) {
                copyCut(messageBuf, kBuf, e->string);
                return VI_SUCCESS;
            }
        }
    }
    if (const char *t = engineStatusText(statusCode)) {
        copyCut(messageBuf, kBuf, t);
        return VI_SUCCESS;
    }
    // Tested after both tables, so a driver's own table may give another text for success.
    if (statusCode == VI_SUCCESS) {
        copyCut(messageBuf, kBuf, "Success.");
        return VI_SUCCESS;
    }
    // Asked of the session's I/O session, the description of an I/O status
    // carries what the instrument said of the failure (a protocol's error
    // text), which the recorded error information has no room for.
    char visaText[kBuf] = {};
    // visaText starts zeroed, so a call that writes nothing leaves an empty string, which the next
    // test rejects.
    ViStatus vs = viStatusDesc(vi != VI_NULL ? iviPeekIOSession(vi) : VI_NULL, statusCode, visaText);
    // VI_WARN_UNKNOWN_STATUS is not negative, so the sign test alone would accept a reply that
    // describes nothing.
    if (vs >= 0 && vs != VI_WARN_UNKNOWN_STATUS && visaText[0]) {
        visaText[kBuf - 1] = 0;
        copyCut(messageBuf, kBuf, visaText);
        return VI_SUCCESS;
    }
    // The cast matches what %X expects. An undescribed status of 5 reads "Unknown status code
    // 0x00000005."
    std::snprintf(messageBuf, kBuf, "Unknown status code 0x%08X.", static_cast<unsigned>(statusCode));
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

}  // extern "C"
