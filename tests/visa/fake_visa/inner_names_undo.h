// SPDX-License-Identifier: MIT
// The VISA names back, after the inner layer's declarations (inner_names.h).
#undef viOpenDefaultRM
#undef viOpen
#undef viClose
#undef viSetAttribute
#undef viGetAttribute
#undef viStatusDesc
#undef viRead
#undef viWrite
#undef viClear
#undef viReadSTB
#undef viSetBuf
#undef viFlush
#undef viTerminate
#undef viPrintf
#undef viVPrintf
#undef viScanf
#undef viVScanf
#undef viQueryf
#undef viVQueryf
#undef viEnableEvent
#undef viDisableEvent
#undef viDiscardEvents
#undef viWaitOnEvent
#undef viInstallHandler
#undef viUninstallHandler
