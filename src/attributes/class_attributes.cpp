// SPDX-License-Identifier: MIT
// The analyzer-class attributes: frequency, level, bandwidth, sweep, detector,
// traces, display, markers, triggers and the external mixer.  One row per
// attribute, in the order they are registered; the generic callbacks serve
// every row but the few marker commands no generic form can say.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ZEMRO.h"
#include "attributes/attribute_rows.h"
#include "attributes/instance_names.h"
#include "attributes/value_tables.h"
#include "session/replies.h"
#include "platform/visa/visa.h"

// ---- value tables: what the engine checks a value against before the write
// callback runs, and what the keyword forms translate through.  A table with
// empty keywords only feeds the range check; its attribute's keywords live in
// the row's own switch write and compare read.

using zemro::tables::kw;

// These keywords work both ways: the row's keyword read looks the reply token up to get the value,
// and its keyword write turns the value back into text. Setting ZEMRO_VAL_AMPLITUDE_UNITS_DBUV
// therefore sends ":UNIT:POW DBUV\n", and a reply of DBUV reads back as the same value. A token
// that no entry holds makes the read fail. The table does not store its length, so the closing
// IVI_RANGE_TABLE_LAST_ENTRY must stay last to end a walk over it.
const IviRangeTableEntry attrAmplitudeUnitsRangeTableEntries[] = {
    {ZEMRO_VAL_AMPLITUDE_UNITS_DBM, 0.0, 0.0, kw("DBM"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_DBMV, 0.0, 0.0, kw("DBMV"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_DBUV, 0.0, 0.0, kw("DBUV"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_VOLT, 0.0, 0.0, kw("V"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_WATT, 0.0, 0.0, kw("W"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_DBMA, 0.0, 0.0, kw("DBMA"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_AMPERE, 0.0, 0.0, kw("A"), 0},
    {ZEMRO_VAL_AMPLITUDE_UNITS_DBUA, 0.0, 0.0, kw("DBUA"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// In a discrete table a value has to equal the first number of an entry. The 0.0 columns carry
// nothing here, and the two VI_FALSE flags say that there is no minimum or maximum.
const IviRangeTable attrAmplitudeUnitsRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrAmplitudeUnitsRangeTableEntries};

// Each entry is a lower bound, an upper bound and the value that replaces whatever falls between
// them: 3.0 lies in 2.0 to 5.0 and becomes 5.0, and 12.0 becomes 20.0. Neighbours share an edge,
// so 5.0 fits both the entry giving 5.0 and the one giving 10.0. Keep the entries ascending, so
// that a search taking the first match leaves 5.0 as it is. Above 50.0 no entry matches.
const IviRangeTableEntry attrAttenuationRangeTableEntries[] = {
    {0.0, 1.0, 1.0, kw(""), 0},
    {1.0, 2.0, 2.0, kw(""), 0},
    {2.0, 5.0, 5.0, kw(""), 0},
    {5.0, 10.0, 10.0, kw(""), 0},
    {10.0, 20.0, 20.0, kw(""), 0},
    {20.0, 50.0, 50.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
// The coerced type makes the third column count, so the numeric write sends the replaced value and
// not the one the caller gave.
const IviRangeTable attrAttenuationRangeTable = {IVI_VAL_COERCED, VI_TRUE, VI_TRUE, nullptr, attrAttenuationRangeTableEntries};

// The keywords are empty because neither direction consults them: detectorTypeRead has its own
// keyword list, and the write picks a whole command from kDetectorCommands.
const IviRangeTableEntry attrDetectorTypeRangeTableEntries[] = {
    {ZEMRO_VAL_DETECTOR_TYPE_NORMAL, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_DETECTOR_TYPE_AVERAGE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_DETECTOR_TYPE_POSITIVE_PEAK, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_DETECTOR_TYPE_SAMPLE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_DETECTOR_TYPE_NEGATIVE_PEAK, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_DETECTOR_TYPE_SCALAR, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrDetectorTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrDetectorTypeRangeTableEntries};

// The read side takes the reply to ":TRAC%d:TYPE?" as the numeric code itself, so no keywords are
// needed there, while the write goes through kTraceTypeCommands.
const IviRangeTableEntry attrTraceTypeRangeTableEntries[] = {
    {ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRACE_TYPE_AVERAGE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRACE_TYPE_MAX_HOLD, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRACE_TYPE_MIN_HOLD, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrTraceTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrTraceTypeRangeTableEntries};

// The row's compare read and switch write use the literals 1 and 2, so these two constants must
// have the values used there. A constant with another value would pass this check, match no case
// in kVerticalScaleCommands and send nothing, while the write still reported success.
const IviRangeTableEntry attrVerticalScaleRangeTableEntries[] = {
    {ZEMRO_VAL_VERTICAL_SCALE_LINEAR, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_VERTICAL_SCALE_LOGARITHMIC, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrVerticalScaleRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrVerticalScaleRangeTableEntries};

// One entry covers the whole span from 1.0 to 50000000.0, and a ranged table ignores the third
// column. A request for 60000000.0 is refused before the numeric write runs, so no command goes
// out for it.
const IviRangeTableEntry attrVideoBandwidthRangeTableEntries[] = {
    {1.0, 50000000.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrVideoBandwidthRangeTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, attrVideoBandwidthRangeTableEntries};

// Both keyword forms of the marker type row translate through this table. With marker 2 current,
// the delta value is sent as ":CALC:MARK2:MODE DELT\n", and a reply of DELT reads back as the same
// value. Changing a keyword here changes what is sent and also what is recognised.
const IviRangeTableEntry attrMarkerTypeRangeTableEntries[] = {
    {ZEMRO_VAL_MARKER_TYPE_POSITION, 0.0, 0.0, kw("POS"), 0},
    {ZEMRO_VAL_MARKER_TYPE_DELTA, 0.0, 0.0, kw("DELT"), 0},
    {ZEMRO_VAL_MARKER_TYPE_FIXED, 0.0, 0.0, kw("FIX"), 0},
    {ZEMRO_VAL_MARKER_TYPE_OFF, 0.0, 0.0, kw("OFF"), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrMarkerTypeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrMarkerTypeRangeTableEntries};

const IviRangeTableEntry attrTriggerSourceRangeTableEntries[] = {
    {ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL1, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL2, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_IMMEDIATE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_LINE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_FRAME, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_RF_BURST, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_TRIGGER_SOURCE_VIDEO, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrTriggerSourceRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrTriggerSourceRangeTableEntries};

// Kept apart from the video slope table because each attribute has its own constants, although
// both rows recognise replies through the one kSlopeKeywords list.
const IviRangeTableEntry attrExternalTriggerSlopeRangeTableEntries[] = {
    {ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_POSITIVE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_NEGATIVE, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrExternalTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrExternalTriggerSlopeRangeTableEntries};

const IviRangeTableEntry attrVideoTriggerSlopeRangeTableEntries[] = {
    {ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_POSITIVE, 0.0, 0.0, kw(""), 0},
    {ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_NEGATIVE, 0.0, 0.0, kw(""), 0},
    {IVI_RANGE_TABLE_LAST_ENTRY},
};
const IviRangeTable attrVideoTriggerSlopeRangeTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, attrVideoTriggerSlopeRangeTableEntries};

namespace zemro {
namespace {

using namespace rows;

// The flags are a bit mask, so zero means that no restriction applies and the engine may answer a
// get from its cache. For a row numbered by the marker that is correct only because
// setCurrentMarkerNumber() drops the cached value when the number changes.
constexpr IviAttrFlags kCached = 0;
// This bars the user's writes but leaves caching on. It suits values that cannot change, such as
// the fixed trace count of 6.
constexpr IviAttrFlags kReadOnly = IVI_VAL_NOT_USER_WRITABLE;
// For values that can change without a write through this attribute, such as a sweep time the
// instrument chooses itself: a get then asks the instrument again. setCurrentMarkerNumber() skips
// rows with this bit, since they have nothing cached.
constexpr IviAttrFlags kNeverCache = IVI_VAL_NEVER_CACHE;
// Not being writable by the user does not rule out a write rule: the marker type row has this flag
// and still carries a keyword write.
constexpr IviAttrFlags kReadOnlyNeverCache = IVI_VAL_NOT_USER_WRITABLE | IVI_VAL_NEVER_CACHE;

// A row with no table gets no range check, so its value reaches the write callback as given. Such
// a row must not use a keyword form, since those translate through the row's table.
constexpr IviRangeTablePtr kNoTable = nullptr;

// The type decides which default column of a row counts: the number for Int, Real and Bool, the
// text for Text. The 0 in a Text row only fills its place.
constexpr AttrType Int = AttrType::Int32;
constexpr AttrType Real = AttrType::Real64;
constexpr AttrType Bool = AttrType::Boolean;
constexpr AttrType Text = AttrType::String;

// ---- marker callbacks no generic form covers ---------------------------------

// A failed I/O step is recorded and handed back; warnings (a full read
// buffer, say) are success and are never passed on.
ViStatus failed(ViSession vi, ViStatus status)
{
    // Nothing here tests the status, so callers must do it first; a warning passed in would be
    // recorded and returned like an error. VI_FALSE keeps an error that is already recorded, so
    // the first cause is the one reported.
    Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// Enabling puts the marker into plain position mode.
ViStatus _VI_FUNCC markerEnabledWrite(ViSession vi, ViSession io, ViConstString, ViAttr, ViBoolean value)
{
    // The marker comes from the session's current number and not from the repeated-capability
    // argument, which is ignored. setCurrentMarkerNumber() therefore has to run before the
    // attribute is set, or the command goes to the marker chosen earlier.
    const ViInt32 n = currentMarkerNumber(vi);
    // Any non-zero value enables. With marker 3 current, false sends ":CALC:MARK3:MODE OFF\n". The
    // row's read is wider than this write: it reports true for every mode that does not start with
    // OFF, so a delta or fixed marker also reads as enabled, and writing true to one changes its
    // mode.
    const ViStatus status = value == 0 ? viPrintf(io, ":CALC:MARK%d:MODE OFF\n", n)
                                       : viPrintf(io, ":CALC:MARK%d:MODE POSition\n", n);
    // A positive status is a VISA warning and is turned into plain success here.
    return status < VI_SUCCESS ? failed(vi, status) : VI_SUCCESS;
}

// The trace is named by its number ("3") or by its name ("TRACE3"), the name
// every other function uses; a text that names neither is refused before
// anything is sent, since only the number it names ever goes out.
ViStatus _VI_FUNCC markerTraceWrite(ViSession vi, ViSession io, ViConstString, ViAttr, ViConstString value)
{
    // Zero stands for a text that names no trace, which works as a marker because traces are
    // numbered from 1.
    const int trace = traceOfText(value);
    if (trace == 0) {
        // The message needs a real string: std::strlen on a null pointer is undefined, so a null
        // value is shown as an empty text.
        const char *given = value != nullptr ? value : "";
        char shown[200];
        quoteInto(shown, sizeof shown, given, std::strlen(given), 40);
        // The fixed part of the message is 80 characters and `shown` holds at most 199 before its
        // terminator, so 280 bytes are enough and the closing hint is not cut off. Recount this if
        // the wording or the size of `shown` changes.
        char text[288];
        std::snprintf(text, sizeof text,
                      "Attribute ZEMRO_ATTR_MARKER_TRACE: %s names no trace (1 to 6, or TRACE1 to TRACE6)", shown);
        // The text goes along as the elaboration, so the caller can see which value was refused
        // and which forms are accepted, beyond the bare status code.
        Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, 0, text);
        return IVI_ERROR_INVALID_VALUE;
    }
    // With marker 2 current, both "3" and "TRACE3" end up as ":CALC:MARK2:TRAC 3\n".
    const ViStatus status = viPrintf(io, ":CALC:MARK%d:TRAC %d\n", currentMarkerNumber(vi), trace);
    return status < VI_SUCCESS ? failed(vi, status) : VI_SUCCESS;
}

// The detector is asked with ":SENS:DET:FUNC?", to which an analyzer answers
// with the detector's keyword in short form (POS, RMS, ...), not a number.
// Read as a number alone, such a reply would leave the old value in place and
// report success; so the keyword is recognised as the write sends it, and a
// numeric reply (an instrument that answers the code) is still taken as it is.
// A reply that is neither fails clearly.
ViStatus _VI_FUNCC detectorTypeRead(ViSession vi, ViSession io, ViConstString, ViAttr, ViInt32 *value)
{
    // Pairs the letters a reply must start with and the value to return. It differs from
    // KeywordCase in holding no length, because the comparison takes the length from the string
    // itself.
    struct Keyword {
        const char *shortForm;
        ViInt32 code;
    };
    // The codes are those of kDetectorCommands and must stay in step with it, or a detector would
    // read back as a different one from the one written. No short form is the beginning of
    // another, so the order does not affect the match.
    static constexpr Keyword kKeywords[] = {{"NORM", 1}, {"AVER", 2}, {"POS", 3}, {"SAMP", 4}, {"NEG", 5}, {"SCAL", 6}, {"RMS", 7}};
    ViChar token[512] = "";
    // On the way in this is the room in `token`; the "#" modifier makes viQueryf replace it with
    // the number of characters stored. It must be set afresh before each query.
    ViInt32 size = sizeof token;
    ViStatus status = viQueryf(io, ":SENS:DET:FUNC?\n", "%#s", &size, token);
    if (status < VI_SUCCESS) return failed(vi, status);
    const char first = token[0];
    // Decides once whether the token is to be judged as a number. A sign counts only with a digit
    // behind it, so "-5" is numeric and "-" alone is not. For an empty token the first character
    // is the terminator, and the second one is not looked at.
    const bool numeric =
        (first >= '0' && first <= '9') || ((first == '-' || first == '+') && token[1] >= '0' && token[1] <= '9');
    // A number must be the whole token: "5abc", or a 5 with a NUL after it,
    // is no detector code.
    ViInt32 code = 0;
    // This has to come before the token is interpreted. The string functions below stop at the
    // first NUL, so the count from viQueryf is what can show that more bytes followed it.
    if ((status = checkToken(vi, ":SENS:DET:FUNC?", token, size)) < 0) return status;
    // Both conditions are needed: "5abc" starts like a number but does not parse, so it falls
    // through to the error at the end instead of returning 5.
    if (numeric && scpi::parseInt32(token, code)) {
        *value = code;
        return VI_SUCCESS;
    }
    for (const auto &k : kKeywords) {
        // A token that looked numeric but did not parse has no business with the keywords, so it
        // goes straight to the error.
        if (numeric) break;
        const size_t n = std::strlen(k.shortForm);
        // Only the length of the short form is compared, and without regard to case: "POS", "pos"
        // and "POSitive" all give 3. "PO" does not match, because its terminator differs from the
        // S.
        if (strncasecmp(token, k.shortForm, n) == 0) {
            *value = k.code;
            return VI_SUCCESS;
        }
    }
    // The precision in the format caps the quoted reply at 200 characters. With 32 characters of
    // fixed text and the terminator that makes 233 bytes, so even a token filling its buffer
    // leaves the closing quote in place.
    char text[256];
    std::snprintf(text, sizeof text, "Detector query: unknown reply \"%.200s\"", token);
    // `*value` has not been touched on this path, so the caller must go by the status and not by
    // the number.
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_UNEXPECTED_RESPONSE, 0, text);
    return IVI_ERROR_UNEXPECTED_RESPONSE;
}

// ---- keywords the attributes' own callbacks send and recognise --------------

// A marker whose mode is anything but OFF shows.
constexpr KeywordCase kMarkerOff[] = {{"OFF", 3, VI_FALSE}};

// The switch write sends the matching command exactly as it stands here, through "%s", so each
// string needs its own "\n". A value without a case sends nothing and still returns success.
constexpr SwitchCase kDetectorCommands[] = {
    {1, ":SENS:DET:FUNC NORMal\n"},
    {2, ":SENS:DET:FUNC AVER\n"},
    {3, ":SENS:DET:FUNC POS\n"},
    {4, ":SENS:DET:FUNC SAMPle\n"},
    {5, ":SENS:DET:FUNC NEG\n"},
    {6, ":SENS:DET:FUNC SCAL\n"},
    {7, ":SENS:DET:FUNC RMS\n"},
};

// No trace number: the mode goes to whichever trace the instrument has selected.
constexpr SwitchCase kTraceTypeCommands[] = {
    {1, ":TRAC:MODE WRITe\n"},
    {2, ":TRAC:MODE AVERage\n"},
    {3, ":TRAC:MODE MAXHold\n"},
    {4, ":TRAC:MODE MINHold\n"},
};

// The comparison is case-sensitive and covers three characters, so "LIN" and "LINear" both give 1,
// while "lin" matches nothing. There is no fallback, so an unknown reply is an error and not a
// guessed scale.
constexpr KeywordCase kVerticalScaleKeywords[] = {{"LIN", 3, 1}, {"LOG", 3, 2}};
// The numbers must agree with kVerticalScaleKeywords, so that a scale that was written reads back
// as the same value.
constexpr SwitchCase kVerticalScaleCommands[] = {
    {1, ":DISP:WIND:TRAC:Y:SCAL:SPAC LINear\n"},
    {2, ":DISP:WIND:TRAC:Y:SCAL:SPAC LOGarithmic\n"},
};

// "LAN" is compared over two characters, so any reply starting "LA" is LAN.
constexpr KeywordCase kTriggerSourceKeywords[] = {
    {"EXT1", 4, 1},
    {"EXT2", 4, 2},
    {"IMM", 3, 3},
    {"LINE", 4, 4},
    {"FRAM", 4, 5},
    {"RFB", 3, 6},
    {"VID", 3, 7},
    {"IF", 2, 8},
    {"ALAR", 4, 9},
    {"LAN", 2, 10},
    {"IQM", 3, 11},
    {"IDEM", 4, 12},
    {"QDEM", 4, 13},
    {"IINP", 4, 14},
    {"QINP", 4, 15},
    {"AIQM", 4, 16},
};
// The codes pair up with those of kTriggerSourceKeywords: 5 sends ":TRIG:SOUR FRAMe\n", and a
// reply starting with FRAM gives 5 again. Renumbering one list without the other would break that
// round trip.
constexpr SwitchCase kTriggerSourceCommands[] = {
    {1, ":TRIG:SOUR EXTernal1\n"},
    {2, ":TRIG:SOUR EXTernal2\n"},
    {3, ":TRIG:SOUR IMMediate\n"},
    {4, ":TRIG:SOUR LINE\n"},
    {5, ":TRIG:SOUR FRAMe\n"},
    {6, ":TRIG:SOUR RFBurst\n"},
    {7, ":TRIG:SOUR VIDeo\n"},
    {8, ":TRIG:SOUR IF\n"},
    {9, ":TRIG:SOUR ALARm\n"},
    {10, ":TRIG:SOUR LAN\n"},
    {11, ":TRIG:SOUR IQMag\n"},
    {12, ":TRIG:SOUR IDEMod\n"},
    {13, ":TRIG:SOUR QDEMod\n"},
    {14, ":TRIG:SOUR IINPut\n"},
    {15, ":TRIG:SOUR QINPut\n"},
    {16, ":TRIG:SOUR AIQMag\n"},
};

// Shared by the external and the video trigger rows, whose replies use the same words. The
// commands need a list for each, because the path before the keyword differs.
constexpr KeywordCase kSlopeKeywords[] = {{"POS", 3, 1}, {"NEG", 3, 2}};
constexpr SwitchCase kExternalSlopeCommands[] = {
    {1, ":TRIG:EXT:SLOP POSitive\n"},
    {2, ":TRIG:EXT:SLOP NEGative\n"},
};
// Uses 1 for positive and 2 for negative, as kExternalSlopeCommands does, since one keyword list
// reads both attributes back.
constexpr SwitchCase kVideoSlopeCommands[] = {
    {1, ":TRIG:VID:SLOP POSitive\n"},
    {2, ":TRIG:VID:SLOP NEGative\n"},
};

// Fills the first two fields of a row from one spelling, so the id and the registered name cannot
// drift apart: ROW(SWEEP_TIME) gives ZEMRO_ATTR_SWEEP_TIME and "ZEMRO_ATTR_SWEEP_TIME". The short
// name is undefined again after the tables to keep it from clashing with later code.
#define ROW(name) ZEMRO_ATTR_##name, "ZEMRO_ATTR_" #name

// clang-format off
constexpr AttributeRow kClassRows[] = {
    // ---- base: frequency, level, bandwidth, sweep, detector, traces ----------
    //   attribute                       type  default    text     flags         table
    {ROW(AMPLITUDE_UNITS),               Int,  1,         nullptr, kNeverCache,  &attrAmplitudeUnitsRangeTable,
         keywordRead(":UNIT:POW?\n"),                       keywordWrite(":UNIT:POW %s\n")},
    {ROW(ATTENUATION),                   Real, 0.0,       nullptr, kCached,      &attrAttenuationRangeTable,
         numericRead(":SENSe:POWer:RF:ATTenuation?\n"),     numericWrite(":SENSe:POWer:RF:ATTenuation %lf\n")},
    {ROW(ATTENUATION_AUTO),              Bool, 0,         nullptr, kCached,      kNoTable,
         directBooleanRead("POWer:ATTenuation:AUTO?\n"),    booleanWrite(":SENS:POW:ATT:AUTO %d\n")},
    {ROW(DETECTOR_TYPE),                 Int,  0,         nullptr, kCached,      &attrDetectorTypeRangeTable,
         specialRead(detectorTypeRead),                     switchWrite(kDetectorCommands)},
    {ROW(DETECTOR_TYPE_AUTO),            Bool, 0,         nullptr, kCached,      kNoTable,
         booleanRead(":SENS:DET:TRAC:AUTO?\n"),             formattedWrite("SENS:DET:TRAC%d:AUTO %d\n", Instance::Constant, 1)},
    {ROW(FREQUENCY_START),               Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":SENSe:FREQuency:STARt?\n"),          numericWrite(":SENS:FREQ:STAR %lf\n")},
    {ROW(FREQUENCY_STOP),                Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":SENSe:FREQuency:STOP?\n"),           formattedWrite(":SENS:FREQ:STOP %lf\n")},
    {ROW(FREQUENCY_OFFSET),              Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":SENS:FREQ:OFFS?\n"),                 numericWrite(":SENS:FREQ:OFFS %lf\n")},
    {ROW(INPUT_IMPEDANCE),               Real, 0.0,       nullptr, kNeverCache,  kNoTable,
         emptyRead(),                                       emptyWrite()},
    {ROW(NUMBER_OF_SWEEPS),              Int,  0,         nullptr, kCached,      kNoTable,
         numericRead("SENS:SWE:POIN?\n"),                   numericWrite(":SENS:SWE:POIN %d\n")},
    {ROW(REFERENCE_LEVEL),               Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":DISP:WIND:TRAC:Y:SCAL:RLEV?\n"),     numericWrite(":DISP:WIND:TRAC:Y:SCAL:RLEV %lf\n")},
    {ROW(REFERENCE_LEVEL_OFFSET),        Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS?\n"), numericWrite(":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS %lf\n")},
    {ROW(RESOLUTION_BANDWIDTH),          Real, 3000000.0, nullptr, kNeverCache,  kNoTable,
         numericRead(":SENS:BAND:RES?\n"),                  numericWrite(":SENS:BAND:RES %lf\n")},
    {ROW(RESOLUTION_BANDWIDTH_AUTO),     Bool, 0,         nullptr, kCached,      kNoTable,
         booleanRead(":SENS:BAND:RES:AUTO?\n"),             booleanWrite(":SENS:BAND:RES:AUTO %d\n")},
    {ROW(SWEEP_MODE_CONTINUOUS),         Bool, 0,         nullptr, kCached,      kNoTable,
         booleanRead(":INIT:CONT?\n"),                      booleanWrite(":INIT:CONT %d\n")},
    {ROW(SWEEP_TIME),                    Real, 0.0,       nullptr, kNeverCache,  kNoTable,
         numericRead(":SENS:SWE:TIME?\n"),                  numericWrite(":SENS:SWE:TIME %lf\n")},
    {ROW(SWEEP_TIME_AUTO),               Bool, 0,         nullptr, kNeverCache,  kNoTable,
         booleanRead(":SENS:SWE:TIME:AUTO?\n"),             booleanWrite(":SENS:SWE:TIME:AUTO %d\n")},
    {ROW(TRACE_COUNT),                   Int,  0,         nullptr, kReadOnly,    kNoTable,
         fixedRead(6),                                      noWrite()},
    {ROW(TRACE_SIZE),                    Int,  0,         nullptr, kReadOnly,    kNoTable,
         emptyRead(),                                       noWrite(),                                       "Trace"},
    {ROW(TRACE_TYPE),                    Int,  0,         nullptr, kNeverCache,  &attrTraceTypeRangeTable,
         numericRead(":TRAC%d:TYPE?\n", Instance::Trace),   switchWrite(kTraceTypeCommands),                 "Trace"},
    {ROW(VERTICAL_SCALE),                Int,  0,         nullptr, kCached,      &attrVerticalScaleRangeTable,
         compareRead(":DISP:WIND:TRAC:Y:SCAL:SPAC?\n", kVerticalScaleKeywords), switchWrite(kVerticalScaleCommands)},
    {ROW(VIDEO_BANDWIDTH),               Real, 3000000.0, nullptr, kNeverCache,  &attrVideoBandwidthRangeTable,
         numericRead(":SENS:BAND:VID?\n"),                  numericWrite(":SENS:BAND:VID %lf\n")},
    {ROW(VIDEO_BANDWIDTH_AUTO),          Bool, 0,         nullptr, kNeverCache,  kNoTable,
         booleanRead(":SENS:BAND:VID:AUTO?\n"),             booleanWrite(":SENS:BAND:VID:AUTO %d\n")},

    // ---- markers ---------------------------------------------------------------
    {ROW(ACTIVE_MARKER),                 Text, 0,         nullptr, kCached,      kNoTable,
         textRead(":CALC:MARK:ACT?\n"),                     emptyWrite()},
    {ROW(MARKER_AMPLITUDE),              Real, 0.0,       nullptr, kReadOnlyNeverCache, kNoTable,
         numericRead(":CALC:MARK:Y?\n"),                    noWrite()},
    {ROW(MARKER_ENABLED),                Bool, 0,         nullptr, kCached,      kNoTable,
         compareRead(":CALCulate:MARKer%d:MODE?\n", kMarkerOff, VI_TRUE, Instance::Marker),
                                                            specialWrite(markerEnabledWrite)},
    {ROW(MARKER_FREQUENCY_COUNTER_ENABLED), Bool, 0,      nullptr, kCached,      kNoTable,
         booleanRead(":CALC:MARK:FCO:STAT?\n"),             booleanWrite(":CALC:MARK:FCO:STAT %d\n")},
    {ROW(MARKER_FREQUENCY_COUNTER_RESOLUTION), Real, 0.0, nullptr, kCached,      kNoTable,
         numericRead(":CALCulate:MARKer:FCOunt:GATetime?\n"),
         numericWrite(":CALCulate:MARKer%d:FCOunt:GATetime %lf\n", Instance::Marker)},
    {ROW(MARKER_POSITION),               Real, 0.0,       nullptr, kNeverCache,  kNoTable,
         numericRead(":CALC:MARK%d:X?\n", Instance::Marker), numericWrite(":CALC:MARK%d:X %lf\n", Instance::Marker)},
    {ROW(MARKER_THRESHOLD),              Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":CALC:MARK:PEAK:THR?\n"),             numericWrite(":CALC:MARK:PEAK:THR %lf\n")},
    {ROW(MARKER_TRACE),                  Text, 0,         nullptr, kCached,      kNoTable,
         textRead(":CALC:MARK%d:TRAC?\n", Instance::Marker), specialWrite(markerTraceWrite)},
    {ROW(MARKER_COUNT),                  Int,  0,         nullptr, kReadOnly,    kNoTable,
         fixedRead(12),                                     noWrite()},
    {ROW(PEAK_EXCURSION),                Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":CALC:MARK:PEAK:EXC?\n"),             numericWrite(":CALC:MARK:PEAK:EXC %lf\n")},
    {ROW(SIGNAL_TRACK_ENABLED),          Bool, 0,         nullptr, kCached,      kNoTable,
         booleanRead(":CALC:MARK:TRCK:STAT?\n"),            booleanWrite(":CALC:MARK:TRCK:STAT %d\n")},

    // ---- marker type and delta markers ---------------------------------------------
    {ROW(MARKER_TYPE),                   Int,  0,         nullptr, kReadOnlyNeverCache, &attrMarkerTypeRangeTable,
         keywordRead(":CALC:MARK%d:MODE?\n", Instance::Marker), keywordWrite(":CALC:MARK%d:MODE %s\n", Instance::Marker)},
    {ROW(REFERENCE_MARKER_AMPLITUDE),    Real, 0.0,       nullptr, kReadOnly,    kNoTable,
         numericRead(":CALC:MARK%d:Y?\n", Instance::Marker), noWrite()},
    {ROW(REFERENCE_MARKER_POSITION),     Real, 0.0,       nullptr, kReadOnly,    kNoTable,
         numericRead(":CALC:MARK%d:X?\n", Instance::Marker), noWrite()},

    // ---- triggers ----------------------------------------------------------------------
    {ROW(TRIGGER_SOURCE),                Int,  2,         nullptr, kNeverCache,  &attrTriggerSourceRangeTable,
         compareRead(":TRIG:SOUR?\n", kTriggerSourceKeywords), switchWrite(kTriggerSourceCommands)},
    // Read with a leading colon, written without one.
    {ROW(EXTERNAL_TRIGGER_LEVEL),        Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":TRIG:EXT:LEV?\n"),                   numericWrite("TRIG:EXT:LEV %lf\n")},
    {ROW(EXTERNAL_TRIGGER_SLOPE),        Int,  0,         nullptr, kCached,      &attrExternalTriggerSlopeRangeTable,
         compareRead(":TRIG:EXT:SLOP?\n", kSlopeKeywords),  switchWrite(kExternalSlopeCommands)},
    {ROW(VIDEO_TRIGGER_LEVEL),           Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":TRIG:VID:LEV?\n"),                   numericWrite(":TRIG:VID:LEV %lf\n")},
    {ROW(VIDEO_TRIGGER_SLOPE),           Int,  0,         nullptr, kCached,      &attrVideoTriggerSlopeRangeTable,
         compareRead(":TRIG:VID:SLOP?\n", kSlopeKeywords),  switchWrite(kVideoSlopeCommands)},

    // ---- display ---------------------------------------------------------------------------
    {ROW(UNITS_PER_DIVISION),            Real, 0.0,       nullptr, kCached,      kNoTable,
         numericRead(":DISP:WIND:TRAC:Y:PDIVision?\n"),     emptyWrite()},
    {ROW(NUMBER_OF_DIVISIONS),           Int,  0,         nullptr, kReadOnly,    kNoTable,
         fixedRead(10),                                     noWrite()},

    // ---- external mixer: kept by the engine only, but for the bias limit -----------------------
    {ROW(EXTERNAL_MIXER_ENABLED),        Bool, 0,         nullptr, kCached,      kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_NUMBER_OF_PORTS), Int, 0,         nullptr, kCached,      kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_HARMONIC),       Int,  0,         nullptr, kCached,      kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_AVERAGE_CONVERSION_LOSS), Real, 0.0, nullptr, kCached,   kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_CONVERSION_LOSS_TABLE_ENABLED), Bool, 0, nullptr, kCached, kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_BIAS_ENABLED),   Bool, 0,         nullptr, kCached,      kNoTable, emptyRead(), emptyWrite()},
    {ROW(EXTERNAL_MIXER_BIAS),           Real, 0.0,       nullptr, kCached,      kNoTable, emptyRead(), emptyWrite()},
    // The instrument takes this one without a line feed.
    {ROW(EXTERNAL_MIXER_BIAS_LIMIT),     Real, 0.0,       nullptr, kCached,      kNoTable,
         emptyRead(),                                       numericWrite(":SENS:MIX:BIAS:LIM %lf")},
};

// Writing the first attribute of a pair drops the cached value of the second, so the next get asks
// the instrument. An automatic mode lets the instrument pick the value itself, which would leave a
// cached attenuation or detector out of date. The pairs work one way: writing ATTENUATION does not
// drop ATTENUATION_AUTO. For targets flagged kNeverCache, such as MARKER_POSITION, there is no
// cached value to drop.
constexpr Invalidation kInvalidations[] = {
    {ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, ZEMRO_ATTR_FREQUENCY_START},
    {ZEMRO_ATTR_SIGNAL_TRACK_ENABLED, ZEMRO_ATTR_FREQUENCY_STOP},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_AMPLITUDE},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_ENABLED},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_ENABLED},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_RESOLUTION},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_POSITION},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_THRESHOLD},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_TRACE},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_COUNT},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_PEAK_EXCURSION},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_SIGNAL_TRACK_ENABLED},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_MARKER_TYPE},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_REFERENCE_MARKER_AMPLITUDE},
    {ZEMRO_ATTR_ACTIVE_MARKER, ZEMRO_ATTR_REFERENCE_MARKER_POSITION},
    {ZEMRO_ATTR_ATTENUATION_AUTO, ZEMRO_ATTR_ATTENUATION},
    {ZEMRO_ATTR_DETECTOR_TYPE_AUTO, ZEMRO_ATTR_DETECTOR_TYPE},
    {ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, ZEMRO_ATTR_RESOLUTION_BANDWIDTH},
    {ZEMRO_ATTR_SWEEP_TIME_AUTO, ZEMRO_ATTR_SWEEP_TIME},
    {ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO, ZEMRO_ATTR_VIDEO_BANDWIDTH},
};
// clang-format on

#undef ROW

// Stops the build when a row is lost or added by accident. A deliberate change has to update this
// number and the count given in attribute_rows.h.
static_assert(std::size(kClassRows) == 52);
// The same guard for the pairs; a missing one would otherwise show up only as an outdated value at
// run time.
static_assert(std::size(kInvalidations) == 20);

}  // namespace

// The span refers to an array with static storage, and it has to stay that way: the row index in
// callback_forms.cpp keeps pointers to these rows. It sorts its own pointers by id, so the order
// here remains the registration order.
std::span<const AttributeRow> classAttributeRows() { return kClassRows; }

// Also a view of static data, so callers may hold on to it without copying.
std::span<const Invalidation> attributeInvalidations() { return kInvalidations; }

}  // namespace zemro
