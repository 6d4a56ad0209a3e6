// SPDX-License-Identifier: MIT
// The generic callbacks that serve every attribute row (callback_forms.cpp).
#pragma once

#include "platform/ivi/ivi.h"

namespace zemro {

// Connects the engine's typed callback slots to the row data: each function looks up the row by
// `id` and carries out its read or write form on `io`, the numeric and boolean ones through shared
// templates. An id without a row gives IVI_ERROR_INVALID_ATTRIBUTE. The string read has no output
// pointer and hands its text to the engine itself.
ViStatus _VI_FUNCC rowReadViInt32(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 *value);
ViStatus _VI_FUNCC rowReadViReal64(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViReal64 *value);
ViStatus _VI_FUNCC rowReadViBoolean(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViBoolean *value);
ViStatus _VI_FUNCC rowReadViString(ViSession vi, ViSession io, ViConstString rep, ViAttr id, const ViConstString cache);
ViStatus _VI_FUNCC rowWriteViInt32(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViInt32 value);
ViStatus _VI_FUNCC rowWriteViReal64(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViReal64 value);
ViStatus _VI_FUNCC rowWriteViBoolean(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViBoolean value);
ViStatus _VI_FUNCC rowWriteViString(ViSession vi, ViSession io, ViConstString rep, ViAttr id, ViConstString value);

}  // namespace zemro
