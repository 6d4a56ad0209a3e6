// SPDX-License-Identifier: MIT
/* The C side of bench/python_bench.py: the same 1 000 001-point trace read
 * through libzemro.so directly, on the emulator the Python side started.
 *
 *   python_bench_c RESOURCE POINTS
 *
 * Then one command per line on standard input, "read N" (ZEMRO_ReadYTrace)
 * or "fetch N" (ZEMRO_FetchYTrace): the call is made N times back to back,
 * each answered with a line of the seconds it took, so that the Python side
 * can take turns with it block by block.  "get N" and "set N" make N cached
 * gets of ZEMRO_ATTR_REFERENCE_LEVEL, or N sets of the value it has, and answer
 * one line: the seconds per call.  End of input ends the program. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    if (argc != 3) {
        fprintf(stderr, "usage: python_bench_c RESOURCE POINTS\n");
        return 2;
    }
    const ViInt32 points = (ViInt32)atoi(argv[2]);
    /* The array is memory of the kind zemro.trace_array gives the Python
     * side (2 MiB-aligned, huge pages asked for), so that both sides have the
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
    char line[64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char what[16];
        int calls = 0;
        const int scanned = sscanf(line, "%15s %d", what, &calls) == 2;
        if (scanned && calls >= 1 && (strcmp(what, "get") == 0 || strcmp(what, "set") == 0)) {
            /* Timed as a whole: a clock read per call would cost as much as the call. */
            const int get = what[0] == 'g';
            ViReal64 level = 0;
            if ((s = ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, &level)) < 0)
                return fail(vi, "getting the reference level", s);
            const double start = now();
            for (int i = 0; i < calls && s >= 0; ++i)
                s = get ? ZEMRO_GetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, &level)
                        : ZEMRO_SetAttributeViReal64(vi, "", ZEMRO_ATTR_REFERENCE_LEVEL, level);
            const double took = now() - start;
            if (s < 0) return fail(vi, get ? "getting the reference level" : "setting the reference level", s);
            printf("%.12f\n", took / calls);
            fflush(stdout);
            continue;
        }
        const int read = scanned && strcmp(what, "read") == 0;
        if ((!read && strcmp(what, "fetch") != 0) || calls < 1 || calls > 100000) {
            fprintf(stderr, "python_bench_c: unknown command %s", line);
            return 2;
        }
        double took[64];
        for (int done = 0; done < calls;) {
            const int batch = calls - done < 64 ? calls - done : 64; /* printed after the calls, not between */
            for (int i = 0; i < batch; ++i) {
                ViInt32 actual = 0;
                const double start = now();
                s = read ? ZEMRO_ReadYTrace(vi, "TRACE1", 30000, points, &actual, levels)
                         : ZEMRO_FetchYTrace(vi, "TRACE1", points, &actual, levels);
                took[i] = now() - start;
                if (s < 0 || actual != points) return fail(vi, read ? "reading the trace" : "fetching the trace", s);
            }
            for (int i = 0; i < batch; ++i) printf("%.9f\n", took[i]);
            done += batch;
        }
        fflush(stdout);
    }
    ZEMRO_close(vi);
    free(levels);
    return 0;
}
