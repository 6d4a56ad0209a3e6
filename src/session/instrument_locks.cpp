// SPDX-License-Identifier: MIT
// The instrument's lock across clients (viLock underneath): taken at open
// from the option string's DriverSetup, and by ZEMRO_LockInstrument /
// ZEMRO_UnlockInstrument.  Not ZEMRO_LockSession, which is this process's
// lock of the driver session among its threads.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZEMRO.h"
#include "platform/ivi/ivi_internal.h"
#include "platform/visa/visa.h"
#include "session/frame.h"
#include "session/internal.h"

using zemro::Frame;

namespace {

// Takes and releases the instrument's lock by two routes that share validName, visaTimeout and the
// text for a lock held elsewhere. At open, zemroLockAtOpen reads the DriverSetup text,
// parseLockRequest turns it into a LockRequest, and viLock runs on the I/O session passed in.
// Later, the exported pair checks its arguments in a Frame and uses the frame's I/O session. This
// default applies only at open, when no LockTimeout item is given; ZEMRO_LockInstrument always
// gets its time-out from the caller.
constexpr ViInt32 kDefaultLockTimeoutMs = 5000;
constexpr const char *kLockedText = "Another client holds the instrument's lock";

// The defaults stand for a setup text that says nothing of locks: no lock is taken.
struct LockRequest {
    ViAccessMode type = VI_NO_LOCK;
    std::string name;  // of a shared lock
    ViInt32 timeoutMs = kDefaultLockTimeoutMs;
};

std::string trim(const std::string &t)
{
    // The casts keep isspace defined for bytes above 0x7F. A text of blanks only ends with b equal
    // to e and gives an empty string.
    std::size_t b = 0, e = t.size();
    while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
    return t.substr(b, e - b);
}

// Compares without regard to case and over the full length, so "LOCK" matches "Lock" but
// "LockTimeout" does not.
bool sameWord(const std::string &a, const char *b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A lock's name goes to the instrument as it is: printable, no blanks, and
// short enough for HiSLIP's 256 bytes.
bool validName(const std::string &name)
{
    // 255 leaves one of the 256 bytes free.
    if (name.empty() || name.size() > 255) return false;
    for (unsigned char c : name)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

// Records the text and returns the code, so that a parse error can be reported in one return
// statement.
ViStatus badSetup(ViSession vi, const std::string &text)
{
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_BAD_OPTION_VALUE, 0, ("DriverSetup: " + text).c_str());
    return IVI_ERROR_BAD_OPTION_VALUE;
}

// "Lock=Exclusive", "Lock=Shared:<name>", "Lock=None" and
// "LockTimeout=<ms>" among the DriverSetup's items (separated by ';' or
// ','); the driver's other items are none of this function's business.
ViStatus parseLockRequest(ViSession vi, const std::string &setup, LockRequest &out)
{
    std::size_t pos = 0;
    // With "Lock=None;LockTimeout=200" (25 characters) pos goes 0, 10, 26 and the loop ends. An
    // empty setup or a trailing separator gives one empty item, which has no '=' and is skipped.
    while (pos <= setup.size()) {
        const std::size_t end = setup.find_first_of(";,", pos);
        const std::string item = setup.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Must come before the continue below, or an item without '=' would be read forever.
        pos = end == std::string::npos ? setup.size() + 1 : end + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = trim(item.substr(0, eq)), value = trim(item.substr(eq + 1));
        if (sameWord(name, "Lock")) {
            const std::size_t colon = value.find(':');
            // Without a colon the whole value is the kind. "Shared:bench1" splits into "Shared"
            // and "bench1"; "Shared" alone and "Exclusive:x" are both refused. As items are split
            // first, a name cannot hold ';' or ',' here.
            const std::string kind = trim(value.substr(0, colon));
            if (sameWord(kind, "Exclusive") && colon == std::string::npos) {
                out.type = VI_EXCLUSIVE_LOCK;
            } else if (sameWord(kind, "Shared") && colon != std::string::npos && validName(trim(value.substr(colon + 1)))) {
                out.type = VI_SHARED_LOCK;
                out.name = trim(value.substr(colon + 1));
            } else if (sameWord(kind, "None") && colon == std::string::npos) {
                out.type = VI_NO_LOCK;
            } else {
                return badSetup(vi, "Lock takes Exclusive, Shared:<name> (printable, no blanks) or None, not '" +
                                        value.substr(0, 64) + "'");
            }
        } else if (sameWord(name, "LockTimeout")) {
            char *stop = nullptr;
            const long ms = std::strtol(value.c_str(), &stop, 10);
            // The whole value must be a number: "200ms" stops at the 'm' and is refused. The empty
            // value needs its own test, since strtol would leave stop at the terminator and return
            // 0.
            if (value.empty() || *stop != '\0' || ms < -1 || ms > 0x7FFFFFFF)
                return badSetup(vi, "LockTimeout takes milliseconds (-1: no limit), not '" + value.substr(0, 64) + "'");
            out.timeoutMs = static_cast<ViInt32>(ms);
        }
    }
    return VI_SUCCESS;
}

// -1 becomes VISA's infinite wait; 0 and up pass through unchanged, 0 meaning a single try.
ViUInt32 visaTimeout(ViInt32 ms) { return ms < 0 ? VI_TMO_INFINITE : static_cast<ViUInt32>(ms); }

}  // namespace

ViStatus zemroLockAtOpen(ViSession vi, ViSession io)
{
    ViChar setup[1024] = "";
    ViStatus s = iviGetDriverSetup(vi, sizeof setup, setup);
    if (s < 0) return s;
    LockRequest request;
    s = parseLockRequest(vi, setup, request);
    // Without a lock request s is VI_SUCCESS, so the open goes on with no viLock call.
    if (s < 0 || request.type == VI_NO_LOCK) return s;
    s = viLock(io, request.type, visaTimeout(request.timeoutMs), request.name.empty() ? VI_NULL : request.name.c_str(),
               VI_NULL);
    if (s < 0) {
        char text[256];
        if (s == VI_ERROR_RSRC_LOCKED)
            std::snprintf(text, sizeof text, "%s: its %s lock was not to be had within LockTimeout (%ld ms)",
                          kLockedText, request.type == VI_EXCLUSIVE_LOCK ? "exclusive" : "shared",
                          static_cast<long>(request.timeoutMs));
        // text is filled only for VI_ERROR_RSRC_LOCKED, so it may be used only under the same
        // condition.
        Ivi_SetErrorInfo(vi, VI_FALSE, s, 0, s == VI_ERROR_RSRC_LOCKED ? text : VI_NULL);
        return s;
    }
    return 0;
}

extern "C" {

ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LockInstrument(ViSession vi, ViInt32 lockType, ViInt32 timeoutMs,
                                                    ViConstString lockName)
{
    Frame f(vi);
    f.check(lockType == VI_EXCLUSIVE_LOCK || lockType == VI_SHARED_LOCK, IVI_ERROR_INVALID_PARAMETER, 2,
            "Lock Type must be 1 (exclusive) or 2 (shared)");
    f.check(timeoutMs >= -1, IVI_ERROR_INVALID_PARAMETER, 3, "Timeout must be -1 (no limit) or at least 0 ms");
    // The order of the tests matters: an exclusive lock needs no name, and the null test must
    // precede validName, which builds a std::string from the pointer.
    f.check(lockType != VI_SHARED_LOCK || (lockName != nullptr && validName(lockName)), IVI_ERROR_INVALID_PARAMETER,
            4, "A shared lock needs a Lock Name of printable characters without blanks");
    // A simulated session has no instrument to share.
    if (f.guard(false)) {
        // A name given with an exclusive lock is ignored.
        const ViConstString name = lockType == VI_SHARED_LOCK ? lockName : VI_NULL;
        const ViStatus s = viLock(f.io(), static_cast<ViAccessMode>(lockType), visaTimeout(timeoutMs), name, VI_NULL);
        // Positive codes, such as VISA's for a nested lock, count as success.
        if (s < 0) f.fail(s, 0, s == VI_ERROR_RSRC_LOCKED ? kLockedText : nullptr);
    }
    return f.result();
}

// VISA counts nested locks, so each successful lock, the one taken at open included, needs its own
// unlock.
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_UnlockInstrument(ViSession vi)
{
    Frame f(vi);
    if (f.guard(false)) {
        const ViStatus s = viUnlock(f.io());
        if (s < 0) f.fail(s, 0, s == VI_ERROR_SESN_NLOCKED ? "The session holds no lock on the instrument" : nullptr);
    }
    return f.result();
}

}  // extern "C"
