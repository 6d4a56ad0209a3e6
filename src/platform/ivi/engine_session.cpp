// SPDX-License-Identifier: MIT
// Sessions: the handle table, creation and disposal, the session lock, error
// information, session state and the raw I/O pass-through.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

#include "engine_session.h"
#include "platform/visa/visa.h"

namespace zemro::ivi {

// ---- small helpers -------------------------------------------------------------

void copyCut(char *dst, std::size_t dstSize, const char *src)
{
    // A zero size must stop here, or dstSize - 1 would wrap to a huge count. Otherwise the result
    // is terminated: "abcdef" into 4 bytes gives "abc".
    if (!dst || dstSize == 0) return;
    if (!src) src = "";
    std::size_t n = std::min(std::strlen(src), dstSize - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Returns VI_SUCCESS after a full copy, or else the size needed with the terminator. For "abc", a
// size of 0 returns 4 and writes nothing, and a size of 3 writes "ab" and returns 4. Callers must
// therefore treat a positive result as an incomplete copy.
ViStatus copyText(const char *text, std::size_t len, ViInt32 bufSize, ViChar *buf)
{
    auto needed = static_cast<ViStatus>(len + 1);
    if (bufSize == 0) return needed;
    if (!buf) return IVI_ERROR_NULL_POINTER;
    // A negative size skips this test and copies without a limit, so the caller vouches for the
    // room in buf.
    if (bufSize > 0 && static_cast<std::size_t>(bufSize) < len + 1) {
        std::memcpy(buf, text, static_cast<std::size_t>(bufSize) - 1);
        buf[bufSize - 1] = 0;
        return needed;
    }
    // Copies the terminator too, so text[len] must be a zero byte.
    std::memcpy(buf, text, len + 1);
    return VI_SUCCESS;
}

bool equalsIgnoreCase(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// Reads at most kMaxText + 1 characters, however long the text is. Exactly kMaxText characters are
// still accepted.
bool textTooLong(const char *s) { return strnlen(s, kMaxText + 1) > kMaxText; }

// The switch has no default; a value outside the enumeration falls through to "?".
const char *typeName(AttrType t)
{
    switch (t) {
    case AttrType::Int32: return "ViInt32";
    case AttrType::Int64: return "ViInt64";
    case AttrType::Real64: return "ViReal64";
    case AttrType::String: return "ViString";
    case AttrType::Boolean: return "ViBoolean";
    case AttrType::Session: return "ViSession";
    case AttrType::Addr: return "ViAddr";
    }
    return "?";
}

// ---- error records -------------------------------------------------------------

void ErrorRecord::set(bool overWrite, ViStatus p, ViStatus s, const char *elab)
{
    // The first error wins: it stays until the record is cleared or overWrite is set. A warning
    // (positive) gives way to an error but not to another warning, and an empty record takes
    // anything.
    bool haveError = primary < 0;
    bool replace = overWrite || primary == 0 || (!haveError && p < 0);
    if (!replace) return;
    primary = p;
    secondary = s;
    copyCut(elaboration, sizeof elaboration, elab ? elab : "");
}

// Holds errors that have no session to go to, such as failures during creation. It must be read on
// the thread that made the failing call.
ErrorRecord &threadErrorRecord()
{
    thread_local ErrorRecord record;
    return record;
}

// One slot for each thread, filled before creation and used up by Ivi_SpecificDriverNew on the
// same thread.
PendingLogicalName &pendingLogicalName()
{
    thread_local PendingLogicalName pending;
    return pending;
}

// ---- the session lock ------------------------------------------------------------

bool SessionMutex::lockSlow(const std::atomic<bool> &closing, std::uintptr_t me)
{
    // m_ is held from the tests below until the wait begins, so wakeAll cannot slip its notice in
    // between.
    std::unique_lock<std::mutex> g(m_);
    // Counted before the owner is tried, so the count covers the whole time in which this thread
    // may sleep. Both ways out of the loop take it back.
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        // Tested before each attempt, so a thread woken by disposal gives up even if the lock is
        // free.
        if (closing.load(std::memory_order_acquire)) {
            waiters_.fetch_sub(1, std::memory_order_seq_cst);
            return false;
        }
        // Must be reset on each round, because a failed exchange writes the current owner into it.
        std::uintptr_t expected = 0;
        if (owner_.compare_exchange_strong(expected, me, std::memory_order_seq_cst)) break;
        cv_.wait(g);
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
    // Set only once ownership is won; this is the first level of holding.
    depth_ = 1;
    return true;
}

// The caller sets the closing flag first. Taking m_ for a moment waits out a thread that has read
// the flag as false but is not yet waiting; without it that thread could miss the notice and sleep
// on.
void SessionMutex::wakeAll()
{
    {
        std::lock_guard<std::mutex> g(m_);
    }
    cv_.notify_all();
}

// ---- the handle table ------------------------------------------------------------

TableSlot gTable[kSlots];

namespace {
std::mutex gTableMutex;  // serialises creation only

// The handle counter, guarded by gTableMutex.  It starts at a random value,
// so that handles differ from one process to the next and nobody comes to
// rely on their values.
std::uint32_t &handleCounter()
{
    static std::uint32_t counter = [] {
        try {
            std::random_device rd;
            return static_cast<std::uint32_t>(rd()) & kCounterMask;
        } catch (...) {
            return std::uint32_t{0x2C5A1000};  // no entropy source: any fixed value away from 0 will do
        }
    }();
    return counter;
}
}  // namespace

// Returns 0 when no slot is free. The low bits of the handle choose the slot, and the whole handle
// is kept in the upper half of the state word, so an old handle to a reused slot can be told from
// the new one.
ViSession registerSession(Session *s)
{
    std::lock_guard<std::mutex> g(gTableMutex);
    // kSlots successive counter values fall on every slot once.
    for (std::uint32_t tries = 0; tries < kSlots; ++tries) {
        std::uint32_t &counter = handleCounter();
        ViSession handle = kHandleTag | counter;
        counter = (counter + 1) & kCounterMask;
        TableSlot &t = gTable[handle & (kSlots - 1)];
        std::uint64_t st = t.state.load(std::memory_order_acquire);
        // A slot that still has references is not reused, even if it is no longer live.
        if ((st & kLive) || (st & kRefMask)) continue;
        s->handle = handle;
        t.session = s;
        // This store publishes the session, so the handle and the pointer must be written before
        // it. The release order makes them visible to a thread that reads the new state with
        // acquire.
        t.state.store((static_cast<std::uint64_t>(handle) << 32) | kLive, std::memory_order_release);
        return handle;
    }
    return 0;
}

// The next creation tries this value first and moves on if its slot is taken.
extern "C" void iviSetHandleCounter(ViUInt32 next)
{
    std::lock_guard<std::mutex> g(gTableMutex);
    handleCounter() = next & kCounterMask;
}

// Nobody may be using the record any more, as it is deleted here. The state is cleared last: once
// it reads 0, registerSession may take the slot, and a later write of null would wipe the new
// session's pointer.
void SessionRef::retire()
{
    TableSlot &t = gTable[slot_];
    delete s_;
    t.session = nullptr;
    t.state.store(0, std::memory_order_release);
}

bool SessionRef::dispose()
{
    if (!s_) return false;
    TableSlot &t = gTable[slot_];
    std::uint64_t st = t.state.load(std::memory_order_acquire);
    // A failed exchange reloads st, so a change in the reference count just causes another try. Of
    // several threads disposing at once, one sets kClosing and the others return false.
    for (;;) {
        if (st & kClosing) return false;
        if (t.state.compare_exchange_weak(st, st | kClosing, std::memory_order_acq_rel)) break;
    }
    // The flag must be up before the wake-up, or the woken waiters would find it false and sleep
    // again.
    s_->closing.store(true, std::memory_order_release);
    s_->mutex.wakeAll();
    return true;
}

// ---- the session record ------------------------------------------------------------

Session::Session() { rebuildIndex(); }

Session::~Session()
{
    // Zero means that the session has no resource manager of its own to close.
    if (ownedRm != 0) viClose(ownedRm);
}

// A linear search that ignores case; returns the index in attrs, or -1.
std::int32_t Session::findByName(const char *name) const
{
    for (std::size_t i = 0; i < attrs.size(); ++i)
        if (equalsIgnoreCase(attrs[i].name.c_str(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t Session::findRepCap(const char *name) const
{
    for (std::size_t i = 0; i < repCaps.size(); ++i)
        if (equalsIgnoreCase(repCaps[i].name.c_str(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

// Builds an open-addressing table from attribute id to position in attrs, with -1 for an empty
// cell. The capacity is a power of two of at least twice the count plus 2, so probing meets an
// empty cell: 7 attributes fit in 16 cells, 8 need 18 and get 32.
void Session::rebuildIndex()
{
    std::size_t cap = 16;
    while (cap < attrs.size() * 2 + 2) cap *= 2;
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < cap) ++bits;
    // Keeps as many top bits of the 32-bit hash as the capacity needs: 16 cells use 4 bits, a
    // shift of 28.
    indexShift = 32 - bits;
    index.assign(cap, -1);
    std::uint32_t mask = static_cast<std::uint32_t>(cap) - 1;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        std::uint32_t h = (attrs[i].id * 0x9E3779B1u) >> indexShift;
        while (index[h & mask] >= 0) ++h;
        index[h & mask] = static_cast<std::int32_t>(i);
    }
}

ViStatus Session::fail(ViStatus status, const char *fmt, ...)
{
    char text[kMaxText + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Leaves an earlier error in the record, though the caller still gets the new status. Long
    // text is cut to the buffer.
    error.set(false, status, 0, text);
    return status;
}

// Registers the attribute and gives it a run of cells, first to first + count - 1, in values,
// valid and strings. The three must grow together because they share that index. A refused
// attribute changes nothing but the error record.
ViStatus Session::addAttr(ViAttr id, const char *name, AttrType type, IviAttrFlags flags, std::int32_t repCap,
                          std::int32_t *outIndex)
{
    if (!name) return fail(IVI_ERROR_NULL_POINTER, "Null attribute name for attribute %u", id);
    if (textTooLong(name)) return fail(IVI_ENGINE_ERROR_TEXT_TOO_LONG, "Attribute name of attribute %u is too long", id);
    if (find(id) >= 0) return fail(IVI_ENGINE_ERROR_ATTRIBUTE_EXISTS, "Attribute %s (%u) is already registered", name, id);
    Attr a;
    a.id = id;
    a.name = name;
    a.type = type;
    a.flags = flags;
    a.repCap = repCap;
    // One cell for each instance the repeated capability has now, or a single cell without one.
    // The count is fixed here, so instances must be in place before their attributes are added.
    a.count = repCap >= 0 ? static_cast<std::uint32_t>(repCaps[static_cast<std::size_t>(repCap)].instances.size()) : 1;
    a.first = static_cast<std::uint32_t>(values.size());
    values.resize(values.size() + a.count, Value{});
    // New cells start as not valid.
    valid.resize(valid.size() + a.count, 0);
    strings.resize(strings.size() + a.count);
    attrs.push_back(std::move(a));
    // Keeps the table at most about half full. With 16 cells, the eighth attribute (8 * 2 + 2 =
    // 18) causes a rebuild, which also enters the new attribute.
    if (attrs.size() * 2 + 2 > index.size()) {
        rebuildIndex();
    } else {
        std::uint32_t mask = static_cast<std::uint32_t>(index.size()) - 1;
        // Must use the same hash and probe order as rebuildIndex, as both fill the same table.
        std::uint32_t h = (id * 0x9E3779B1u) >> indexShift;
        while (index[h & mask] >= 0) ++h;
        index[h & mask] = static_cast<std::int32_t>(attrs.size() - 1);
    }
    if (outIndex) *outIndex = static_cast<std::int32_t>(attrs.size() - 1);
    return VI_SUCCESS;
}

// Marks the cached values that depend on a as stale.
void Session::invalidateAfterWrite(const Attr &a, std::uint32_t instance)
{
    for (const Invalidation &inv : a.invalidations) {
        const Attr &t = attrs[inv.target];
        // If both attributes belong to the same repeated capability, just the written instance is
        // affected: with first 10 and instance 2, valid[12] is cleared. Otherwise the whole run of
        // the target is cleared.
        if (!inv.allInstances && t.repCap >= 0 && t.repCap == a.repCap) {
            valid[t.first + instance] = 0;
            continue;
        }
        std::fill_n(valid.begin() + t.first, t.count, std::uint8_t{0});
    }
}

}  // namespace zemro::ivi

using namespace zemro::ivi;

namespace {

// Resolves a handle for an operation that needs the session lock.
#define IVI_SESSION_CALL(vi) \
    SessionRef ref(vi); \
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION; \
    CallLock callLock(*ref); \
    if (!callLock.ok()) return IVI_ENGINE_ERROR_INVALID_SESSION; \
    Session &s = *ref

// A bad or closing handle reads as false, so callers cannot tell it from an option that is off.
bool readFlag(ViSession vi, std::uint32_t slot)
{
    SessionRef ref(vi);
    if (!ref) return false;
    CallLock lock(*ref);
    if (!lock.ok()) return false;
    return ref->boolAt(slot);
}

}  // namespace

extern "C" {

// ---- creation and disposal ------------------------------------------------------

ViStatus _VI_FUNC Ivi_SpecificDriverNew(ViConstString specificPrefix, ViConstString optionsString, ViSession *newVi)
{
    IVI_ENGINE_TRY
    ErrorRecord &terr = threadErrorRecord();
    if (!newVi) {
        terr.set(false, IVI_ERROR_NULL_POINTER, Ivi_ParamPositionError(3), "Null address for the new session handle");
        return IVI_ERROR_NULL_POINTER;
    }
    *newVi = VI_NULL;
    if (!specificPrefix) {
        terr.set(false, IVI_ERROR_NULL_POINTER, Ivi_ParamPositionError(1), "Null address for the driver prefix");
        return IVI_ERROR_NULL_POINTER;
    }
    if (textTooLong(specificPrefix)) {
        terr.set(false, IVI_ENGINE_ERROR_TEXT_TOO_LONG, Ivi_ParamPositionError(1), "The driver prefix is too long");
        return IVI_ENGINE_ERROR_TEXT_TOO_LONG;
    }
    Options opts;
    ViStatus st = parseOptions(optionsString, opts, "option string");
    // Positive values are not errors here; parseOptions has already filled the thread's record.
    if (st < 0) return st;

    auto session = std::make_unique<Session>();
    Session &s = *session;
    // Must come before the option values below, which are written straight into the slots it
    // creates.
    st = addInherentAttributes(s, specificPrefix);
    if (st < 0) {
        // The session is destroyed on return, so its error text is copied to the thread's record,
        // where the caller can still read it.
        terr.set(false, st, 0, s.error.elaboration);
        return st;
    }
    // An option left out is negative and takes the default: without Cache= the slot becomes true,
    // with Cache=0 false.
    auto setBool = [&](std::uint32_t slot, int v, bool def) { s.values[slot].b = v < 0 ? def : (v != 0); };
    setBool(kSlotRangeCheck, opts.rangeCheck, true);
    setBool(kSlotQueryInstrStatus, opts.queryInstrStatus, false);
    setBool(kSlotCache, opts.cache, true);
    setBool(kSlotSimulate, opts.simulate, false);
    setBool(kSlotRecordCoercions, opts.recordCoercions, false);
    setBool(kSlotInterchangeCheck, opts.interchangeCheck, false);
    s.driverSetup = opts.driverSetup;
    s.strings[kSlotDriverSetup] = opts.driverSetup;
    s.ioBackend = opts.backend < 0 ? 0 : opts.backend;

    PendingLogicalName &pending = pendingLogicalName();
    // The pending name is used up here, so it cannot leak into a later session, not even if
    // registration fails below.
    if (pending.active) {
        s.strings[kSlotLogicalName] = pending.name;
        s.defaults = std::move(pending.defaults);
        pending = PendingLogicalName{};
    }

    // From here other threads can resolve the handle, so the session must be complete by now.
    ViSession handle = registerSession(&s);
    if (handle == 0) {
        terr.set(false, IVI_ENGINE_ERROR_TOO_MANY_SESSIONS, 0, "No free entry in the session table");
        return IVI_ENGINE_ERROR_TOO_MANY_SESSIONS;
    }
    // The table holds the session from now on. Until this line the unique_ptr frees it on each
    // early return.
    session.release();
    *newVi = handle;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_Dispose(ViSession vi)
{
    IVI_ENGINE_TRY
    SessionRef ref(vi);
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION;
    // A second call for the same handle fails here or above, so closing twice is reported, not
    // repeated.
    if (!ref.dispose()) return IVI_ENGINE_ERROR_INVALID_SESSION;
    return VI_SUCCESS;  // freed when the last call in flight returns
    IVI_ENGINE_CATCH
}

// ---- locks -------------------------------------------------------------------

ViStatus _VI_FUNC Ivi_LockSession(ViSession vi, ViBoolean *callerHasLock)
{
    IVI_ENGINE_TRY
    SessionRef ref(vi);
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION;
    // With the flag set the lock is not taken again. A caller that passes the same variable to
    // both functions can thus call them on any path and stay balanced; a null pointer locks
    // without this bookkeeping.
    if (callerHasLock && *callerHasLock) return VI_SUCCESS;
    if (!ref->mutex.lock(ref->closing)) return IVI_ENGINE_ERROR_INVALID_SESSION;
    if (callerHasLock) *callerHasLock = VI_TRUE;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_UnlockSession(ViSession vi, ViBoolean *callerHasLock)
{
    IVI_ENGINE_TRY
    SessionRef ref(vi);
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION;
    // The flag says this caller holds nothing, so there is nothing to undo and the call succeeds.
    if (callerHasLock && !*callerHasLock) return VI_SUCCESS;
    if (!ref->mutex.unlock()) return IVI_ENGINE_ERROR_LOCK_NOT_HELD;
    if (callerHasLock) *callerHasLock = VI_FALSE;
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// ---- session state ------------------------------------------------------------

ViSession _VI_FUNC Ivi_IOSession(ViSession vi)
{
    try {
        SessionRef ref(vi);
        if (!ref) return VI_NULL;
        CallLock lock(*ref);
        if (!lock.ok()) return VI_NULL;
        return ref->ioSession();
    } catch (...) {
        return VI_NULL;
    }
}

// Takes no session lock, so it does not wait for a call in progress.
ViStatus iviGetIoBackend(ViSession vi, ViUInt16 *value)
{
    if (value == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionRef ref(vi);
    if (!ref) return IVI_ENGINE_ERROR_INVALID_SESSION;
    *value = static_cast<ViUInt16>(ref->ioBackend);
    return VI_SUCCESS;
}

ViSession iviPeekIOSession(ViSession vi)
{
    SessionRef ref(vi);  // holds the record alive; takes no lock
    if (!ref) return VI_NULL;
    // Reads an atomic copy in place of ioSession(), which the locked callers use.
    return ref->ioPeek.load(std::memory_order_acquire);
}

ViBoolean _VI_FUNC Ivi_Simulating(ViSession vi) { return readFlag(vi, kSlotSimulate) ? VI_TRUE : VI_FALSE; }
ViBoolean _VI_FUNC Ivi_RangeChecking(ViSession vi) { return readFlag(vi, kSlotRangeCheck) ? VI_TRUE : VI_FALSE; }
ViBoolean _VI_FUNC Ivi_QueryInstrStatus(ViSession vi)
{
    return readFlag(vi, kSlotQueryInstrStatus) ? VI_TRUE : VI_FALSE;
}

ViBoolean _VI_FUNC Ivi_NeedToCheckStatus(ViSession vi)
{
    SessionRef ref(vi);
    if (!ref) return VI_FALSE;
    CallLock lock(*ref);
    if (!lock.ok()) return VI_FALSE;
    return ref->needToCheckStatus ? VI_TRUE : VI_FALSE;
}

// Any nonzero value counts as true.
ViStatus _VI_FUNC Ivi_SetNeedToCheckStatus(ViSession vi, ViBoolean needToCheck)
{
    IVI_SESSION_CALL(vi);
    s.needToCheckStatus = needToCheck != VI_FALSE;
    return VI_SUCCESS;
}

// ---- error information ----------------------------------------------------------

ViStatus _VI_FUNC Ivi_SetErrorInfo(ViSession vi, ViBoolean overWrite, ViStatus primaryError, ViStatus secondaryError,
                                   ViConstString errorElaboration)
{
    IVI_ENGINE_TRY
    if (vi == VI_NULL) {
        threadErrorRecord().set(overWrite != VI_FALSE, primaryError, secondaryError, errorElaboration);
        return VI_SUCCESS;
    }
    IVI_SESSION_CALL(vi);
    s.error.set(overWrite != VI_FALSE, primaryError, secondaryError, errorElaboration);
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// Reading clears the record, even when every output pointer is null. A non-null elab must have
// room for kMaxText + 1 characters.
static void readRecord(ErrorRecord &r, ViStatus *p, ViStatus *sec, ViChar *elab)
{
    if (p) *p = r.primary;
    if (sec) *sec = r.secondary;
    if (elab) copyCut(elab, kMaxText + 1, r.elaboration);
    r.clear();
}

ViStatus _VI_FUNC Ivi_GetErrorInfo(ViSession vi, ViStatus *primaryError, ViStatus *secondaryError,
                                   ViChar errorElaboration[])
{
    IVI_ENGINE_TRY
    if (vi == VI_NULL) {
        readRecord(threadErrorRecord(), primaryError, secondaryError, errorElaboration);
        return VI_SUCCESS;
    }
    IVI_SESSION_CALL(vi);
    readRecord(s.error, primaryError, secondaryError, errorElaboration);
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_ClearErrorInfo(ViSession vi)
{
    IVI_ENGINE_TRY
    if (vi == VI_NULL) {
        threadErrorRecord().clear();
        return VI_SUCCESS;
    }
    IVI_SESSION_CALL(vi);
    s.error.clear();
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// ---- coercion and interchange records -------------------------------------------

static ViStatus popText(std::deque<std::string> &q, ViInt32 bufferSize, ViChar *buf)
{
    // An empty queue yields an empty string, so a size query returns 1, for the terminator.
    if (q.empty()) return copyText("", 0, bufferSize, buf);
    ViStatus st = copyText(q.front(), bufferSize, buf);
    if (st == VI_SUCCESS) q.pop_front();  // a size query or a cut copy keeps the record for the next call
    return st;
}

ViStatus _VI_FUNC Ivi_GetNextCoercionString(ViSession vi, ViInt32 bufferSize, ViChar coercionRecord[])
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    // Tested here, before copyText would notice it, so that the session's record gets an
    // explanation.
    if (bufferSize != 0 && !coercionRecord)
        return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the coercion record buffer");
    return popText(s.coercions, bufferSize, coercionRecord);
    IVI_ENGINE_CATCH
}

// The same reading rules as for coercion records: ask with size 0, then fetch with the size
// returned.
ViStatus _VI_FUNC Ivi_GetNextInterchangeCheckString(ViSession vi, ViInt32 bufferSize, ViChar interchangeWarning[])
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (bufferSize != 0 && !interchangeWarning)
        return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the interchange warning buffer");
    return popText(s.interchangeWarnings, bufferSize, interchangeWarning);
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_ResetInterchangeCheck(ViSession vi)
{
    IVI_SESSION_CALL(vi);
    // The engine keeps no per-attribute interchange state beyond the warning
    // queue, so there is nothing to forget; the queue itself stays.
    (void)s;
    return VI_SUCCESS;
}

// Drops the warnings that were not read yet.
ViStatus _VI_FUNC Ivi_ClearInterchangeWarnings(ViSession vi)
{
    IVI_SESSION_CALL(vi);
    s.interchangeWarnings.clear();
    return VI_SUCCESS;
}

ViStatus iviAddInterchangeWarning(ViSession vi, ViConstString warning)
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (!warning) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the interchange warning");
    // With the option off the warning is dropped and the call still succeeds, so drivers need not
    // test the option first. A null text is refused either way.
    if (!s.boolAt(kSlotInterchangeCheck)) return VI_SUCCESS;
    s.interchangeWarnings.emplace_back(warning);
    return VI_SUCCESS;
    IVI_ENGINE_CATCH
}

// ---- raw instrument I/O ---------------------------------------------------------

ViStatus _VI_FUNC Ivi_WriteInstrData(ViSession vi, ViConstString writeBuffer)
{
    IVI_ENGINE_TRY
    ViSession io;
    {
        // The block ends before the transfer, which releases the session lock, so a slow
        // instrument does not hold up other calls on the session.
        IVI_SESSION_CALL(vi);
        if (!writeBuffer) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the write buffer");
        io = s.ioSession();
    }
    ViUInt32 count = 0;
    // The length comes from strlen, so data with a zero byte inside is sent only up to that byte.
    // The status of viWrite goes back unchanged.
    return viWrite(io, reinterpret_cast<ViConstBuf>(writeBuffer), static_cast<ViUInt32>(std::strlen(writeBuffer)),
                   &count);
    IVI_ENGINE_CATCH
}

ViStatus _VI_FUNC Ivi_ReadInstrData(ViSession vi, ViInt32 numberBytesToRead, ViChar readBuffer[], ViInt32 *numBytesRead)
{
    IVI_ENGINE_TRY
    ViSession io;
    {
        // As in Ivi_WriteInstrData, the lock covers just the checks and the fetching of the I/O
        // handle.
        IVI_SESSION_CALL(vi);
        if (!readBuffer) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the read buffer");
        if (!numBytesRead) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the count of bytes read");
        // Without this test a negative count would become a huge unsigned one in the cast below.
        if (numberBytesToRead < 0) return s.fail(IVI_ERROR_INVALID_PARAMETER, "Negative count of bytes to read");
        io = s.ioSession();
    }
    *numBytesRead = 0;
    ViUInt32 count = 0;
    // No terminator is added here; the caller must go by numBytesRead. The count is stored
    // whatever the status, so bytes that came before an error are still reported.
    ViStatus st = viRead(io, reinterpret_cast<ViPBuf>(readBuffer), static_cast<ViUInt32>(numberBytesToRead), &count);
    *numBytesRead = static_cast<ViInt32>(count);
    return st;
    IVI_ENGINE_CATCH
}

// ---- driver-owned numbers ---------------------------------------------------------

ViStatus iviSetDriverSlot(ViSession vi, ViInt32 slot, ViInt32 value)
{
    IVI_SESSION_CALL(vi);
    // Valid slots are 0 to IVI_DRIVER_SLOTS - 1; the value itself is stored unchecked.
    if (slot < 0 || slot >= IVI_DRIVER_SLOTS)
        return s.fail(IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE, "Driver slot %d is outside 0..%d", slot, IVI_DRIVER_SLOTS - 1);
    s.driverSlots[slot] = value;
    return VI_SUCCESS;
}

// On failure *value is left as it was.
ViStatus iviGetDriverSlot(ViSession vi, ViInt32 slot, ViInt32 *value)
{
    IVI_SESSION_CALL(vi);
    if (!value) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the driver slot value");
    if (slot < 0 || slot >= IVI_DRIVER_SLOTS)
        return s.fail(IVI_ENGINE_ERROR_INDEX_OUT_OF_RANGE, "Driver slot %d is outside 0..%d", slot, IVI_DRIVER_SLOTS - 1);
    *value = s.driverSlots[slot];
    return VI_SUCCESS;
}

ViStatus iviGetDriverSetup(ViSession vi, ViInt32 bufSize, ViChar value[])
{
    IVI_ENGINE_TRY
    IVI_SESSION_CALL(vi);
    if (bufSize != 0 && !value) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the driver setup buffer");
    // Reads the driverSetup member, which creation fills along with the attribute's string slot. A
    // size of 0 asks for the room needed.
    return copyText(s.driverSetup, bufSize, value);
    IVI_ENGINE_CATCH
}

// The count is the full number even if fewer ids fit: 30 attributes with maxCount 10 fill ids[0]
// to ids[9] and report 30. A maxCount of 0 allows null ids and just asks for the count. Ids come
// in order of registration.
ViStatus iviListAttributes(ViSession vi, ViInt32 maxCount, ViAttr ids[], ViInt32 *count)
{
    IVI_SESSION_CALL(vi);
    if (!count) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the count");
    if (maxCount > 0 && !ids) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the id array");
    *count = static_cast<ViInt32>(s.attrs.size());
    for (ViInt32 i = 0; i < maxCount && i < *count; ++i) ids[i] = s.attrs[static_cast<std::size_t>(i)].id;
    return VI_SUCCESS;
}

// Counts are in pairs, so the array needs 2 * maxPairs elements; pair 1 goes to pairs[2] and
// pairs[3]. As with iviListAttributes, the count is the full number.
ViStatus iviListInvalidations(ViSession vi, ViInt32 maxPairs, ViAttr pairs[], ViInt32 *count)
{
    IVI_SESSION_CALL(vi);
    if (!count) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the count");
    if (maxPairs > 0 && !pairs) return s.fail(IVI_ERROR_NULL_POINTER, "Null address for the pair array");
    *count = static_cast<ViInt32>(s.invalidationList.size());
    for (ViInt32 i = 0; i < maxPairs && i < *count; ++i) {
        pairs[2 * i] = s.invalidationList[static_cast<std::size_t>(i)].first;
        pairs[2 * i + 1] = s.invalidationList[static_cast<std::size_t>(i)].second;
    }
    return VI_SUCCESS;
}

}  // extern "C"
