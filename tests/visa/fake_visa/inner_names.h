// SPDX-License-Identifier: MIT
// Forced into every source of the stand-in library's own I/O layer: its vi*
// functions get other names, so that fake_visa.cpp alone exports the VISA names.
#pragma once
#define viOpenDefaultRM zemroFake_viOpenDefaultRM
#define viOpen zemroFake_viOpen
#define viClose zemroFake_viClose
#define viSetAttribute zemroFake_viSetAttribute
#define viGetAttribute zemroFake_viGetAttribute
#define viStatusDesc zemroFake_viStatusDesc
#define viRead zemroFake_viRead
#define viWrite zemroFake_viWrite
#define viClear zemroFake_viClear
#define viReadSTB zemroFake_viReadSTB
#define viLock zemroFake_viLock
#define viUnlock zemroFake_viUnlock
#define viSetBuf zemroFake_viSetBuf
#define viFlush zemroFake_viFlush
#define viTerminate zemroFake_viTerminate
#define viPrintf zemroFake_viPrintf
#define viVPrintf zemroFake_viVPrintf
#define viScanf zemroFake_viScanf
#define viVScanf zemroFake_viVScanf
#define viQueryf zemroFake_viQueryf
#define viVQueryf zemroFake_viVQueryf
#define viEnableEvent zemroFake_viEnableEvent
#define viDisableEvent zemroFake_viDisableEvent
#define viDiscardEvents zemroFake_viDiscardEvents
#define viWaitOnEvent zemroFake_viWaitOnEvent
#define viInstallHandler zemroFake_viInstallHandler
#define viUninstallHandler zemroFake_viUninstallHandler
