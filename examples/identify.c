// SPDX-License-Identifier: MIT
/* Opens a session on the instrument named on the command line, prints its
 * identification and revisions, empties its error queue, and closes.
 *
 *     identify TCPIP::127.0.0.1::5025::SOCKET
 */
#include <stdio.h>

#include "ZEMRO.h"

static int fail(ViSession vi, const char *what, ViStatus status)
{
    ViChar text[1024] = "";
    ViInt32 code = 0;
    /* The composed text of the recorded error: primary, secondary, elaboration. */
    ZEMRO_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s failed (0x%08X):\n%s\n", what, (unsigned)status, text);
    if (vi != VI_NULL) ZEMRO_close(vi);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 2;
    }
    ViSession vi = VI_NULL;
    ViStatus s = ZEMRO_InitWithOptions(argv[1], VI_TRUE, VI_FALSE, "", &vi);
    if (s < 0) return fail(VI_NULL, "ZEMRO_InitWithOptions", s);

    ViChar idn[512] = "";
    s = ZEMRO_GetAttributeViString(vi, "", ZEMRO_ATTR_ID_QUERY_RESPONSE, sizeof idn, idn);
    if (s < 0) return fail(vi, "reading the identification", s);
    printf("identification:    %s", idn); /* the reply ends with its line feed */
    ViChar driverRev[256] = "", instrRev[256] = "";
    s = ZEMRO_revision_query(vi, driverRev, instrRev);
    if (s < 0) return fail(vi, "ZEMRO_revision_query", s);
    printf("driver revision:   %s\n", driverRev);
    printf("firmware revision: %s\n", instrRev);

    /* The queue holds a bounded number of entries; 0 means it is empty. */
    for (int i = 0; i < 32; ++i) {
        ViInt32 code = 0;
        ViChar message[257] = "";
        s = ZEMRO_error_query(vi, &code, message);
        if (s < 0) return fail(vi, "ZEMRO_error_query", s);
        printf("instrument error:  %d \"%s\"\n", (int)code, message);
        if (code == 0) break;
    }
    return ZEMRO_close(vi) < 0 ? 1 : 0;
}
