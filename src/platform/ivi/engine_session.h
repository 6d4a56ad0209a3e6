// SPDX-License-Identifier: MIT
// Inside of the attribute engine: the session record, the handle table and
// the guards every engine operation uses.  Only engine_*.cpp include this.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "attr_type.h"
#include "ivi_internal.h"

namespace zemro::ivi {

constexpr std::size_t kMaxText = 255;  // longest name or elaboration kept

const char *typeName(AttrType t);
const char *engineStatusText(ViStatus code);

// Attributes whose value is not stored in the value array but lives
// elsewhere in the session.
enum class Source : std::uint8_t { Stored,
                                   PrimaryError,
                                   SecondaryError,
                                   Elaboration,
                                   RmSession };

union Value {
    ViInt32 i32;
    ViInt64 i64;
    ViReal64 r64;
    ViBoolean b;
    ViSession s;
    ViAddr p;
};

struct Invalidation {
    std::uint32_t target;  // attribute index
    bool allInstances;
};

struct Attr {
    ViAttr id = 0;
    AttrType type = AttrType::Int32;
    Source source = Source::Stored;
    IviAttrFlags flags = 0;
    void (*readCb)() = nullptr;  // cast to the prototype of the type
    void (*writeCb)() = nullptr;
    IviRangeTablePtr rangeTable = nullptr;
    double tolerance = 0.0;    // relative, for ViReal64 cache compares
    std::int32_t repCap = -1;  // index into Session::repCaps, -1 when not repeated
    std::uint32_t first = 0;   // first slot in the value arrays
    std::uint32_t count = 1;   // slots (instances)
    std::vector<Invalidation> invalidations;
    std::string name;
};

struct RepCap {
    std::string name;
    std::vector<std::string> instances;
};

struct ErrorRecord {
    ViStatus primary = 0;
    ViStatus secondary = 0;
    char elaboration[kMaxText + 1] = {};

    void clear()
    {
        primary = 0;
        secondary = 0;
        elaboration[0] = 0;
    }
    // Keeps an error already recorded unless overWrite; a warning may be
    // replaced by an error.
    void set(bool overWrite, ViStatus p, ViStatus s, const char *elab);
};

// The calling thread's record for failures without a session.
ErrorRecord &threadErrorRecord();

// Recursive lock that remembers its owner, so that an unlock by a thread
// that does not hold it can be refused, and that can be woken for disposal.
inline std::uintptr_t currentThreadId()
{
    static thread_local char marker;
    return reinterpret_cast<std::uintptr_t>(&marker);
}

class SessionMutex {
public:
    // false when the session was disposed while waiting
    bool lock(const std::atomic<bool> &closing)
    {
        std::uintptr_t me = currentThreadId();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return true;
        }
        std::uintptr_t expected = 0;
        if (owner_.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            depth_ = 1;
            return true;
        }
        return lockSlow(closing, me);
    }
    // false when the calling thread does not hold the lock
    bool unlock()
    {
        if (owner_.load(std::memory_order_relaxed) != currentThreadId()) return false;
        if (--depth_ > 0) return true;
        owner_.store(0, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0) wakeAll();
        return true;
    }
    // lock() without the wait: false when another thread holds the lock.
    bool tryLock()
    {
        std::uintptr_t me = currentThreadId();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return true;
        }
        std::uintptr_t expected = 0;
        if (!owner_.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        depth_ = 1;
        return true;
    }
    bool heldByMe() const { return owner_.load(std::memory_order_relaxed) == currentThreadId(); }
    void wakeAll();

private:
    bool lockSlow(const std::atomic<bool> &closing, std::uintptr_t me);

    std::atomic<std::uintptr_t> owner_{0};
    std::uint32_t depth_ = 0;  // touched only by the owner
    std::atomic<std::uint32_t> waiters_{0};
    std::mutex m_;
    std::condition_variable cv_;
};

struct StringReadContext {
    std::int32_t attr = -1;  // attribute whose read callback runs, -1 none
    bool haveValue = false;
    std::string value;
};

struct Session {
    Session();
    ~Session();

    ViSession handle = 0;
    std::atomic<bool> closing{false};
    // Copy of the I/O handle attribute for readers that do not take the lock.
    std::atomic<ViSession> ioPeek{VI_NULL};
    SessionMutex mutex;

    std::vector<Attr> attrs;
    std::vector<std::int32_t> index;  // open addressing: attribute index or -1
    std::uint32_t indexShift = 32;
    std::vector<Value> values;
    std::vector<std::uint8_t> valid;
    std::vector<std::string> strings;  // same slots as values, used by ViString attributes
    std::deque<RepCap> repCaps;        // deque: instance names stay put while callbacks run
    std::vector<std::pair<ViAttr, ViAttr>> invalidationList;

    ErrorRecord error;
    bool needToCheckStatus = false;
    ViSession ownedRm = 0;
    std::deque<std::string> coercions;
    std::deque<std::string> interchangeWarnings;
    ViInt32 driverSlots[IVI_DRIVER_SLOTS] = {};
    std::string driverSetup;
    int ioBackend = 0;                                          // Options::backend, 0 when not given
    std::vector<std::pair<std::string, std::string>> defaults;  // attribute name, value text
    StringReadContext stringRead;

    // ---- lookups ----
    std::int32_t find(ViAttr id) const
    {
        std::uint32_t mask = static_cast<std::uint32_t>(index.size()) - 1;
        std::uint32_t h = (id * 0x9E3779B1u) >> indexShift;
        for (;;) {
            std::int32_t ai = index[h & mask];
            if (ai < 0) return -1;
            if (attrs[static_cast<std::size_t>(ai)].id == id) return ai;
            ++h;
        }
    }
    std::int32_t findByName(const char *name) const;
    std::int32_t findRepCap(const char *name) const;
    void rebuildIndex();

    // ---- inherent state, read on every access ----
    bool boolAt(std::uint32_t slot) const { return values[slot].b != 0; }
    bool simulating() const;
    bool rangeChecking() const;
    bool caching() const;
    bool recordingCoercions() const;
    ViSession ioSession() const;
    bool cacheable(const Attr &a) const
    {
        if (a.flags & IVI_VAL_NEVER_CACHE) return false;
        return caching() || (a.flags & IVI_VAL_ALWAYS_CACHE);
    }

    // Records with overWrite false; the elaboration is formatted printf-style.
    ViStatus fail(ViStatus status, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

    // Adds an attribute; returns its index or a negative status (error recorded).
    ViStatus addAttr(ViAttr id, const char *name, AttrType type, IviAttrFlags flags, std::int32_t repCap,
                     std::int32_t *outIndex);
    void invalidateAfterWrite(const Attr &a, std::uint32_t instance);
};

// ---- the handle table ---------------------------------------------------------
// Creates the table entry; returns the handle or 0 when the table is full.
ViSession registerSession(Session *s);

// A handle is kHandleTag | n, n the value of a global 31-bit counter that
// moves on with every handle issued; its slot is handle mod kSlots, and a
// value whose slot is taken is skipped.  So a handle comes back only after the
// counter has gone round all 2^31 values, and it is never a small number nor
// one of the I/O layer's handles.  Each slot keeps one atomic word: the whole
// handle it holds, a live bit, a closing bit and the count of calls in flight.
// Slots are never freed, so a stale handle always finds a slot holding another
// handle (or none) and is refused without ever touching a freed session.
constexpr unsigned kIndexBits = 12;
constexpr std::uint32_t kSlots = 1u << kIndexBits;
constexpr std::uint32_t kHandleTag = 1u << 31;
constexpr std::uint32_t kCounterMask = kHandleTag - 1;
constexpr std::uint64_t kLive = 1ull << 31;
constexpr std::uint64_t kClosing = 1ull << 30;
constexpr std::uint64_t kRefMask = kClosing - 1;

struct alignas(64) TableSlot {
    std::atomic<std::uint64_t> state{0};
    Session *session = nullptr;
};
extern TableSlot gTable[kSlots];

// Holds a session alive for the duration of one engine call.
class SessionRef {
public:
    explicit SessionRef(ViSession vi)
    {
        if (!(vi & kHandleTag)) return;
        std::uint32_t slot = vi & (kSlots - 1);
        TableSlot &t = gTable[slot];
        std::uint64_t st = t.state.load(std::memory_order_acquire);
        for (;;) {
            if (!(st & kLive) || (st & kClosing) || static_cast<std::uint32_t>(st >> 32) != vi) return;
            if ((st & kRefMask) == kRefMask) return;
            if (t.state.compare_exchange_weak(st, st + 1, std::memory_order_acquire, std::memory_order_acquire)) break;
        }
        s_ = t.session;
        slot_ = slot;
    }
    ~SessionRef()
    {
        if (!s_) return;
        std::uint64_t before = gTable[slot_].state.fetch_sub(1, std::memory_order_acq_rel);
        if ((before & kRefMask) == 1 && (before & kClosing)) retire();
    }
    SessionRef(const SessionRef &) = delete;
    SessionRef &operator=(const SessionRef &) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    Session &operator*() const { return *s_; }
    Session *operator->() const { return s_; }
    Session *get() const { return s_; }
    // Marks the session disposed: new lookups fail; it is freed when the
    // last reference goes.  false when someone else disposed it first.
    bool dispose();

private:
    // The last call of a disposed session frees it and retires the slot.
    void retire();
    Session *s_ = nullptr;
    std::uint32_t slot_ = 0;
};

// The session lock for the duration of one engine call.
class CallLock {
public:
    explicit CallLock(Session &s) : s_(s), ok_(s.mutex.lock(s.closing)) {}
    ~CallLock()
    {
        if (ok_) s_.mutex.unlock();
    }
    CallLock(const CallLock &) = delete;
    CallLock &operator=(const CallLock &) = delete;
    bool ok() const { return ok_; }

private:
    Session &s_;
    bool ok_;
};

// ---- helpers shared by the engine files -------------------------------------
// The returned-text rule: size 0 asks for the needed size; a short buffer gets
// a cut, terminated copy and the needed size; otherwise all is copied, 0.
ViStatus copyText(const char *text, std::size_t len, ViInt32 bufSize, ViChar *buf);
inline ViStatus copyText(const std::string &t, ViInt32 bufSize, ViChar *buf)
{
    return copyText(t.c_str(), t.size(), bufSize, buf);
}
void copyCut(char *dst, std::size_t dstSize, const char *src);
bool equalsIgnoreCase(const char *a, const char *b);
bool textTooLong(const char *s);

// Creates the engine's own attributes of a new session, in a fixed order.
ViStatus addInherentAttributes(Session &s, const char *prefix);

// Option string, parsed.  Each field is -1 when absent, else 0 or 1.
struct Options {
    int rangeCheck = -1, queryInstrStatus = -1, cache = -1, simulate = -1, recordCoercions = -1,
        interchangeCheck = -1;
    bool haveDriverSetup = false;
    std::string driverSetup;
    // Backend=own|system|auto: which I/O implementation opens the session
    // (-1 not given; otherwise 0 auto, 1 own, 2 the system's VISA library).
    int backend = -1;
};
// Records a failure in the thread's error record (the option's name in the
// elaboration, prefixed by where).
ViStatus parseOptions(const char *text, Options &out, const char *where);
std::string formatOptions(const Options &o);

// What a logical name brought, handed from Ivi_GetInfoFromResourceName to the
// next Ivi_SpecificDriverNew on the same thread.
struct PendingLogicalName {
    bool active = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> defaults;
};
PendingLogicalName &pendingLogicalName();

// Slot numbers of the inherent attributes (their order of creation).
enum InherentSlot : std::uint32_t {
    kSlotRangeCheck,
    kSlotQueryInstrStatus,
    kSlotCache,
    kSlotSimulate,
    kSlotRecordCoercions,
    kSlotDriverSetup,
    kSlotInterchangeCheck,
    kSlotPrimaryError,
    kSlotSecondaryError,
    kSlotElaboration,
    kSlotChannelCount,
    kSlotPrefix,
    kSlotResourceDescriptor,
    kSlotLogicalName,
    kSlotVisaRm,
    kSlotIoSession,
    kSlotCount_  // the rest of the inherent attributes follow, slots not needed by name
};

inline bool Session::simulating() const { return boolAt(kSlotSimulate); }
inline bool Session::rangeChecking() const { return boolAt(kSlotRangeCheck); }
inline bool Session::caching() const { return boolAt(kSlotCache); }
inline bool Session::recordingCoercions() const { return boolAt(kSlotRecordCoercions); }
inline ViSession Session::ioSession() const { return values[kSlotIoSession].s; }

}  // namespace zemro::ivi

// Guard for the C boundary: no exception leaves an engine operation.
#define IVI_ENGINE_TRY try {
#define IVI_ENGINE_CATCH \
    } \
    catch (const std::bad_alloc &) \
    { \
        return IVI_ERROR_OUT_OF_MEMORY; \
    } \
    catch (...) \
    { \
        return IVI_ERROR_CANNOT_RECOVER; \
    }
