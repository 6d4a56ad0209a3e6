/* The C side of bench/python_bench.py: the same 1 000 001-point trace read
 * through libzemro.so directly, on the emulator the Python side started.
 *
 *   python_bench_c RESOURCE POINTS REPETITIONS
 *
 * Prints one line per call, "read SECONDS" or "fetch SECONDS". */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>

#include "ZEMRO.h"

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int fail(ViSession vi, const char *what, ViStatus status)
{
    ViChar text[1024];
    ViStatus code = status;
    ZEMRO_GetError(vi, &code, (ViInt32)sizeof text, text);
    fprintf(stderr, "python_bench_c: %s failed (0x%08X): %s\n", what, (unsigned)status, text);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: python_bench_c RESOURCE POINTS REPETITIONS\n");
        return 2;
    }
    const ViInt32 points = (ViInt32)atoi(argv[2]);
    const int repetitions = atoi(argv[3]);
    /* The array is memory of the kind numpy gives the Python side for a large
     * array (transparent huge pages asked for), so that both sides have the
     * kernel copy the trace into the same kind of memory: into a malloc'd
     * array of 4 KiB pages the same copy took up to 1.5 times as long in a
     * virtual machine, which is the array's cost, not the library's. */
    const size_t huge = (size_t)2 << 20;
    const size_t bytes = (sizeof(double) * (size_t)points + huge - 1) / huge * huge;
    double *levels = aligned_alloc(huge, bytes);
    if (levels != NULL) madvise(levels, bytes, MADV_HUGEPAGE);
    ViSession vi = VI_NULL;
    ViStatus s = ZEMRO_InitWithOptions(argv[1], VI_TRUE, VI_FALSE, "", &vi);
    if (s < 0 || levels == NULL) return fail(vi, "opening the session", s);
    if ((s = ZEMRO_SetAttributeViInt32(vi, "", ZEMRO_ATTR_NUMBER_OF_SWEEPS, points)) < 0)
        return fail(vi, "setting the sweep points", s);
    for (int i = 0; i <= repetitions; ++i) { /* the first of each is a warm-up */
        ViInt32 actual = 0;
        double start = now();
        if ((s = ZEMRO_ReadYTrace(vi, "TRACE1", 30000, points, &actual, levels)) < 0 || actual != points)
            return fail(vi, "reading the trace", s);
        if (i > 0) printf("read %.6f\n", now() - start);
        start = now();
        if ((s = ZEMRO_FetchYTrace(vi, "TRACE1", points, &actual, levels)) < 0 || actual != points)
            return fail(vi, "fetching the trace", s);
        if (i > 0) printf("fetch %.6f\n", now() - start);
    }
    ZEMRO_close(vi);
    free(levels);
    return 0;
}
