// SPDX-License-Identifier: MIT
// A plain C client of a VISA library, the yardstick of the system backend:
// the library loaded with dlopen, a trace read with the library's own
// viPrintf and viRead straight into the caller's array, as a program that
// uses the library directly would read it.
#include "system_visa_direct.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

typedef ViStatus (*OpenDefaultRMFn)(ViPSession);
typedef ViStatus (*OpenFn)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession);
typedef ViStatus (*CloseFn)(ViObject);
typedef ViStatus (*SetAttributeFn)(ViObject, ViAttr, ViAttrState);
typedef ViStatus (*ReadFn)(ViSession, ViPBuf, ViUInt32, ViPUInt32);
typedef ViStatus (*PrintfFn)(ViSession, ViConstString, ...);

struct direct_visa {
    void *dl;
    CloseFn close;
    ReadFn read;
    PrintfFn printf;
    ViSession rm, vi;
};

struct direct_visa *direct_visa_open(const char *library, const char *resource)
{
    struct direct_visa *d = calloc(1, sizeof *d);
    if (d == NULL) return NULL;
    d->dl = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (d->dl == NULL) goto fail;
    OpenDefaultRMFn openRM = (OpenDefaultRMFn)dlsym(d->dl, "viOpenDefaultRM");
    OpenFn open = (OpenFn)dlsym(d->dl, "viOpen");
    SetAttributeFn set = (SetAttributeFn)dlsym(d->dl, "viSetAttribute");
    d->close = (CloseFn)dlsym(d->dl, "viClose");
    d->read = (ReadFn)dlsym(d->dl, "viRead");
    d->printf = (PrintfFn)dlsym(d->dl, "viPrintf");
    if (!openRM || !open || !set || !d->close || !d->read || !d->printf) goto fail;
    if (openRM(&d->rm) < VI_SUCCESS || open(d->rm, resource, VI_NULL, 5000, &d->vi) < VI_SUCCESS) goto fail;
    // The block's bytes may hold line feeds: reads end at their count.
    if (set(d->vi, VI_ATTR_TERMCHAR_EN, VI_FALSE) < VI_SUCCESS || set(d->vi, VI_ATTR_TMO_VALUE, 10000) < VI_SUCCESS ||
        d->printf(d->vi, "FORM:TRAC REAL,64\n") < VI_SUCCESS)
        goto fail;
    return d;
fail:
    direct_visa_close(d);
    return NULL;
}

static int read_exactly(struct direct_visa *d, void *buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ViUInt32 got = 0;
        const ViStatus st = d->read(d->vi, (ViPBuf)buf + done, (ViUInt32)(count - done), &got);
        if (st < VI_SUCCESS) return -1;
        done += got;
        if (got == 0) return -1;
    }
    return 0;
}

long direct_visa_fetch(struct direct_visa *d, double *out, size_t points)
{
    char header[12];
    if (d->printf(d->vi, ":TRAC? TRACE1\n") < VI_SUCCESS || read_exactly(d, header, 2) != 0 || header[0] != '#')
        return -1;
    const int digits = header[1] - '0';
    if (digits < 1 || digits > 9 || read_exactly(d, header, (size_t)digits) != 0) return -1;
    header[digits] = '\0';
    const size_t bytes = (size_t)strtoul(header, NULL, 10);
    if (bytes > points * sizeof *out || bytes % sizeof *out != 0) return -1;
    char end;
    if (read_exactly(d, out, bytes) != 0 || read_exactly(d, &end, 1) != 0 || end != '\n') return -1;
    return (long)(bytes / sizeof *out);
}

void direct_visa_close(struct direct_visa *d)
{
    if (d == NULL) return;
    if (d->close != NULL && d->rm != VI_NULL) d->close(d->rm);
    free(d);  // the library stays loaded: the backend shares it
}
