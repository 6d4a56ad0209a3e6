// SPDX-License-Identifier: MIT
// Opens a simulated session (no instrument, no I/O), asks for the text of a
// status code and closes again: enough to see the library link and run.
#include <stdio.h>
#include <string.h>

#include "ZEMRO.h"

int main(void)
{
    ViSession vi = VI_NULL;
    ViStatus s = ZEMRO_InitWithOptions("TCPIP0::127.0.0.1::INSTR", VI_FALSE, VI_FALSE, "Simulate=1", &vi);
    if (s < 0) {
        fprintf(stderr, "ZEMRO_InitWithOptions: 0x%08lX\n", (unsigned long)s);
        return 1;
    }
    ViChar message[256] = "";
    s = ZEMRO_error_message(vi, ZEMRO_ERROR_INVALID_PARAMETER, message);
    printf("%s\n", message);
    if (s < 0 || strlen(message) == 0) return 1;
    return ZEMRO_close(vi) < 0 ? 1 : 0;
}
