// SPDX-License-Identifier: MIT
// Attribute-engine costs: cached gets and sets, a set through a write
// callback, lock+unlock, and a whole session with 200 attributes.  Every
// numeric get/set benchmark reports heap allocations per iteration, counted
// by the operator new and malloc hooks below; they must read 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/ivi/ivi.h"

// Times single operations of the attribute engine on a session with some 200 attributes, and
// counts the heap allocations they make. Replacements for malloc, calloc, realloc and operator new
// bump one global counter and hand over to glibc's own __libc_ functions. A benchmark that reports
// allocations builds its session, primes it where needed, reads the counter, runs the loop and
// reports before disposing, so setup and teardown stay out of the figure. The attribute callbacks
// do no I/O, which leaves the engine's own cost.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {
// Relaxed increments suffice because only the total matters. Constant initialisation makes the
// counter usable by allocations that happen before main.
std::atomic<long> gAllocations{0};
}

// Takes the place of the C library's malloc for the whole program, so allocations on any thread
// count. Calling malloc in here would recurse, hence __libc_malloc.
extern "C" void *malloc(size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

// Goes straight to __libc_malloc, so one new counts once and not again in malloc. A zero size
// becomes 1 because new must return a non-null pointer.
void *operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
// Each form of delete hands back to __libc_free, since the matching new took its memory from
// __libc_malloc.
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, std::size_t) noexcept { __libc_free(p); }

namespace {

constexpr ViAttr kReal = IVI_SPECIFIC_PUBLIC_ATTR_BASE + 1;
constexpr ViAttr kNeverCached = IVI_SPECIFIC_PUBLIC_ATTR_BASE + 2;
constexpr ViAttr kInt = IVI_SPECIFIC_PUBLIC_ATTR_BASE + 3;

ViStatus readNothing(ViSession, ViSession, ViConstString, ViAttr, ViReal64 *v)
{
    *v = 1.0;
    return VI_SUCCESS;
}
ViStatus writeNothing(ViSession, ViSession, ViConstString, ViAttr, ViReal64) { return VI_SUCCESS; }

// A session like the driver's: many attributes, so lookups are not trivially short.
ViSession makeSession()
{
    ViSession vi = 0;
    if (Ivi_SpecificDriverNew("BENCH", "", &vi) != VI_SUCCESS) std::abort();
    for (ViAttr i = 0; i < 200; ++i)
        Ivi_AddAttributeViReal64(vi, IVI_CLASS_ATTR_BASE + i, "BENCH_ATTR", 0.0, 0, readNothing, writeNothing, nullptr, 0);
    Ivi_AddAttributeViReal64(vi, kReal, "BENCH_ATTR_REAL", 0.0, 0, readNothing, writeNothing, nullptr, 0);
    // The never-cache flag keeps a repeated equal value from being skipped, so that each set
    // reaches writeNothing.
    Ivi_AddAttributeViReal64(vi, kNeverCached, "BENCH_ATTR_NEVER", 0.0, IVI_VAL_NEVER_CACHE, readNothing, writeNothing,
                             nullptr, 0);
    // Without callbacks the value lives in the engine alone.
    Ivi_AddAttributeViInt32(vi, kInt, "BENCH_ATTR_INT", 0, 0, nullptr, nullptr, nullptr);
    return vi;
}

// Divides the allocations since `before` by the iterations, so 5 in 1000 show as 0.005 and even a
// rare one is visible. Call it after the loop and before Ivi_Dispose, to keep teardown out.
void reportAllocations(benchmark::State &state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_CachedReal64Get(benchmark::State &state)
{
    ViSession vi = makeSession();
    ViReal64 v = 0;
    Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v);  // fills the cache
    long before = gAllocations.load();
    for (auto _ : state) {
        Ivi_GetAttributeViReal64(vi, "", kReal, 0, &v);
        benchmark::DoNotOptimize(v);
    }
    reportAllocations(state, before);
    Ivi_Dispose(vi);
}
BENCHMARK(BM_CachedReal64Get);

void BM_CachedUnchangedReal64Set(benchmark::State &state)
{
    ViSession vi = makeSession();
    // Stores 2.5 first, so that every set in the loop repeats the present value.
    Ivi_SetAttributeViReal64(vi, "", kReal, 0, 2.5);
    long before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(Ivi_SetAttributeViReal64(vi, "", kReal, 0, 2.5));
    reportAllocations(state, before);
    Ivi_Dispose(vi);
}
BENCHMARK(BM_CachedUnchangedReal64Set);

void BM_Real64SetThroughWriteCallback(benchmark::State &state)
{
    ViSession vi = makeSession();
    long before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(Ivi_SetAttributeViReal64(vi, "", kNeverCached, 0, 2.5));
    reportAllocations(state, before);
    Ivi_Dispose(vi);
}
BENCHMARK(BM_Real64SetThroughWriteCallback);

void BM_Int32SetAndGet(benchmark::State &state)
{
    ViSession vi = makeSession();
    ViInt32 n = 0, v = 0;
    long before = gAllocations.load();
    for (auto _ : state) {
        // A new value each time, so the set cannot be dismissed as unchanged.
        Ivi_SetAttributeViInt32(vi, "", kInt, 0, ++n);
        Ivi_GetAttributeViInt32(vi, "", kInt, 0, &v);
        benchmark::DoNotOptimize(v);
    }
    reportAllocations(state, before);
    Ivi_Dispose(vi);
}
BENCHMARK(BM_Int32SetAndGet);

void BM_LockUnlock(benchmark::State &state)
{
    ViSession vi = makeSession();
    long before = gAllocations.load();
    for (auto _ : state) {
        Ivi_LockSession(vi, VI_NULL);
        Ivi_UnlockSession(vi, VI_NULL);
    }
    reportAllocations(state, before);
    Ivi_Dispose(vi);
}
BENCHMARK(BM_LockUnlock);

// Here setup and teardown are the work measured, so makeSession sits inside the loop and no
// allocation figure is given.
void BM_SessionCreateDispose200Attributes(benchmark::State &state)
{
    for (auto _ : state) {
        ViSession vi = makeSession();
        Ivi_Dispose(vi);
    }
}
BENCHMARK(BM_SessionCreateDispose200Attributes);

}  // namespace

BENCHMARK_MAIN();
