// The common frame of exported functions: lock, pointer checks, steps with
// the step rule, optional status check, unlock on every path.  An exported
// function is then a few lines that read like its list of steps:
//
//     Frame f(vi);
//     f.set(ZEMRO_ATTR_FREQUENCY_START, start, 2, "Start Frequency");
//     f.set(ZEMRO_ATTR_FREQUENCY_STOP, stop, 3, "Stop Frequency");
//     return f.checkStatus().result();   // unlocks in its destructor
//
// Step rule: after a negative status every later step does nothing and the
// status is the result; a warning becomes 0.  Failures are recorded with
// overwrite off, in the shape of the step kind.
#pragma once

#include <cstdio>
#include <cstring>

#include "ivi.h"
#include "visa.h"
#include "session/internal.h"

namespace zemro {

class Frame {
public:
    enum class Lock { Take, None };

    explicit Frame(ViSession vi, Lock lock = Lock::Take) : vi_(vi) {
        if (lock == Lock::Take) {
            locked_ = true;
            take(Ivi_LockSession(vi_, VI_NULL));
        }
    }
    ~Frame() {
        if (locked_) Ivi_UnlockSession(vi_, VI_NULL);
    }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    ViSession vi() const { return vi_; }
    bool ok() const { return status_ >= 0; }
    ViStatus result() const { return status_ < 0 ? status_ : 0; }

    // A null output pointer fails with 0xBFFA000F, the position and
    // "Null address for <name>".
    Frame &pointer(const void *p, int position, const char *name) {
        if (ok() && p == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Null address for %s", name);
            fail(IVI_ERROR_INVALID_PARAMETER, Ivi_ParamPositionError(position), text);
        }
        return *this;
    }
    // Any other parameter check, recorded in the same shape.
    Frame &check(bool good, ViStatus status, int position, const char *text) {
        if (ok() && !good) fail(status, Ivi_ParamPositionError(position), text);
        return *this;
    }

    // Attribute steps: the caller's parameter position and label are recorded on failure.
    Frame &set(ViAttr id, ViInt32 v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_SetAttributeViInt32(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &set(ViAttr id, ViReal64 v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_SetAttributeViReal64(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &setBoolean(ViAttr id, ViBoolean v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_SetAttributeViBoolean(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &set(ViAttr id, ViConstString v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_SetAttributeViString(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViInt32 *v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_GetAttributeViInt32(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViReal64 *v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_GetAttributeViReal64(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViBoolean *v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_GetAttributeViBoolean(vi_, rep, id, 0, v) : 0, position, label);
    }
    Frame &get(ViAttr id, ViInt32 size, ViChar *v, int position, const char *label, ViConstString rep = "") {
        return attr(ok() ? Ivi_GetAttributeViString(vi_, rep, id, 0, size, v) : 0, position, label);
    }

    // Inner step: an engine operation or another driver function; records nothing.
    template <class Fn>
    Frame &inner(Fn &&fn) {
        if (ok()) take(fn());
        return *this;
    }

    // Direct instrument I/O.  guard(): when not simulating, takes the I/O
    // handle, sets the status-check-needed flag and returns true; while
    // simulating it returns false and the caller fills in simulated outputs.
    // unguarded(): takes the handle in any case (VI_NULL while simulating, so
    // the I/O layer reports its invalid-handle status).
    bool guard(bool needToCheck = true) {
        if (!ok() || Ivi_Simulating(vi_)) return false;
        io_ = Ivi_IOSession(vi_);
        if (needToCheck) take(Ivi_SetNeedToCheckStatus(vi_, VI_TRUE));
        return ok();
    }
    Frame &unguarded() {
        io_ = Ivi_IOSession(vi_);
        return *this;
    }
    ViSession io() const { return io_; }

    // Instrument step: fn(io) -> status; a failure is recorded with secondary 0.
    template <class Fn>
    Frame &instrument(Fn &&fn) {
        if (ok()) {
            ViStatus s = fn(io_);
            if (s < 0) fail(s, 0, nullptr);
        }
        return *this;
    }

    Frame &checkStatus() {
        if (ok()) take(ZEMRO_CheckStatus(vi_));
        return *this;
    }

    // Records a failure of the frame's own making and ends the work.
    Frame &fail(ViStatus status, ViStatus secondary, const char *text) {
        Ivi_SetErrorInfo(vi_, VI_FALSE, status, secondary, text);
        status_ = status;
        return *this;
    }

private:
    void take(ViStatus s) {
        if (s < 0) status_ = s;
    }
    Frame &attr(ViStatus s, int position, const char *label) {
        if (ok() && s < 0) fail(s, Ivi_ParamPositionError(position), label);
        return *this;
    }

    ViSession vi_;
    ViSession io_ = VI_NULL;
    ViStatus status_ = 0;
    bool locked_ = false;
};

// Copies text into a caller's buffer by the returned-text rule: size 0 gives
// the needed size (length + 1) and copies nothing; a positive size too small
// copies size - 1 characters and returns the needed size; otherwise (also a
// negative size) the whole text is copied and 0 is returned.
ViStatus copyReturnedText(const char *text, ViInt32 size, ViChar *buffer);

}  // namespace zemro
