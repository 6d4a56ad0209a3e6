// SPDX-License-Identifier: MIT
// The common frame of exported functions: lock, pointer checks, steps with
// the step rule, optional status check, unlock on every path.  An exported
// function is then a few lines that read like its list of steps:
//
//     Frame f(vi);
//     f.set(ZEMRO_ATTR_FREQUENCY_START, start, 2, "Start Frequency");
//     f.set(ZEMRO_ATTR_FREQUENCY_STOP, stop, 3, "Stop Frequency");
//     return f.checkStatus().result();   // unlocks in its destructor
//
// A function made of attribute steps only is a row of data served by the
// frame, each step typed by its attribute:
//
//     constexpr auto kBandRatio = settings(
//         step<ViBoolean>(ZEMRO_ATTR_BAND_RATIO_AUTO, 2, "BandRatioAuto"),
//         step<ViInt32>(ZEMRO_ATTR_BAND_RATIO, 3, "BandRatio", Only::IfPreviousIsZero));
//     return configure(vi, kBandRatio, BandRatioAuto, BandRatio);   // or readBack(vi, kBandRatio, &a, &b)
//
// Step rule: after a negative status every later step does nothing and the
// status is the result; a warning becomes 0.  Failures are recorded with
// overwrite off, in the shape of the step kind.  An attribute step's record
// is the frame's: the engine returns its refusal of the driver's access
// unrecorded, so the parameter's position and label are what the caller
// reads.  A write or read callback that failed on its own instrument I/O has
// recorded that first, and its record stays.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/ivi/ivi.h"
#include "platform/visa/visa.h"
#include "session/internal.h"
#include "session/replies.h"

namespace zemro {

// An attribute id that carries the attribute's type.  A step given one takes
// its engine call from the attribute, and the caller's value converts to the
// attribute's type, so that a ViBoolean parameter can never reach the ViInt32
// set (which the engine would refuse at run time as a type mismatch).
template <class T>
struct Attribute {
    ViAttr id;
};

// One attribute step of a function written as data: the attribute, the
// caller's parameter position and label, and when a configure makes it.
// A get makes every step; getLabel names the output where the getter calls
// it otherwise than the configure does.
enum class Only : unsigned char {
    Always,
    IfPreviousIsZero,  // the value of the step before is 0 (an auto flag that is off)
    IfPreviousIsOne,   // the value of the step before is exactly 1 (a switch that is on)
};

template <class T>
struct Setting {
    Attribute<T> attribute;
    int position;
    const char *label;
    Only only = Only::Always;
    const char *getLabel = nullptr;

    const char *outputLabel() const { return getLabel ? getLabel : label; }
};

template <class T>
constexpr Setting<T> step(ViAttr id, int position, const char *label, Only only = Only::Always,
                          const char *getLabel = nullptr)
{
    return {{id}, position, label, only, getLabel};
}

// A function, or a Configure/Get pair, as data: its steps in order, whether
// it holds the session lock, whether a configure ends with the status check.
// Frame::apply and Frame::read serve every such row.
template <class... T>
struct Settings {
    std::tuple<Setting<T>...> steps;
    bool lock = true;
    bool statusCheck = false;
};

template <class... T>
constexpr Settings<T...> settings(Setting<T>... steps)
{
    return {{steps...}, true, false};
}
template <class... T>
constexpr Settings<T...> unlockedSettings(Setting<T>... steps)
{
    return {{steps...}, false, false};
}
template <class... T>
constexpr Settings<T...> checkedSettings(Setting<T>... steps)
{
    return {{steps...}, true, true};
}

class Frame {
public:
    enum class Lock { Take,
                      None };

    explicit Frame(ViSession vi, Lock lock = Lock::Take) : vi_(vi)
    {
        if (lock == Lock::Take) {
            locked_ = true;
            take(Ivi_LockSession(vi_, VI_NULL));
        }
    }
    ~Frame()
    {
        if (locked_) Ivi_UnlockSession(vi_, VI_NULL);
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    ViSession vi() const { return vi_; }
    bool ok() const { return status_ >= 0; }
    ViStatus result() const { return status_ < 0 ? status_ : 0; }

    // A null output pointer fails with 0xBFFA000F, the position and
    // "Null address for <name>".
    Frame &pointer(const void *p, int position, const char *name)
    {
        if (ok() && p == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Null address for %s", name);
            fail(IVI_ERROR_INVALID_PARAMETER, Ivi_ParamPositionError(position), text);
        }
        return *this;
    }
    // Any other parameter check, recorded in the same shape.
    Frame &check(bool good, ViStatus status, int position, const char *text)
    {
        if (ok() && !good) fail(status, Ivi_ParamPositionError(position), text);
        return *this;
    }

    // Attribute steps: the caller's parameter position and label are recorded on failure.
    Frame &set(ViAttr id, ViInt32 v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_SetAttributeViInt32(vi_, rep, id, 0, v) : 0, position, label);
    }
    // A ViBoolean would promote to the integer set above; boolean attributes
    // go through setBoolean or a typed step.
    Frame &set(ViAttr id, ViBoolean v, int position, const char *label, ViConstString rep = "") = delete;
    Frame &set(ViAttr id, ViReal64 v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_SetAttributeViReal64(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &setBoolean(ViAttr id, ViBoolean v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_SetAttributeViBoolean(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &set(ViAttr id, ViConstString v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_SetAttributeViString(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViInt32 *v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_GetAttributeViInt32(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViReal64 *v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_GetAttributeViReal64(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViBoolean *v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_GetAttributeViBoolean(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViInt32 size, ViChar *v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? Ivi_GetAttributeViString(vi_, rep, id, 0, size, v) : 0, position, label);
    }

    // Typed attribute steps: the engine call of the attribute's type.
    template <class T>
    Frame &set(Attribute<T> a, std::type_identity_t<T> v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? engineSet(a.id, v, rep) : 0, position, label);
    }
    template <class T>
    Frame &get(Attribute<T> a, T *v, int position, const char *label, ViConstString rep = "")
    {
        return attr(ok() ? engineGet(a.id, v, rep) : 0, position, label);
    }
    // A plain set or get: a failure is the result and nothing is recorded.
    // The engine leaves a refusal of the driver's own access unrecorded, so
    // only a callback's record of its own instrument I/O remains.
    template <class T>
    Frame &set(Attribute<T> a, std::type_identity_t<T> v, ViConstString rep = "")
    {
        if (ok()) take(engineSet(a.id, v, rep));
        return *this;
    }
    template <class T>
    Frame &get(Attribute<T> a, T *v, ViConstString rep = "")
    {
        if (ok()) take(engineGet(a.id, v, rep));
        return *this;
    }
    // The next get of the attribute asks the instrument: for settings the
    // instrument changed by itself, behind the cache.
    Frame &invalidate(ViAttr id, ViConstString rep = "")
    {
        if (ok()) take(Ivi_InvalidateAttribute(vi_, rep, id));
        return *this;
    }

    // A row of steps: a configure makes them in order, each under its
    // condition on the value of the step before; a get refuses a null
    // output before anything is asked (so no output of the row is half
    // written), then reads them all in order.
    template <class... T>
    Frame &apply(const Settings<T...> &row, std::type_identity_t<T>... values)
    {
        applySteps(row, std::index_sequence_for<T...>{}, values...);
        if (row.statusCheck) checkStatus();
        return *this;
    }
    template <class... T>
    Frame &read(const Settings<T...> &row, T *...outputs)
    {
        readSteps(row, std::index_sequence_for<T...>{}, outputs...);
        return *this;
    }

    // Table steps: the keyword of a value, or the value of a keyword, in a
    // value table.  A failure is recorded with the status alone.
    Frame &keywordOf(IviRangeTablePtr table, ViInt32 value, ViString *keyword)
    {
        if (ok()) plain(Ivi_GetViInt32EntryFromValue(value, table, VI_NULL, VI_NULL, VI_NULL, VI_NULL, keyword, VI_NULL));
        return *this;
    }
    Frame &valueOf(IviRangeTablePtr table, ViConstString keyword, ViInt32 *value)
    {
        if (ok()) plain(Ivi_GetViInt32EntryFromString(keyword, table, value, VI_NULL, VI_NULL, VI_NULL, VI_NULL));
        return *this;
    }

    // Inner step: an engine operation or another driver function; records nothing.
    template <class Fn>
    Frame &inner(Fn &&fn)
    {
        if (ok()) take(fn());
        return *this;
    }
    // An engine operation whose failure is recorded like an attribute step's.
    template <class Fn>
    Frame &inner(Fn &&fn, int position, const char *label)
    {
        return attr(ok() ? fn() : 0, position, label);
    }

    // Direct instrument I/O.  guard(): when not simulating, takes the I/O
    // handle, sets the status-check-needed flag and returns true; while
    // simulating it returns false and the caller fills in simulated outputs.
    // unguarded(): takes the handle in any case (VI_NULL while simulating, so
    // the I/O layer reports its invalid-handle status).
    bool guard(bool needToCheck = true)
    {
        if (!ok() || Ivi_Simulating(vi_)) return false;
        io_ = Ivi_IOSession(vi_);
        if (needToCheck) take(Ivi_SetNeedToCheckStatus(vi_, VI_TRUE));
        return ok();
    }
    // needToCheck: the work talks to an instrument when there is one, so the
    // status check that ends the function asks about it.
    Frame &unguarded(bool needToCheck = false)
    {
        io_ = Ivi_IOSession(vi_);
        if (needToCheck && ok() && !Ivi_Simulating(vi_)) take(Ivi_SetNeedToCheckStatus(vi_, VI_TRUE));
        return *this;
    }
    ViSession io() const { return io_; }

    // Instrument step: fn(io) -> status; a failure is recorded with secondary 0.
    template <class Fn>
    Frame &instrument(Fn &&fn)
    {
        if (ok()) {
            ViStatus s = fn(io_);
            if (s < 0) fail(s, 0, nullptr);
        }
        return *this;
    }

    // Instrument steps of formatted I/O on the frame's I/O handle.
    template <class... Args>
    Frame &print(ViConstString format, Args... args)
    {
        if (ok()) plain(viPrintf(io_, format, args...));
        return *this;
    }
    // A query's reply must hold what the format reads (checkScannedReply).
    template <class... Args>
    Frame &query(ViConstString command, ViConstString format, Args... outputs)
    {
        if (ok()) plain(viQueryf(io_, command, format, outputs...));
        if (ok()) take(checkScannedReply(vi_, io_, command));
        return *this;
    }

    // A one-token reply ("%#s"): the query's checks, and a token holding a
    // NUL byte is no keyword (checkToken).
    template <std::size_t N>
    Frame &token(ViConstString command, ViChar (&buffer)[N])
    {
        ViInt32 size = static_cast<ViInt32>(N);
        query(command, "%#s", &size, buffer);
        if (ok()) take(checkToken(vi_, command, buffer, size));
        return *this;
    }

    Frame &checkStatus()
    {
        if (ok()) take(ZEMRO_CheckStatus(vi_));
        return *this;
    }

    // Records a failure of the frame's own making and ends the work.
    Frame &fail(ViStatus status, ViStatus secondary, const char *text)
    {
        Ivi_SetErrorInfo(vi_, VI_FALSE, status, secondary, text);
        status_ = status;
        return *this;
    }

private:
    void take(ViStatus s)
    {
        if (s < 0) status_ = s;
    }
    Frame &attr(ViStatus s, int position, const char *label)
    {
        if (ok() && s < 0) fail(s, Ivi_ParamPositionError(position), label);
        return *this;
    }
    void plain(ViStatus s)
    {
        if (s < 0) fail(s, 0, nullptr);
    }

    template <class T>
    ViStatus engineSet(ViAttr id, T v, ViConstString rep)
    {
        if constexpr (std::is_same_v<T, ViInt32>) return Ivi_SetAttributeViInt32(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViReal64>) return Ivi_SetAttributeViReal64(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViBoolean>) return Ivi_SetAttributeViBoolean(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViInt64>) return Ivi_SetAttributeViInt64(vi_, rep, id, 0, v);
        else static_assert(!sizeof(T), "no engine set for this attribute type");
    }
    template <class T>
    ViStatus engineGet(ViAttr id, T *v, ViConstString rep)
    {
        if constexpr (std::is_same_v<T, ViInt32>) return Ivi_GetAttributeViInt32(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViReal64>) return Ivi_GetAttributeViReal64(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViBoolean>) return Ivi_GetAttributeViBoolean(vi_, rep, id, 0, v);
        else if constexpr (std::is_same_v<T, ViInt64>) return Ivi_GetAttributeViInt64(vi_, rep, id, 0, v);
        else static_assert(!sizeof(T), "no engine get for this attribute type");
    }

    template <class... T, std::size_t... I>
    void applySteps(const Settings<T...> &row, std::index_sequence<I...>, std::type_identity_t<T>... values)
    {
        const std::tuple<T...> given{values...};
        double previous = 0;
        const auto one = [&](const auto &s, auto v) {
            const bool made = s.only == Only::Always || (s.only == Only::IfPreviousIsZero && previous == 0) ||
                              (s.only == Only::IfPreviousIsOne && previous == 1);
            if (made) set(s.attribute, v, s.position, s.label);
            previous = static_cast<double>(v);
        };
        (one(std::get<I>(row.steps), std::get<I>(given)), ...);
    }
    template <class... T, std::size_t... I>
    void readSteps(const Settings<T...> &row, std::index_sequence<I...>, T *...outputs)
    {
        (pointer(outputs, std::get<I>(row.steps).position, std::get<I>(row.steps).outputLabel()), ...);
        (get(std::get<I>(row.steps).attribute, outputs, std::get<I>(row.steps).position,
             std::get<I>(row.steps).outputLabel()),
         ...);
    }

    ViSession vi_;
    ViSession io_ = VI_NULL;
    ViStatus status_ = 0;
    bool locked_ = false;
};

// A whole function made of one row: the frame the row asks for, its steps,
// the status check where the row has one.
template <class... T>
ViStatus configure(ViSession vi, const Settings<T...> &row, std::type_identity_t<T>... values)
{
    Frame f(vi, row.lock ? Frame::Lock::Take : Frame::Lock::None);
    return f.apply(row, values...).result();
}
template <class... T>
ViStatus readBack(ViSession vi, const Settings<T...> &row, T *...outputs)
{
    Frame f(vi, row.lock ? Frame::Lock::Take : Frame::Lock::None);
    return f.read(row, outputs...).result();
}

// Copies text into a caller's buffer by the returned-text rule: size 0 gives
// the needed size (length + 1) and copies nothing; a positive size too small
// copies size - 1 characters and returns the needed size; otherwise (also a
// negative size) the whole text is copied and 0 is returned.
ViStatus copyReturnedText(const char *text, ViInt32 size, ViChar *buffer);

}  // namespace zemro
