// SPDX-License-Identifier: MIT
// Functions of the library that are not in its exported interface.
#pragma once

#include "platform/ivi/ivi.h"

ViStatus ZEMRO_IviInit(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession vi);
ViStatus ZEMRO_IviClose(ViSession vi);
ViStatus ZEMRO_DefaultInstrSetup(ViSession vi);
ViStatus ZEMRO_CheckStatus(ViSession vi);
ViStatus ZEMRO_InitAttributes(ViSession vi);
ViStatus ZEMRO_Disable(ViSession vi);
ViStatus ZEMRO_self_test(ViSession vi, ViInt16 *selfTestResult, ViChar selfTestMessage[]);
ViStatus ZEMRO_WaitForOPC(ViSession vi, ViInt32 maxTime);
// Takes the instrument's lock the option string's DriverSetup asks for
// (Lock=..., LockTimeout=...) on the freshly opened I/O session.
ViStatus zemroLockAtOpen(ViSession vi, ViSession io);

// Callbacks installed by registration.
ViStatus _VI_FUNCC zemroCheckStatusCallback(ViSession vi, ViSession io);
ViStatus _VI_FUNCC zemroOpcCallback(ViSession vi, ViSession io);
ViStatus _VI_FUNCC zemroDriverRevisionReadCallback(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, const ViConstString cacheValue);
ViStatus _VI_FUNCC zemroFirmwareRevisionReadCallback(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, const ViConstString cacheValue);
ViStatus _VI_FUNCC zemroManufacturerReadCallback(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, const ViConstString cacheValue);
ViStatus _VI_FUNCC zemroModelReadCallback(ViSession vi, ViSession io, ViConstString repCapName, ViAttr attributeId, const ViConstString cacheValue);

// The driver revision text ("Driver: ZEMRO 1.0, Compiler: ...").
void zemroDriverRevision(char *buffer, unsigned size);
