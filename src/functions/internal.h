// SPDX-License-Identifier: MIT
// Operations of the library that are not in its exported interface.
#pragma once

#include "platform/ivi/ivi.h"

ViStatus ZEMRO_AcquisitionStatus(ViSession vi, ViInt32 *status);
ViStatus ZEMRO_QueryTraceSize(ViSession vi, ViConstString traceName, ViInt32 *traceSize);
ViStatus ZEMRO_SendSoftwareTrigger(ViSession vi);
ViStatus ZEMRO_PeakPreselector(ViSession vi);
