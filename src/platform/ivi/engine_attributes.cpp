// SPDX-License-Identifier: MIT
// Attributes: registration, repeated capabilities, and the get, set and check
// pipelines with access checks, range checks, coercion, the cache and the
// callbacks.  The numeric paths allocate nothing.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine_session.h"
#include "platform/visa/visa.h"

namespace zemro::ivi {
namespace {

// Decimal digits to which two reals must agree when a registration gives no positive precision. It
// makes the tolerance 10^-14 of the larger magnitude, so with 1.0 validly cached, a set to
// 1.000000000000001 counts as unchanged and is skipped.
constexpr int kDefaultCompareDigits = 14;

// Ties a C value type to what the pipelines need at compile time: the tag that resolve compares,
// the callback signatures that erased pointers are cast back to, the Value member that holds it,
// and whether a range table applies. The primary template has no definition, so an unsupported
// type fails to compile. Strings have no row because they live in s.strings and have their own set
// and get functions.
template <class T> struct Kind;
template <> struct Kind<ViInt32> {
    static constexpr AttrType type = AttrType::Int32;
    static constexpr bool ranged = true;
    using Read = ReadAttrViInt32_CallbackPtr;
    using Write = WriteAttrViInt32_CallbackPtr;
    // Returned by reference, so the same accessor both reads a slot and stores into it.
    static ViInt32 &at(Value &v) { return v.i32; }
};
template <> struct Kind<ViInt64> {
    static constexpr AttrType type = AttrType::Int64;
    static constexpr bool ranged = true;
    using Read = ReadAttrViInt64_CallbackPtr;
    using Write = WriteAttrViInt64_CallbackPtr;
    static ViInt64 &at(Value &v) { return v.i64; }
};
template <> struct Kind<ViReal64> {
    static constexpr AttrType type = AttrType::Real64;
    static constexpr bool ranged = true;
    using Read = ReadAttrViReal64_CallbackPtr;
    using Write = WriteAttrViReal64_CallbackPtr;
    static ViReal64 &at(Value &v) { return v.r64; }
};
template <> struct Kind<ViBoolean> {
    static constexpr AttrType type = AttrType::Boolean;
    // For a type that is not ranged, setAttrLocked and setCached drop the range check at compile
    // time. A ViBoolean is therefore stored and sent as given, without being brought to 0 or 1.
    static constexpr bool ranged = false;
    using Read = ReadAttrViBoolean_CallbackPtr;
    using Write = WriteAttrViBoolean_CallbackPtr;
    static ViBoolean &at(Value &v) { return v.b; }
};
template <> struct Kind<ViSession> {
    static constexpr AttrType type = AttrType::Session;
    static constexpr bool ranged = false;
    using Read = ReadAttrViSession_CallbackPtr;
    using Write = WriteAttrViSession_CallbackPtr;
    static ViSession &at(Value &v) { return v.s; }
};
template <> struct Kind<ViAddr> {
    static constexpr AttrType type = AttrType::Addr;
    static constexpr bool ranged = false;
    using Read = ReadAttrViAddr_CallbackPtr;
    using Write = WriteAttrViAddr_CallbackPtr;
    static ViAddr &at(Value &v) { return v.p; }
};

struct Target {
    std::uint32_t attr;
    std::uint32_t slot;
    std::uint32_t instance;
    // Borrowed from the stored instance list, so callbacks see the registered spelling whatever
    // case the caller used. It is "" and not null for an attribute that is not repeated.
    const char *repName;
};

// Opens the entry points that wait for the session: it finds the session, takes its lock and names
// it s. Its checks return from the enclosing function, so it belongs only in functions returning
// ViStatus, and in the block whose whole length needs the lock, since ref and callLock end with
// that block. A bad handle is reported by status alone, as there is no session to record an error
// in.
#define IVI_SESSION_CALL(vi) \
    SessionRef ref(vi); \
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION; \
    CallLock callLock(*ref); \
    if (!callLock.ok()) return IVI_ENGINE_ERROR_INVALID_SESSION; \
    Session &s = *ref

// Selects which pair of access flags resolve tests. The check-only calls use Write as well,
// because they ask whether a set would be accepted.
enum class Access { Read,
                    Write };

// Whether a refused access is recorded here.  The driver's own accesses come
// back unrecorded: its frame records the refusal with the position and label
// of the parameter that carried the value, and since a record is never
// replaced, a text of ours made first would hide them.  The caller's own
// accesses (IVI_VAL_DIRECT_USER_CALL) have no frame around them and get our
// text naming the attribute and the value.
bool recordsRefusals(ViInt32 opt) { return (opt & IVI_VAL_DIRECT_USER_CALL) != 0; }

// Refuses an access: returns the status, recorded (overwrite off) only when
// `record`; the text is then formatted printf-style, else not at all.
__attribute__((format(printf, 4, 5))) ViStatus refuse(Session &s, bool record, ViStatus status, const char *fmt, ...)
{
    if (!record) return status;
    // One more than the text limit leaves room for the terminating zero; vsnprintf cuts a longer
    // message instead of running past the end.
    char text[kMaxText + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    s.error.set(false, status, 0, text);
    return status;
}

// Turns an attribute id and an instance name into a Target, refusing in a fixed order: unknown id,
// unsupported attribute, access direction, type, instance name. The first refusal decides the
// status, so setting a read-only attribute with the wrong type reports that it is not writable.
// Apart from the error record, and that only with `record`, the session is left unchanged, which
// lets withCachedValue use it as a silent probe.
ViStatus resolve(Session &s, ViConstString rep, ViAttr id, ViInt32 opt, AttrType type, Access access, Target &t,
                 bool record)
{
    std::int32_t ai = s.find(id);
    if (ai < 0) return refuse(s, record, IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", id);
    const Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    // The user-only flags bind just the accesses that carry this bit. A driver's own set passes
    // without it and may still write an attribute that its caller may only read.
    bool user = (opt & IVI_VAL_DIRECT_USER_CALL) != 0;
    if (a.flags & IVI_VAL_NOT_SUPPORTED)
        return refuse(s, record, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "Attribute %s (%u) is not supported", a.name.c_str(), id);
    if (access == Access::Write) {
        if ((a.flags & IVI_VAL_NOT_WRITABLE) || (user && (a.flags & IVI_VAL_NOT_USER_WRITABLE)))
            return refuse(s, record, IVI_ERROR_IVI_ATTR_NOT_WRITABLE, "Attribute %s (%u) cannot be set%s", a.name.c_str(), id,
                          user ? " by the caller" : "");
    } else {
        if ((a.flags & IVI_VAL_NOT_READABLE) || (user && (a.flags & IVI_VAL_NOT_USER_READABLE)))
            return refuse(s, record, IVI_ERROR_IVI_ATTR_NOT_READABLE, "Attribute %s (%u) cannot be read%s", a.name.c_str(), id,
                          user ? " by the caller" : "");
    }
    // This must come before any use of the slot: Kind<T>::at picks the Value member by the type of
    // the call, so a mismatch let through would read or write a member that the attribute does not
    // use.
    if (a.type != type)
        return refuse(s, record, IVI_ENGINE_ERROR_TYPE_MISMATCH, "Attribute %s (%u) is of type %s, not %s", a.name.c_str(), id,
                      typeName(a.type), typeName(type));
    t.attr = static_cast<std::uint32_t>(ai);
    if (a.repCap < 0) {
        // Null and "" both mean that no instance was given. A real name is refused instead of
        // ignored, and its length is tested first so that an overlong name does not go into the
        // message.
        if (rep && *rep) {
            if (textTooLong(rep))
                return refuse(s, record, IVI_ENGINE_ERROR_TEXT_TOO_LONG, "Instance name for attribute %s is too long", a.name.c_str());
            return refuse(s, record, IVI_ENGINE_ERROR_CHANNEL_NAME_NOT_ALLOWED, "Attribute %s (%u) is not repeated; instance '%s' given",
                          a.name.c_str(), id, rep);
        }
        t.slot = a.first;
        t.instance = 0;
        t.repName = "";
        return VI_SUCCESS;
    }
    const RepCap &rc = s.repCaps[static_cast<std::size_t>(a.repCap)];
    if (!rep || !*rep)
        return refuse(s, record, IVI_ERROR_CHANNEL_NAME_REQUIRED, "Attribute %s (%u) is repeated over '%s': an instance name is required",
                      a.name.c_str(), id, rc.name.c_str());
    if (textTooLong(rep))
        return refuse(s, record, IVI_ENGINE_ERROR_TEXT_TOO_LONG, "Instance name for attribute %s is too long", a.name.c_str());
    // Ivi_BuildRepCapTable refuses names that differ only in case, so at most one instance of a
    // list it built can match. The slots of an attribute lie side by side in list order, which is
    // why the position found is also the offset from a.first.
    for (std::size_t i = 0; i < rc.instances.size(); ++i) {
        if (equalsIgnoreCase(rc.instances[i].c_str(), rep)) {
            t.slot = a.first + static_cast<std::uint32_t>(i);
            t.instance = static_cast<std::uint32_t>(i);
            t.repName = rc.instances[i].c_str();
            return VI_SUCCESS;
        }
    }
    return refuse(s, record, IVI_ERROR_UNKNOWN_CHANNEL_NAME, "'%s' is not an instance of '%s' (attribute %s)", rep, rc.name.c_str(),
                  a.name.c_str());
}

// While simulating, callbacks are passed over unless the attribute is flagged to keep them. A set
// then only stores its value, and a get is answered with the last stored value or the registered
// default.
bool useCallback(const Session &s, const Attr &a)
{
    return !s.simulating() || (a.flags & IVI_VAL_USE_CALLBACKS_FOR_SIMULATION);
}

// Fifteen significant digits print 0.1 as 0.1 and not as 0.10000000000000001. The integer types
// are widened to long long so that one format serves them both.
template <class T> void formatValue(char *buf, std::size_t n, T v)
{
    if constexpr (std::is_same_v<T, ViReal64>) std::snprintf(buf, n, "%.15g", v);
    else std::snprintf(buf, n, "%lld", static_cast<long long>(v));
}

// Range tables hold doubles. Integers are rounded to the nearest value instead of cut, so an entry
// that holds 2.9999999999 gives 3 and not 2.
template <class T> T fromTable(double v)
{
    if constexpr (std::is_same_v<T, ViReal64>) return v;
    else return static_cast<T>(std::llround(v));
}

template <class T>
ViStatus refuseValue(Session &s, bool record, const Attr &a, const Target &t, T value, const char *why)
{
    // Leaves before the value is turned into text, so a refusal that nobody records costs no
    // formatting.
    if (!record) return IVI_ERROR_INVALID_VALUE;
    char text[64];
    formatValue(text, sizeof text, value);
    if (a.repCap >= 0)
        return refuse(s, record, IVI_ERROR_INVALID_VALUE, "Attribute %s (%u), instance '%s': value %s is %s",
                      a.name.c_str(), a.id, t.repName, text, why);
    return refuse(s, record, IVI_ERROR_INVALID_VALUE, "Attribute %s (%u): value %s is %s", a.name.c_str(), a.id, text,
                  why);
}

// Range check and coercion against the attribute's table.  Checks run only
// while range checking is on; a coerced table coerces in any case, and
// refuses a value outside every entry only while checking.
template <class T>
ViStatus checkAndCoerce(Session &s, bool record, const Attr &a, const Target &t, T &value, bool checkOnly)
{
    const IviRangeTable *table = a.rangeTable;
    // An attribute without a table, or with a table that has no entries attached, accepts every
    // value here.
    if (!table || !table->rangeValues) return VI_SUCCESS;
    double v = static_cast<double>(value);
    const IviRangeTableEntry *hit = nullptr;
    // The list carries no length. It ends at the entry whose cmdString is the end marker, so a
    // table without that entry would be read past its end.
    for (const IviRangeTableEntry *e = table->rangeValues; e->cmdString != IVI_RANGE_TABLE_END_STRING; ++e) {
        // A discrete table wants exact equality, without the tolerance that sameValue allows. The
        // other kinds include both bounds, so 10 matches an entry from 0 to 10.
        bool match = table->type == IVI_VAL_DISCRETE ? v == e->discreteOrMinValue
                                                     : (v >= e->discreteOrMinValue && v <= e->maxValue);
        if (match) {
            hit = e;  // the first entry wins: a shared bound belongs to the earlier entry
            break;
        }
    }
    if (!hit) {
        if (!s.rangeChecking()) return VI_SUCCESS;
        return refuseValue(s, record, a, t, value, "not valid");
    }
    // A check-only call accepts the value here without changing it or recording anything. For a
    // real set on a coerced table with entries 0 to 10 giving 10 and 10 to 30 giving 30, a 12 goes
    // on as 30, while a 10 stays 10 because the earlier entry takes it.
    if (table->type != IVI_VAL_COERCED || checkOnly) return VI_SUCCESS;
    T coerced = fromTable<T>(hit->coercedValue);
    // Only a real change is recorded; a value that already equals its coerced value leaves no
    // entry.
    if (coerced != value && s.recordingCoercions()) {
        char from[64], to[64], rec[kMaxText + 1];
        formatValue(from, sizeof from, value);
        formatValue(to, sizeof to, coerced);
        if (a.repCap >= 0)
            std::snprintf(rec, sizeof rec, "Attribute %s on instance '%s' was coerced from %s to %s", a.name.c_str(), t.repName,
                          from, to);
        else
            std::snprintf(rec, sizeof rec, "Attribute %s was coerced from %s to %s", a.name.c_str(), from, to);
        s.coercions.emplace_back(rec);
    }
    value = coerced;
    return VI_SUCCESS;
}

// Whether a set may be skipped because the cache already holds the value.
// Reals count as equal within the attribute's relative tolerance of the
// larger magnitude.  A non-finite value on either side is never equal: with
// an infinity the tolerance itself becomes infinite and every later value
// would look unchanged.  A difference that overflows is infinite and so
// correctly unequal; one between denormals underflows the tolerance to 0
// and compares exactly.
template <class T> bool sameValue(const Attr &a, T cached, T value)
{
    if constexpr (std::is_same_v<T, ViReal64>) {
        if (!std::isfinite(cached) || !std::isfinite(value)) return false;
        if (cached == value) return true;
        double scale = std::fmax(std::fabs(cached), std::fabs(value));
        // With a tolerance of 1e-14 and a cached 1e9 the allowance is 1e-5, so 1e9 + 1e-6 is
        // skipped and 1e9 + 1e-4 is sent. Zero never matches a nonzero value, since the difference
        // is then the whole of the larger magnitude and the tolerance is at most 0.1.
        return std::fabs(cached - value) <= a.tolerance * scale;
    } else {
        return cached == value;
    }
}

// A callback about to talk to the instrument makes a status check due,
// unless the attribute says its access needs none.
void noteInstrumentAccess(Session &s, const Attr &a)
{
    // Called before the callback runs, so an access that fails still leaves a check due. It only
    // raises the flag; checkStatusAfterUserCall lowers it after a check that succeeded.
    if (!(a.flags & IVI_VAL_DONT_CHECK_STATUS) && !s.simulating()) s.needToCheckStatus = true;
}

// After a caller's own access (IVI_VAL_DIRECT_USER_CALL) that succeeded, the
// driver's status-check callback runs when the caller asked for instrument
// status queries and a check is due; the access's warning survives a
// successful check.  Runs under the caller's lock, so nothing else can come
// between the access and its check.
ViStatus checkStatusAfterUserCall(ViSession vi, Session &s, ViAttr id, ViInt32 opt, ViStatus result)
{
    // A failed access keeps its own error and leaves the flag raised, so the check is made after a
    // later access instead. Accesses without the user bit do not trigger a check here.
    if (result < 0 || !(opt & IVI_VAL_DIRECT_USER_CALL)) return result;
    if (!s.needToCheckStatus || !s.boolAt(kSlotQueryInstrStatus) || s.simulating()) return result;
    // The flags are read after the access. An attribute flagged as needing no status check does
    // not trigger one even if an earlier access to another attribute made it due; the flag simply
    // stays raised.
    std::int32_t ai = s.find(id);
    if (ai < 0 || (s.attrs[static_cast<std::size_t>(ai)].flags & IVI_VAL_DONT_CHECK_STATUS)) return result;
    std::int32_t ci = s.find(IVI_ATTR_CHECK_STATUS_CALLBACK);
    if (ci < 0) return result;
    // The callback is the stored value of an ordinary address attribute, read straight from its
    // slot. While it is null no check runs and the flag stays raised.
    auto cb = reinterpret_cast<IviCheckStatusCallbackPtr>(s.values[s.attrs[static_cast<std::size_t>(ci)].first].p);
    if (!cb) return result;
    ViStatus st = cb(vi, s.ioSession());
    // A failed check replaces the result of the access, although the access itself has been
    // carried out and its value stored. The flag stays raised, so the next eligible access checks
    // again. A warning from the check itself is dropped.
    if (st < 0) return st;
    s.needToCheckStatus = false;
    return result;
}

// The two error codes live in the session's error record and not in a value slot, so they bypass
// the cache and the callbacks. The caller has already made sure that the source is one of the two,
// which is why the else branch needs no test.
ViStatus setVirtualInt(Session &s, const Attr &a, ViInt32 v)
{
    if (a.source == Source::PrimaryError) s.error.primary = v;
    else s.error.secondary = v;
    return VI_SUCCESS;
}

// The set pipeline, run with the session's lock held: resolve, refuse non-finite reals, range
// check and coerce, compare with the cache, call the write callback, store, invalidate dependants.
// What is compared, sent and stored is the coerced value. With checkOnly it ends after the range
// check, so no callback of the attribute runs and its slot stays as it was.
template <class T>
ViStatus setAttrLocked(ViSession vi, Session &s, ViConstString rep, ViAttr id, ViInt32 opt, T value, bool checkOnly)
{
    const bool record = recordsRefusals(opt);
    Target t;
    ViStatus st = resolve(s, rep, id, opt, Kind<T>::type, Access::Write, t, record);
    if (st < 0) return st;
    const Attr *a = &s.attrs[t.attr];
    if constexpr (std::is_same_v<T, ViReal64>) {
        // No instrument command can carry these, and the cache cannot compare them.
        if (!std::isfinite(value)) return refuseValue(s, record, *a, t, value, "not a finite number");
    }
    if constexpr (Kind<T>::ranged) {
        st = checkAndCoerce(s, record, *a, t, value, checkOnly);
        if (st < 0) return st;
    }
    if (checkOnly) return VI_SUCCESS;
    if constexpr (std::is_same_v<T, ViInt32>) {
        if (a->source == Source::PrimaryError || a->source == Source::SecondaryError) return setVirtualInt(s, *a, value);
    }
    bool cacheable = s.cacheable(*a);
    // The comparison comes after coercion. If the table turns 12 into 30 and the cache validly
    // holds 30, a set of 12 ends here: nothing is sent and no dependant is invalidated.
    if (cacheable && s.valid[t.slot] && sameValue(*a, Kind<T>::at(s.values[t.slot]), value)) return VI_SUCCESS;
    ViStatus result = VI_SUCCESS;
    // With IVI_VAL_SET_CACHE_ONLY the callback is passed over but the rest still happens: the
    // value is stored, marked valid if it can be cached, and dependants are invalidated.
    if (a->writeCb && !(opt & IVI_VAL_SET_CACHE_ONLY) && useCallback(s, *a)) {
        // The pointer was stored under a neutral function type and must be called through the type
        // it was registered with. resolve has matched T with the attribute's type, so this cast
        // restores the right one.
        auto cb = reinterpret_cast<typename Kind<T>::Write>(a->writeCb);
        noteInstrumentAccess(s, *a);
        result = cb(vi, s.ioSession(), t.repName, id, value);
        a = &s.attrs[t.attr];  // a callback may have registered attributes
        if (result < 0) {
            s.valid[t.slot] = 0;  // the instrument's state is unknown now
            return result;
        }
        // The callback may have changed the attribute's flags or the cache setting, so the earlier
        // answer is not reused.
        cacheable = s.cacheable(*a);
    }
    // Stored only after the callback has accepted it; a positive status is a warning, counts as
    // accepted and is returned to the caller. The value is kept even when it may not be cached,
    // because a get without a usable read callback answers from this slot.
    Kind<T>::at(s.values[t.slot]) = value;
    if constexpr (std::is_same_v<T, ViSession>) {
        // Keeps the atomic copy of the I/O handle in step with its slot. An atomic can be loaded
        // without taking the session's lock, so leaving this out would hand such a reader the
        // previous handle.
        if (t.slot == kSlotIoSession) s.ioPeek.store(value, std::memory_order_release);
    }
    s.valid[t.slot] = cacheable ? 1 : 0;
    // Reached only when a value was really stored. The dependants are the ones linked through
    // Ivi_AddAttributeInvalidation, and the instance goes along so that a link can be applied to
    // the instance that was written.
    s.invalidateAfterWrite(*a, t.instance);
    return result;
}

template <class T>
ViStatus setAttr(ViSession vi, ViConstString rep, ViAttr id, ViInt32 opt, T value, bool checkOnly)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    // The inner call runs first and its status is what the check receives, all while callLock is
    // still held.
    return checkStatusAfterUserCall(vi, s, id, opt, setAttrLocked(vi, s, rep, id, opt, value, checkOnly));
    IVI_ENGINE_CATCH
}

// The caller's access to a value the cache holds, made only where it waits for
// nothing, sends nothing and records nothing (ivi_internal.h): under the
// session's lock, if it is free, `use` decides on the resolved, valid cached
// value.  Whatever else the access would have to do is left to the full call,
// with nothing changed.
constexpr ViStatus kCacheNotDone = 1;

// VI_SUCCESS means that `use` finished the access. Everything else, refusals included, gives
// kCacheNotDone, which is positive, so a caller has to compare with VI_SUCCESS and not test for a
// negative status.
template <class T, class Use> ViStatus withCachedValue(ViSession vi, ViAttr id, Access access, Use &&use)
{
    SessionRef ref(vi);
    if (!ref) return kCacheNotDone;
    Session &s = *ref;
    // tryLock does not wait: if another thread holds the session, the full call is left to queue
    // for it. A session that is being closed is turned away before its lock is touched.
    if (s.closing.load(std::memory_order_acquire) || !s.mutex.tryLock()) return kCacheNotDone;
    // Releases the lock on every return below. It has to be created after tryLock has succeeded,
    // or it would unlock a mutex this thread does not hold.
    struct Unlock {
        Session &s;
        ~Unlock() { s.mutex.unlock(); }
    } unlock{s};
    Target t;
    // No instance name is passed, so repeated attributes are refused here and always take the full
    // call. The user bit applies the caller's access rules, and with recording off the full call
    // gets to report the refusal itself.
    if (resolve(s, VI_NULL, id, IVI_VAL_DIRECT_USER_CALL, Kind<T>::type, access, t, false) < 0) return kCacheNotDone;
    const Attr &a = s.attrs[t.attr];
    if constexpr (std::is_same_v<T, ViInt32>) {
        // The error codes are kept outside the slots, so the slot's value would not be the current
        // one.
        if (a.source == Source::PrimaryError || a.source == Source::SecondaryError) return kCacheNotDone;
    }
    if (!s.cacheable(a) || !s.valid[t.slot]) return kCacheNotDone;
    // The status check that a due check makes after a caller's access talks to the instrument.
    if (s.needToCheckStatus && s.boolAt(kSlotQueryInstrStatus) && !s.simulating()) return kCacheNotDone;
    return use(s, a, t, Kind<T>::at(s.values[t.slot])) ? VI_SUCCESS : kCacheNotDone;
}

// A set the cache already holds the value of, checked as the full set checks it.
template <class T> ViStatus setCached(ViSession vi, ViAttr id, T value)
{
    // The lambda answers whether nothing is left to do. False is no refusal: it sends the caller
    // to the full set, which then checks, records and writes as needed.
    return withCachedValue<T>(vi, id, Access::Write, [&](Session &s, const Attr &a, const Target &t, T cached) {
        if constexpr (std::is_same_v<T, ViReal64>) {
            if (!std::isfinite(value)) return false;
        }
        if constexpr (Kind<T>::ranged) {
            // A coerced table may change the value and record that: the full set's work.
            if (a.rangeTable && a.rangeTable->type == IVI_VAL_COERCED) return false;
            // Recording is off and checkOnly is on, so this only probes the table. An invalid
            // value is left for the full set to refuse and record.
            if (checkAndCoerce(s, false, a, t, value, true) < 0) return false;
        }
        return sameValue(a, cached, value);
    });
}

template <class T> ViStatus getCached(ViSession vi, ViAttr id, T *out)
{
    // A null address is left to the full get, which records it. On every path that gives
    // kCacheNotDone the caller's variable is untouched.
    if (!out) return kCacheNotDone;
    return withCachedValue<T>(vi, id, Access::Read, [&](Session &, const Attr &, const Target &, T cached) {
        *out = cached;
        return true;
    });
}

// The get pipeline, run under the session's lock. The error codes come first, then the resource
// manager opened on demand, a valid cached value, the read callback, and last the plain stored
// value. The caller's variable is written only on the paths that succeed.
template <class T> ViStatus getAttrLocked(ViSession vi, Session &s, ViConstString rep, ViAttr id, ViInt32 opt, T *out)
{
    const bool record = recordsRefusals(opt);
    if (!out) return refuse(s, record, IVI_ERROR_NULL_POINTER, "Null address for the value of attribute %u", id);
    Target t;
    ViStatus st = resolve(s, rep, id, opt, Kind<T>::type, Access::Read, t, record);
    if (st < 0) return st;
    const Attr *a = &s.attrs[t.attr];
    if constexpr (std::is_same_v<T, ViInt32>) {
        if (a->source == Source::PrimaryError) return *out = s.error.primary, VI_SUCCESS;
        if (a->source == Source::SecondaryError) return *out = s.error.secondary, VI_SUCCESS;
    }
    if constexpr (std::is_same_v<T, ViSession>) {
        if (a->source == Source::RmSession && s.values[t.slot].s == VI_NULL && !s.simulating()) {
            // The resource manager is opened on first demand, never while simulating.
            ViSession rm = VI_NULL;
            st = viOpenDefaultRM(&rm);
            if (st < 0) return s.fail(st, "Cannot open the instrument I/O resource manager");
            s.values[t.slot].s = rm;
            // Kept apart from the slot so that a resource manager opened by the engine can be told
            // from a handle that a set stored there. The get then goes on through the ordinary
            // path, and a later one finds the slot filled and does not open a second.
            s.ownedRm = rm;
        }
    }
    bool cacheable = s.cacheable(*a);
    if (cacheable && s.valid[t.slot]) {
        *out = Kind<T>::at(s.values[t.slot]);
        return VI_SUCCESS;
    }
    // Without a read callback, or when simulation passes it over, the get ends with the last
    // stored value or the registered default, and the valid flag is left as it is.
    if (a->readCb && useCallback(s, *a)) {
        // The callback starts from the stored value, so one that succeeds without writing its
        // output returns what was there before.
        T v = Kind<T>::at(s.values[t.slot]);
        auto cb = reinterpret_cast<typename Kind<T>::Read>(a->readCb);
        noteInstrumentAccess(s, *a);
        st = cb(vi, s.ioSession(), t.repName, id, &v);
        // A failed read changes neither the slot nor its valid flag, so the next get asks again
        // instead of answering from the cache.
        if (st < 0) return st;
        a = &s.attrs[t.attr];
        Kind<T>::at(s.values[t.slot]) = v;
        s.valid[t.slot] = s.cacheable(*a) ? 1 : 0;
        *out = v;
        return st;
    }
    *out = Kind<T>::at(s.values[t.slot]);
    return VI_SUCCESS;
}

template <class T> ViStatus getAttr(ViSession vi, ViConstString rep, ViAttr id, ViInt32 opt, T *out)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    return checkStatusAfterUserCall(vi, s, id, opt, getAttrLocked(vi, s, rep, id, opt, out));
    IVI_ENGINE_CATCH
}

// The string version of setAttrLocked. Strings have no range table, so a check-only call tests
// just the null address, the access rules, the type and the instance. An empty string is an
// ordinary value; only a null pointer is refused.
ViStatus setStringLocked(ViSession vi, Session &s, ViConstString rep, ViAttr id, ViInt32 opt, ViConstString value,
                         bool checkOnly)
{
    const bool record = recordsRefusals(opt);
    if (!value) return refuse(s, record, IVI_ERROR_NULL_POINTER, "Null address for the value of attribute %u", id);
    Target t;
    ViStatus st = resolve(s, rep, id, opt, AttrType::String, Access::Write, t, record);
    if (st < 0) return st;
    if (checkOnly) return VI_SUCCESS;
    std::string copy(value);  // the caller's text may change or vanish once we return
    const Attr *a = &s.attrs[t.attr];
    if (a->source == Source::Elaboration) {
        // The elaboration lives in a fixed-size buffer of the error record, so its size goes along
        // with the text, and neither the cache nor a callback takes part.
        copyCut(s.error.elaboration, sizeof s.error.elaboration, copy.c_str());
        return VI_SUCCESS;
    }
    bool cacheable = s.cacheable(*a);
    if (cacheable && s.valid[t.slot] && s.strings[t.slot] == copy) return VI_SUCCESS;
    ViStatus result = VI_SUCCESS;
    if (a->writeCb && !(opt & IVI_VAL_SET_CACHE_ONLY) && useCallback(s, *a)) {
        auto cb = reinterpret_cast<WriteAttrViString_CallbackPtr>(a->writeCb);
        noteInstrumentAccess(s, *a);
        // The callback gets the engine's copy, which is the text later moved into the slot. What
        // was sent and what is cached therefore agree even if the caller's buffer changes
        // meanwhile.
        result = cb(vi, s.ioSession(), t.repName, id, copy.c_str());
        a = &s.attrs[t.attr];
        if (result < 0) {
            s.valid[t.slot] = 0;
            return result;
        }
        cacheable = s.cacheable(*a);
    }
    s.strings[t.slot] = std::move(copy);
    s.valid[t.slot] = cacheable ? 1 : 0;
    s.invalidateAfterWrite(*a, t.instance);
    return result;
}

ViStatus setString(ViSession vi, ViConstString rep, ViAttr id, ViInt32 opt, ViConstString value, bool checkOnly)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    return checkStatusAfterUserCall(vi, s, id, opt, setStringLocked(vi, s, rep, id, opt, value, checkOnly));
    IVI_ENGINE_CATCH
}

// The string version of getAttrLocked. A read callback does not write into the caller's buffer: it
// hands its text to Ivi_SetValInStringCallback, and this function stores that text and then copies
// it out.
ViStatus getStringLocked(ViSession vi, Session &s, ViConstString rep, ViAttr id, ViInt32 opt, ViInt32 bufSize,
                         ViChar *value)
{
    const bool record = recordsRefusals(opt);
    // A null buffer is accepted together with size 0, the usual IVI way to ask how much room the
    // text needs.
    if (bufSize != 0 && !value)
        return refuse(s, record, IVI_ERROR_NULL_POINTER, "Null address for the value of attribute %u", id);
    Target t;
    ViStatus st = resolve(s, rep, id, opt, AttrType::String, Access::Read, t, record);
    if (st < 0) return st;
    const Attr *a = &s.attrs[t.attr];
    if (a->source == Source::Elaboration) return copyText(s.error.elaboration, std::strlen(s.error.elaboration), bufSize, value);
    if (!(s.cacheable(*a) && s.valid[t.slot]) && a->readCb && useCallback(s, *a)) {
        // A read callback may itself get another string attribute. The context of an outer read is
        // therefore set aside and put back afterwards; otherwise the inner read would wipe the
        // text that the outer callback had already handed over.
        StringReadContext saved = std::move(s.stringRead);
        s.stringRead = StringReadContext{};
        s.stringRead.attr = static_cast<std::int32_t>(t.attr);
        // A separate copy, because a nested access may replace the slot's string while the
        // callback still holds this pointer.
        std::string cached = s.strings[t.slot];
        auto cb = reinterpret_cast<ReadAttrViString_CallbackPtr>(a->readCb);
        noteInstrumentAccess(s, *a);
        st = cb(vi, s.ioSession(), t.repName, id, cached.c_str());
        StringReadContext mine = std::move(s.stringRead);
        // Put back before the status is tested, so that a failing callback also leaves the outer
        // read intact.
        s.stringRead = std::move(saved);
        if (st < 0) return st;
        a = &s.attrs[t.attr];
        // haveValue tells an empty text from none at all. A callback that succeeds without handing
        // over a text leaves the stored string in place.
        if (mine.haveValue) s.strings[t.slot] = std::move(mine.value);
        s.valid[t.slot] = s.cacheable(*a) ? 1 : 0;
        // The text is already in its slot, so a caller who first asks for the size and then for
        // the text reaches the instrument only once if the attribute can be cached. Anything but
        // plain success from the copy takes precedence over a warning from the callback.
        ViStatus cs = copyText(s.strings[t.slot], bufSize, value);
        return cs != VI_SUCCESS ? cs : st;
    }
    return copyText(s.strings[t.slot], bufSize, value);
}

ViStatus getString(ViSession vi, ViConstString rep, ViAttr id, ViInt32 opt, ViInt32 bufSize, ViChar *value)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    return checkStatusAfterUserCall(vi, s, id, opt, getStringLocked(vi, s, rep, id, opt, bufSize, value));
    IVI_ENGINE_CATCH
}

// ---- registration -----------------------------------------------------------

template <class T>
ViStatus addTyped(ViSession vi, ViConstString repCapName, ViAttr id, ViConstString name, T def, IviAttrFlags flags,
                  void (*readCb)(), void (*writeCb)(), IviRangeTablePtr table, ViInt32 precision)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    // Stays -1 for an attribute that is not repeated, which is how resolve knows to refuse an
    // instance name. A named capability must exist before its attributes are registered.
    std::int32_t rc = -1;
    if (repCapName) {
        if (textTooLong(repCapName)) return s.fail(IVI_ENGINE_ERROR_TEXT_TOO_LONG, "Repeated capability name is too long");
        rc = s.findRepCap(repCapName);
        if (rc < 0) return s.fail(IVI_ENGINE_ERROR_UNKNOWN_REPCAP, "No repeated capability '%s'", repCapName);
    }
    std::int32_t ai = -1;
    ViStatus st = s.addAttr(id, name, Kind<T>::type, flags, rc, &ai);
    if (st < 0) return st;
    // Taken only after addAttr, since adding an attribute can move the array and leave an earlier
    // reference dangling.
    Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    a.readCb = readCb;
    a.writeCb = writeCb;
    a.rangeTable = table;
    // A precision of 6 gives a tolerance of 10^-6; zero or less falls back to the default. The
    // tolerance is set for every type registered here, but sameValue uses it for reals only.
    int digits = precision > 0 ? precision : kDefaultCompareDigits;
    a.tolerance = std::pow(10.0, -digits);
    // Every instance gets its own slot with the same default. The slots are not marked valid here.
    for (std::uint32_t i = 0; i < a.count; ++i) Kind<T>::at(s.values[a.first + i]) = def;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// Lets callbacks of different signatures share one field type. Converting a function pointer and
// back is well defined as long as it is called through its original type, which is what the casts
// in the pipelines restore. A null callback stays null, so the tests for a missing one still work.
template <class F> void (*erase(F f))() { return reinterpret_cast<void (*)()>(f); }

}  // namespace

// ---- the engine's own attributes ------------------------------------------------

namespace {

// One row of the table below. intDefault serves the Int32 and Boolean rows and textDefault the
// String rows; the Session and Addr rows use neither.
struct Inherent {
    ViAttr id;
    const char *name;
    AttrType type;
    IviAttrFlags flags;
    Source source;
    ViInt32 intDefault;
    const char *textDefault;
};

// Refuses every set that goes through resolve, the driver's own included. Such a value can only be
// put in by writing the slot directly, as addInherentAttributes does with the prefix.
constexpr IviAttrFlags kRO = IVI_VAL_NOT_WRITABLE;
// Refuses only sets that carry the user bit, so driver code can still fill these in through the
// ordinary calls.
constexpr IviAttrFlags kUserRO = IVI_VAL_NOT_USER_WRITABLE;

// The first rows follow InherentSlot; the engine reads them by slot.
const Inherent kInherent[] = {
    {IVI_ATTR_RANGE_CHECK, "IVI_ATTR_RANGE_CHECK", AttrType::Boolean, 0, Source::Stored, 1, nullptr},
    {IVI_ATTR_QUERY_INSTRUMENT_STATUS, "IVI_ATTR_QUERY_INSTRUMENT_STATUS", AttrType::Boolean, 0, Source::Stored, 0, nullptr},
    {IVI_ATTR_CACHE, "IVI_ATTR_CACHE", AttrType::Boolean, 0, Source::Stored, 1, nullptr},
    {IVI_ATTR_SIMULATE, "IVI_ATTR_SIMULATE", AttrType::Boolean, 0, Source::Stored, 0, nullptr},
    {IVI_ATTR_RECORD_COERCIONS, "IVI_ATTR_RECORD_COERCIONS", AttrType::Boolean, 0, Source::Stored, 0, nullptr},
    {IVI_ATTR_DRIVER_SETUP, "IVI_ATTR_DRIVER_SETUP", AttrType::String, kRO, Source::Stored, 0, ""},
    {IVI_ATTR_INTERCHANGE_CHECK, "IVI_ATTR_INTERCHANGE_CHECK", AttrType::Boolean, 0, Source::Stored, 0, nullptr},
    {IVI_ATTR_PRIMARY_ERROR, "IVI_ATTR_PRIMARY_ERROR", AttrType::Int32, kUserRO | IVI_VAL_NEVER_CACHE, Source::PrimaryError, 0, nullptr},
    {IVI_ATTR_SECONDARY_ERROR, "IVI_ATTR_SECONDARY_ERROR", AttrType::Int32, kUserRO | IVI_VAL_NEVER_CACHE, Source::SecondaryError, 0, nullptr},
    {IVI_ATTR_ERROR_ELABORATION, "IVI_ATTR_ERROR_ELABORATION", AttrType::String, kUserRO | IVI_VAL_NEVER_CACHE, Source::Elaboration, 0, ""},
    {IVI_ATTR_CHANNEL_COUNT, "IVI_ATTR_CHANNEL_COUNT", AttrType::Int32, kUserRO, Source::Stored, 0, nullptr},
    {IVI_ATTR_SPECIFIC_DRIVER_PREFIX, "IVI_ATTR_SPECIFIC_DRIVER_PREFIX", AttrType::String, kRO, Source::Stored, 0, ""},
    {IVI_ATTR_IO_RESOURCE_DESCRIPTOR, "IVI_ATTR_IO_RESOURCE_DESCRIPTOR", AttrType::String, kRO, Source::Stored, 0, ""},
    {IVI_ATTR_LOGICAL_NAME, "IVI_ATTR_LOGICAL_NAME", AttrType::String, kRO, Source::Stored, 0, ""},
    {IVI_ATTR_VISA_RM_SESSION, "IVI_ATTR_VISA_RM_SESSION", AttrType::Session, kUserRO, Source::RmSession, 0, nullptr},
    {IVI_ATTR_IO_SESSION, "IVI_ATTR_IO_SESSION", AttrType::Session, kUserRO, Source::Stored, 0, nullptr},
    {IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, "IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_GROUP_CAPABILITIES, "IVI_ATTR_GROUP_CAPABILITIES", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_FUNCTION_CAPABILITIES, "IVI_ATTR_FUNCTION_CAPABILITIES", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_ENGINE_MAJOR_VERSION, "IVI_ATTR_ENGINE_MAJOR_VERSION", AttrType::Int32, kRO, Source::Stored, 1, nullptr},
    {IVI_ATTR_ENGINE_MINOR_VERSION, "IVI_ATTR_ENGINE_MINOR_VERSION", AttrType::Int32, kRO, Source::Stored, 0, nullptr},
    {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_INSTRUMENT_MANUFACTURER, "IVI_ATTR_INSTRUMENT_MANUFACTURER", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_INSTRUMENT_MODEL, "IVI_ATTR_INSTRUMENT_MODEL", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "IVI_ATTR_SPECIFIC_DRIVER_VENDOR", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION", AttrType::String, kUserRO, Source::Stored, 0, ""},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", AttrType::Int32, kUserRO, Source::Stored, 0, nullptr},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", AttrType::Int32, kUserRO, Source::Stored, 0, nullptr},
    {IVI_ATTR_SPECIFIC_DRIVER_REVISION, "IVI_ATTR_SPECIFIC_DRIVER_REVISION", AttrType::String, kUserRO | IVI_VAL_USE_CALLBACKS_FOR_SIMULATION, Source::Stored, 0, ""},
    {IVI_ATTR_ENGINE_REVISION, "IVI_ATTR_ENGINE_REVISION", AttrType::String, kRO, Source::Stored, 0, "zemro attribute engine 1.0"},
    {IVI_ATTR_OPC_CALLBACK, "IVI_ATTR_OPC_CALLBACK", AttrType::Addr, IVI_VAL_HIDDEN, Source::Stored, 0, nullptr},
    {IVI_ATTR_CHECK_STATUS_CALLBACK, "IVI_ATTR_CHECK_STATUS_CALLBACK", AttrType::Addr, IVI_VAL_HIDDEN, Source::Stored, 0, nullptr},
};

}  // namespace

// Registers the table in row order and has to run before any other attribute is added: the fixed
// slot constants count on these rows taking the first slots, and an earlier registration would
// shift them. It takes no lock itself. The first failure ends it, with the rows already added left
// in place.
ViStatus addInherentAttributes(Session &s, const char *prefix)
{
    for (const Inherent &in : kInherent) {
        std::int32_t ai = -1;
        ViStatus st = s.addAttr(in.id, in.name, in.type, in.flags, -1, &ai);
        if (st < 0) return st;
        Attr &a = s.attrs[static_cast<std::size_t>(ai)];
        a.source = in.source;
        a.tolerance = std::pow(10.0, -kDefaultCompareDigits);
        Value &v = s.values[a.first];
        switch (in.type) {
        case AttrType::Int32: v.i32 = in.intDefault; break;
        case AttrType::Boolean: v.b = static_cast<ViBoolean>(in.intDefault); break;
        case AttrType::String: s.strings[a.first] = in.textDefault ? in.textDefault : ""; break;
        // Session and address rows keep what addAttr left in their slot.
        default: break;
        }
    }
    // Written through the slot because the attribute is read-only even for the driver, so an
    // ordinary set would be refused.
    s.strings[kSlotPrefix] = prefix;
    return VI_SUCCESS;
}

}  // namespace zemro::ivi

using namespace zemro::ivi;

extern "C" {

// ---- set / get / check ----------------------------------------------------------

ViStatus _VI_FUNC Ivi_SetAttributeViInt32(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt32 v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViInt64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt64 v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViReal64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViReal64 v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViBoolean(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViBoolean v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViSession(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViSession v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViAddr(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViAddr v) { return setAttr(vi, r, id, o, v, false); }
ViStatus _VI_FUNC Ivi_SetAttributeViString(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViConstString v) { return setString(vi, r, id, o, v, false); }

// These six take no instance name and no option: they serve attributes that are not repeated,
// under the caller's access rules. Any result other than VI_SUCCESS means that nothing was done
// and that the matching full call has to be made.
ViStatus iviSetCachedViInt32(ViSession vi, ViAttr id, ViInt32 v) { return setCached(vi, id, v); }
ViStatus iviSetCachedViReal64(ViSession vi, ViAttr id, ViReal64 v) { return setCached(vi, id, v); }
ViStatus iviSetCachedViBoolean(ViSession vi, ViAttr id, ViBoolean v) { return setCached(vi, id, v); }
ViStatus iviGetCachedViInt32(ViSession vi, ViAttr id, ViInt32 *v) { return getCached(vi, id, v); }
ViStatus iviGetCachedViReal64(ViSession vi, ViAttr id, ViReal64 *v) { return getCached(vi, id, v); }
ViStatus iviGetCachedViBoolean(ViSession vi, ViAttr id, ViBoolean *v) { return getCached(vi, id, v); }

// The checks apply the same rules as a set, access rights included, and change no value. When the
// option carries the user bit, a status check that an earlier access made due can still run
// afterwards.
ViStatus _VI_FUNC Ivi_CheckAttributeViInt32(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt32 v) { return setAttr(vi, r, id, o, v, true); }
ViStatus _VI_FUNC Ivi_CheckAttributeViInt64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt64 v) { return setAttr(vi, r, id, o, v, true); }
ViStatus _VI_FUNC Ivi_CheckAttributeViReal64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViReal64 v) { return setAttr(vi, r, id, o, v, true); }
ViStatus _VI_FUNC Ivi_CheckAttributeViBoolean(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViBoolean v) { return setAttr(vi, r, id, o, v, true); }
ViStatus _VI_FUNC Ivi_CheckAttributeViSession(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViSession v) { return setAttr(vi, r, id, o, v, true); }
ViStatus _VI_FUNC Ivi_CheckAttributeViString(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViConstString v) { return setString(vi, r, id, o, v, true); }

ViStatus _VI_FUNC Ivi_GetAttributeViInt32(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt32 *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViInt64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt64 *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViReal64(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViReal64 *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViBoolean(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViBoolean *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViSession(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViSession *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViAddr(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViAddr *v) { return getAttr(vi, r, id, o, v); }
ViStatus _VI_FUNC Ivi_GetAttributeViString(ViSession vi, ViConstString r, ViAttr id, ViInt32 o, ViInt32 n, ViChar v[]) { return getString(vi, r, id, o, n, v); }

ViStatus _VI_FUNC Ivi_InvalidateAllAttributes(ViSession vi)
{
    IVI_SESSION_CALL(vi);
    // Only the valid flags are cleared. The stored values stay, because attributes without a
    // usable read callback go on answering from them.
    std::fill(s.valid.begin(), s.valid.end(), std::uint8_t{0});
    return VI_SUCCESS;
}

// An empty instance name invalidates every instance of a repeated attribute.
ViStatus _VI_FUNC Ivi_InvalidateAttribute(ViSession vi, ViConstString repCapName, ViAttr attributeId)
{
    IVI_SESSION_CALL(vi);
    std::int32_t ai = s.find(attributeId);
    if (ai < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", attributeId);
    const Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    if (repCapName && *repCapName) {
        // resolve serves here to find the instance. It is given the attribute's own type, so the
        // type test cannot fail, and option 0, so restrictions on the caller alone do not apply.
        // An attribute that may not be read at all is still refused.
        Target t{};
        // An engine operation of its own, not an access: its refusal is recorded.
        ViStatus st = resolve(s, repCapName, attributeId, 0, a.type, Access::Read, t, true);
        if (st < 0) return st;
        s.valid[t.slot] = 0;
        return VI_SUCCESS;
    }
    // The instances of one attribute occupy a.count neighbouring slots from a.first, so one fill
    // covers them all.
    std::fill_n(s.valid.begin() + a.first, a.count, std::uint8_t{0});
    return VI_SUCCESS;
}

// Called from inside a string read callback to hand over its text; getStringLocked collects it
// when the callback returns. The id must be that of the innermost read in progress, otherwise the
// text could end up with another attribute. The get already holds the session's lock at this
// point, so that lock has to admit the same thread again.
ViStatus _VI_FUNC Ivi_SetValInStringCallback(ViSession vi, ViAttr attributeId, ViConstString value)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (!value) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the value of attribute %u", attributeId);
    std::int32_t ai = s.stringRead.attr;
    if (ai < 0 || s.attrs[static_cast<std::size_t>(ai)].id != attributeId)
        return s.fail(IVI_ENGINE_ERROR_NO_STRING_READ, "No read callback of attribute %u is running", attributeId);
    // The text is copied, so the callback may pass a local buffer. A second call during the same
    // read replaces the first text.
    s.stringRead.value = value;
    s.stringRead.haveValue = true;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// ---- registration -------------------------------------------------------------

ViStatus _VI_FUNC Ivi_AddAttributeViInt32(ViSession vi, ViAttr id, ViConstString name, ViInt32 def, IviAttrFlags flags,
                                          ReadAttrViInt32_CallbackPtr rd, WriteAttrViInt32_CallbackPtr wr, IviRangeTablePtr t)
{
    // The null name registers the attribute as not repeated. The precision of 0 selects the
    // default, which has no effect on integers because they are compared exactly.
    return addTyped<ViInt32>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), t, 0);
}
ViStatus _VI_FUNC Ivi_AddAttributeViInt64(ViSession vi, ViAttr id, ViConstString name, ViInt64 def, IviAttrFlags flags,
                                          ReadAttrViInt64_CallbackPtr rd, WriteAttrViInt64_CallbackPtr wr, IviRangeTablePtr t)
{
    return addTyped<ViInt64>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), t, 0);
}
ViStatus _VI_FUNC Ivi_AddAttributeViReal64(ViSession vi, ViAttr id, ViConstString name, ViReal64 def, IviAttrFlags flags,
                                           ReadAttrViReal64_CallbackPtr rd, WriteAttrViReal64_CallbackPtr wr,
                                           IviRangeTablePtr t, ViInt32 comparePrecision)
{
    // comparePrecision is a number of significant decimal digits, not a tolerance: 3 lets a set be
    // skipped when the values differ by no more than a thousandth of the larger one.
    return addTyped<ViReal64>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), t, comparePrecision);
}
ViStatus _VI_FUNC Ivi_AddAttributeViBoolean(ViSession vi, ViAttr id, ViConstString name, ViBoolean def, IviAttrFlags flags,
                                            ReadAttrViBoolean_CallbackPtr rd, WriteAttrViBoolean_CallbackPtr wr)
{
    return addTyped<ViBoolean>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), nullptr, 0);
}
ViStatus _VI_FUNC Ivi_AddAttributeViSession(ViSession vi, ViAttr id, ViConstString name, ViSession def, IviAttrFlags flags,
                                            ReadAttrViSession_CallbackPtr rd, WriteAttrViSession_CallbackPtr wr)
{
    return addTyped<ViSession>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), nullptr, 0);
}
ViStatus _VI_FUNC Ivi_AddAttributeViAddr(ViSession vi, ViAttr id, ViConstString name, ViAddr def, IviAttrFlags flags,
                                         ReadAttrViAddr_CallbackPtr rd, WriteAttrViAddr_CallbackPtr wr)
{
    return addTyped<ViAddr>(vi, nullptr, id, name, def, flags, erase(rd), erase(wr), nullptr, 0);
}
ViStatus _VI_FUNC Ivi_AddRepeatedAttributeViInt32(ViSession vi, ViConstString repCapName, ViAttr id, ViConstString name,
                                                  ViInt32 def, IviAttrFlags flags, ReadAttrViInt32_CallbackPtr rd,
                                                  WriteAttrViInt32_CallbackPtr wr, IviRangeTablePtr t)
{
    // addTyped takes a null name to mean "not repeated", so without this test a missing name would
    // register an ordinary attribute instead of failing. The lock is taken in this block only, and
    // solely to record the refusal; addTyped takes its own.
    if (!repCapName) {
        IVI_SESSION_CALL(vi);
        return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the repeated capability name of attribute %u", id);
    }
    return addTyped<ViInt32>(vi, repCapName, id, name, def, flags, erase(rd), erase(wr), t, 0);
}

ViStatus _VI_FUNC Ivi_AddAttributeViString(ViSession vi, ViAttr id, ViConstString name, ViConstString def,
                                           IviAttrFlags flags, ReadAttrViString_CallbackPtr rd,
                                           WriteAttrViString_CallbackPtr wr)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    std::int32_t ai = -1;
    ViStatus st = s.addAttr(id, name, AttrType::String, flags, -1, &ai);
    if (st < 0) return st;
    Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    a.readCb = erase(rd);
    a.writeCb = erase(wr);
    // A null default becomes the empty string. The value goes into s.strings at the attribute's
    // slot, which is why this does not go through addTyped, whose defaults go into s.values.
    s.strings[a.first] = def ? def : "";
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// Links two attributes so that a stored write to the first makes the cached value of the second
// stale. Both must be registered already, because the link keeps the second one's index and not
// its id. The link works in this direction only.
ViStatus _VI_FUNC Ivi_AddAttributeInvalidation(ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate,
                                               ViBoolean allChannels)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    std::int32_t w = s.find(attributeId);
    if (w < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Invalidation: unknown attribute id %u", attributeId);
    std::int32_t t = s.find(attributeToInvalidate);
    if (t < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Invalidation: unknown attribute id %u", attributeToInvalidate);
    // Repeated calls are not filtered: linking the same pair twice adds two entries.
    s.attrs[static_cast<std::size_t>(w)].invalidations.push_back({static_cast<std::uint32_t>(t), allChannels != VI_FALSE});
    s.invalidationList.emplace_back(attributeId, attributeToInvalidate);
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags *flags)
{
    IVI_SESSION_CALL(vi);
    if (!flags) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the flags of attribute %u", attributeId);
    std::int32_t ai = s.find(attributeId);
    if (ai < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", attributeId);
    *flags = s.attrs[static_cast<std::size_t>(ai)].flags;
    return VI_SUCCESS;
}

ViStatus _VI_FUNC Ivi_SetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags flags)
{
    IVI_SESSION_CALL(vi);
    std::int32_t ai = s.find(attributeId);
    if (ai < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", attributeId);
    Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    // Replaces the whole set of flags. To change a single one, read the current flags with
    // Ivi_GetAttributeFlags first and pass them back with that bit altered, or the others are
    // lost.
    a.flags = flags;
    // Without this, a value cached before the flag was set would count as valid again once the
    // flag is removed, although the instrument may have changed in between.
    if (flags & IVI_VAL_NEVER_CACHE) std::fill_n(s.valid.begin() + a.first, a.count, std::uint8_t{0});
    return VI_SUCCESS;
}

ViStatus _VI_FUNC Ivi_SetAttrReadCallbackViString(ViSession vi, ViAttr attributeId, ReadAttrViString_CallbackPtr readCallback)
{
    IVI_SESSION_CALL(vi);
    std::int32_t ai = s.find(attributeId);
    if (ai < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", attributeId);
    Attr &a = s.attrs[static_cast<std::size_t>(ai)];
    // The read path casts the stored pointer to the string callback type, so attaching one to an
    // attribute of another type has to be refused.
    if (a.type != AttrType::String)
        return s.fail(IVI_ENGINE_ERROR_TYPE_MISMATCH, "Attribute %s (%u) is of type %s, not ViString", a.name.c_str(),
                      attributeId, typeName(a.type));
    a.readCb = erase(readCallback);
    // The cached text came from before the change, so it is dropped and the next get asks the new
    // callback. With a null callback the next get returns the stored text.
    std::fill_n(s.valid.begin() + a.first, a.count, std::uint8_t{0});
    return VI_SUCCESS;
}

// The instance name is ignored because one table serves all instances of an attribute. What comes
// back is the registered pointer itself, not a copy, and it is null for an attribute without a
// table; changing the table through it changes how later sets are checked.
ViStatus _VI_FUNC Ivi_GetAttrRangeTable(ViSession vi, ViConstString, ViAttr attributeId, IviRangeTablePtr *rangeTablePtr)
{
    IVI_SESSION_CALL(vi);
    if (!rangeTablePtr) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the range table of attribute %u", attributeId);
    std::int32_t ai = s.find(attributeId);
    if (ai < 0) return s.fail(IVI_ERROR_INVALID_ATTRIBUTE, "Unknown attribute id %u", attributeId);
    *rangeTablePtr = s.attrs[static_cast<std::size_t>(ai)].rangeTable;
    return VI_SUCCESS;
}

// ---- repeated capabilities ----------------------------------------------------------

ViStatus _VI_FUNC Ivi_BuildRepCapTable(ViSession vi, ViConstString repCapName, ViConstString repCapList)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (!repCapName) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the repeated capability name");
    if (!repCapList) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the instance list of '%s'", repCapName);
    if (!*repCapName || textTooLong(repCapName))
        return s.fail(IVI_ENGINE_ERROR_TEXT_TOO_LONG, "The repeated capability name is empty or too long");
    if (s.findRepCap(repCapName) >= 0)
        return s.fail(IVI_ENGINE_ERROR_REPCAP_EXISTS, "Repeated capability '%s' already exists", repCapName);
    // Built up locally and added only once the whole list has been accepted, so a list refused
    // halfway leaves no partial capability behind.
    RepCap rc;
    rc.name = repCapName;
    std::string list(repCapList);
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Blanks around a name are trimmed: "A, B" gives "A" up to the comma and then " B", which
        // becomes "B". An item of blanks only turns into the empty string, so an empty list, a
        // doubled comma and a trailing comma are all refused below.
        std::size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        if (item.empty()) return s.fail(IVI_ERROR_INVALID_PARAMETER, "Empty instance name in the list of '%s'", repCapName);
        if (item.size() > kMaxText) return s.fail(IVI_ENGINE_ERROR_TEXT_TOO_LONG, "Instance name in '%s' is too long", repCapName);
        // Compared without regard to case because resolve looks names up that way: of "Ch1" and
        // "CH1" the second could never be reached.
        for (const auto &have : rc.instances)
            if (equalsIgnoreCase(have.c_str(), item.c_str()))
                return s.fail(IVI_ERROR_INVALID_PARAMETER, "Instance '%s' appears twice in '%s'", item.c_str(), repCapName);
        // The order in the list is kept. It sets the slot offset of each instance and the index
        // that Ivi_GetNthRepCapName counts by.
        rc.instances.push_back(item);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    s.repCaps.push_back(std::move(rc));
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_GetNthRepCapName(ViSession vi, ViConstString repCapName, ViInt32 index, ViInt32 bufferSize, ViChar name[])
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (!repCapName) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the repeated capability name");
    if (bufferSize != 0 && !name) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the name buffer");
    std::int32_t rc = s.findRepCap(repCapName);
    // The name has not been checked for length here, so the message takes at most 200 characters
    // of it.
    if (rc < 0) return s.fail(IVI_ENGINE_ERROR_UNKNOWN_REPCAP, "No repeated capability '%.200s'", repCapName);
    const RepCap &r = s.repCaps[static_cast<std::size_t>(rc)];
    // Indexes count from 1. The lower bound is tested first, so a negative index never reaches the
    // unsigned comparison; with three instances 1 to 3 are accepted, while 0 and 4 are refused.
    if (index < 1 || static_cast<std::size_t>(index) > r.instances.size())
        return s.fail(IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE, "Index %d is outside 1..%zu of '%s'", index, r.instances.size(),
                      r.name.c_str());
    return copyText(r.instances[static_cast<std::size_t>(index - 1)], bufferSize, name);
    IVI_ENGINE_CATCH
}

}  // extern "C"
