// SPDX-License-Identifier: MIT
// The digital and audio demodulation functions.  Each sets or gets one
// attribute (the audio type two), so a function is one line naming its row
// below: the attribute, the parameter's position in the call and the name a
// failure is recorded with.  The digital ones are attribute-only and take no
// lock; the audio ones hold the lock across their steps.  Neither runs the
// status check.
#include <type_traits>

#include "ZEMRO.h"
#include "session/frame.h"

using zemro::Frame;

namespace {

// Ties one argument of the exported functions to its attribute, so that a setter and its getter
// share a row and record a failure alike. The row travels through configure or query into set,
// checkOutput and get, which hand its three fields to the Frame. Because both functions of a pair
// use the same position, the value has to stand at the same place in both parameter lists.
struct Parameter {
    ViAttr attribute;
    // Counted from 1 with vi as the first argument, so the value in ZEMRO_ConfigureSymbolRate(vi,
    // SymbolRate) is at 2.
    int position;
    const char *label;
};

constexpr Parameter kSymbolRate{ZEMRO_ATTR_SYMBOL_RATE, 2, "SymbolRate"};
constexpr Parameter kSymbolLength{ZEMRO_ATTR_SYMBOL_LENGTH, 2, "SymbolLength"};
constexpr Parameter kFilterMeasure{ZEMRO_ATTR_FILTER_MEASURE_TYPE, 2, "FilterMeasureType"};
constexpr Parameter kFilterRef{ZEMRO_ATTR_FILTER_REF_TYPE, 2, "FilterRefType"};
constexpr Parameter kAlphaBT{ZEMRO_ATTR_ALPHA_BT, 2, "AlphaBT"};
constexpr Parameter kPointsPerSymbol{ZEMRO_ATTR_POINTS_PER_SYMBOL, 2, "PointsPerSymbol"};
constexpr Parameter kModeType{ZEMRO_ATTR_MODE_TYPE, 2, "ModeType"};
constexpr Parameter kAudioSwitch{ZEMRO_ATTR_AUDIO_DEMULATION_SWITCH, 2, "AudioDemulationSwitch"};
// At 3, not 2, because the switch stands between vi and the type in both audio type functions.
constexpr Parameter kAudioType{ZEMRO_ATTR_AUDIO_DEMULATION_TYPE, 3, "AudioDemulationType"};
constexpr Parameter kAudioMode{ZEMRO_ATTR_AUDIO_DEMULATION_MODE, 2, "AudioDemulationMode"};
constexpr Parameter kAudioTime{ZEMRO_ATTR_AUDIO_DEMULATION_TIME, 2, "AudioDemulaitonTime"};

// Every function below passes one of these two constants to its Frame, so the locking of a whole
// group is decided here.
constexpr Frame::Lock kDigital = Frame::Lock::None;
constexpr Frame::Lock kAudio = Frame::Lock::Take;

template <class T>
Frame &set(Frame &f, const Parameter &p, T value)
{
    // The argument's type alone picks the call: ViBoolean is a 16-bit integer type, distinct from
    // ViInt32 and ViReal64. A plain bool or int would be deduced as another type and take the else
    // branch, so callers pass a variable declared ViBoolean.
    if constexpr (std::is_same_v<T, ViBoolean>) return f.setBoolean(p.attribute, value, p.position, p.label);
    else return f.set(p.attribute, value, p.position, p.label);
}

// A null output is refused before anything is asked, so that a getter of
// two values never leaves the first one written when the second is null.
template <class T>
Frame &checkOutput(Frame &f, const Parameter &p, T *value)
{
    return f.pointer(value, p.position, p.label);
}

// T comes from the pointer, so the type of the caller's output decides which kind of read is made.
// Call checkOutput on the same pointer first.
template <class T>
Frame &get(Frame &f, const Parameter &p, T *value)
{
    return f.get(p.attribute, value, p.position, p.label);
}

template <class T>
ViStatus configure(ViSession vi, Frame::Lock lock, const Parameter &p, T value)
{
    // The Frame lives until the function returns, so a lock taken here covers the whole step. set
    // gives back this same Frame, which is why result() can be chained to it.
    Frame f(vi, lock);
    return set(f, p, value).result();
}

template <class T>
ViStatus query(ViSession vi, Frame::Lock lock, const Parameter &p, T *value)
{
    Frame f(vi, lock);
    // The returned Frame is dropped because the outcome is kept in f. The read below follows
    // without a test and relies on a failed Frame skipping its later steps.
    checkOutput(f, p, value);
    return get(f, p, value).result();
}

}  // namespace

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSymbolRate(ViSession vi, ViReal64 SymbolRate)
{
    return configure(vi, kDigital, kSymbolRate, SymbolRate);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSymbolRate(ViSession vi, ViReal64 *SymbolRate)
{
    return query(vi, kDigital, kSymbolRate, SymbolRate);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSymbolLength(ViSession vi, ViInt32 SymbolLength)
{
    return configure(vi, kDigital, kSymbolLength, SymbolLength);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSymbolLength(ViSession vi, ViInt32 *SymbolLength)
{
    return query(vi, kDigital, kSymbolLength, SymbolLength);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterMeasure(ViSession vi, ViInt32 FilterMeasureType)
{
    return configure(vi, kDigital, kFilterMeasure, FilterMeasureType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterMeasure(ViSession vi, ViInt32 *FilterMeasureType)
{
    return query(vi, kDigital, kFilterMeasure, FilterMeasureType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterRef(ViSession vi, ViInt32 FilterRefType)
{
    return configure(vi, kDigital, kFilterRef, FilterRefType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterRef(ViSession vi, ViInt32 *FilterRefType)
{
    return query(vi, kDigital, kFilterRef, FilterRefType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAlphaBT(ViSession vi, ViReal64 AlphaBT)
{
    return configure(vi, kDigital, kAlphaBT, AlphaBT);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAlphaBT(ViSession vi, ViReal64 *AlphaBT)
{
    return query(vi, kDigital, kAlphaBT, AlphaBT);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePointsPerSymbol(ViSession vi, ViInt32 PointsPerSymbol)
{
    return configure(vi, kDigital, kPointsPerSymbol, PointsPerSymbol);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPointsPerSymbol(ViSession vi, ViInt32 *PointsPerSymbol)
{
    return query(vi, kDigital, kPointsPerSymbol, PointsPerSymbol);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureModeType(ViSession vi, ViInt32 ModeType)
{
    return configure(vi, kDigital, kModeType, ModeType);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetModeType(ViSession vi, ViInt32 *ModeType)
{
    return query(vi, kDigital, kModeType, ModeType);
}

// The switch reaches no instrument; only a switch of VI_TRUE sends the type.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonType(ViSession vi, ViBoolean AudioDemulationSwitch,
                                                                  ViInt32 AudioDemulationType)
{
    // One Frame spans both steps, so the switch and the type go out under a single lock. Two calls
    // of configure would release it between them.
    Frame f(vi, kAudio);
    set(f, kAudioSwitch, AudioDemulationSwitch);
    // With VI_FALSE the AudioDemulationType argument is ignored, whatever its value, and cannot
    // make the call fail.
    if (AudioDemulationSwitch == VI_TRUE) set(f, kAudioType, AudioDemulationType);
    return f.result();
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonType(ViSession vi, ViBoolean *AudioDemulationSwitch,
                                                            ViInt32 *AudioDemulationType)
{
    Frame f(vi, kAudio);
    checkOutput(f, kAudioSwitch, AudioDemulationSwitch);
    checkOutput(f, kAudioType, AudioDemulationType);
    get(f, kAudioSwitch, AudioDemulationSwitch);
    // The type is read whatever the switch turned out to be, so a successful call fills both
    // outputs.
    return get(f, kAudioType, AudioDemulationType).result();
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonMode(ViSession vi, ViInt32 AudioDemulationMode)
{
    return configure(vi, kAudio, kAudioMode, AudioDemulationMode);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonMode(ViSession vi, ViInt32 *AudioDemulationMode)
{
    return query(vi, kAudio, kAudioMode, AudioDemulationMode);
}
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonTime(ViSession vi, ViReal64 AudioDemulaitonTime)
{
    return configure(vi, kAudio, kAudioTime, AudioDemulaitonTime);
}
// A failure is recorded with the label in kAudioTime, which the setter shares, and not with this
// parameter's own spelling.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonTime(ViSession vi, ViReal64 *AudioDemulationTime)
{
    return query(vi, kAudio, kAudioTime, AudioDemulationTime);
}

}  // extern "C"
