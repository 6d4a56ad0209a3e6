// SPDX-License-Identifier: MIT
// The driver's value tables: what the engine range-checks (and, for the
// attenuation, coerces) before a write callback runs, and what the keyword
// callbacks translate numbers to and from.  Shared by all sessions and never
// changed.  Each is defined beside the rows of its family; the codes are the
// header's ZEMRO_VAL_* names wherever it has them.  Entries are kept in the
// order the instrument's keyword lists give them: lookups take the first
// match, and two tables are deliberately not sorted.
#pragma once

#include "ZEMRO.h"
#include "platform/ivi/ivi.h"

namespace zemro::tables {

// The engine's entry record holds a mutable text pointer; nobody writes
// through it, the cast only satisfies the record's type.
constexpr ViString kw(const char *keyword) { return const_cast<ViString>(keyword); }

}  // namespace zemro::tables

// ---- class attributes (the six with empty command strings only feed the range check;
// their keywords live in the attributes' own switch writes and compare reads)
extern const IviRangeTable attrAmplitudeUnitsRangeTable;
extern const IviRangeTable attrAttenuationRangeTable;
extern const IviRangeTable attrDetectorTypeRangeTable;
extern const IviRangeTable attrTraceTypeRangeTable;
extern const IviRangeTable attrVerticalScaleRangeTable;
extern const IviRangeTable attrVideoBandwidthRangeTable;
extern const IviRangeTable attrMarkerTypeRangeTable;
extern const IviRangeTable attrTriggerSourceRangeTable;
extern const IviRangeTable attrExternalTriggerSlopeRangeTable;
extern const IviRangeTable attrVideoTriggerSlopeRangeTable;

// ---- the analyzer's own attributes
extern const IviRangeTable attrFilterShapeRangeTable;
extern const IviRangeTable attrSweepTypeAutoRuleRangeTable;
extern const IviRangeTable attrPeakSortRangeTable;
extern const IviRangeTable attrPeakReadoutRangeTable;
extern const IviRangeTable attrLimitlinePropertyTypeRangeTable;
extern const IviRangeTable attrLimitlinePropertyControlInterpolateRangeTable;
extern const IviRangeTable attrLimitlineControlDomainUnitRangeTable;
extern const IviRangeTable attrInputCouplingTypeRangeTable;
extern const IviRangeTable attrInputFeedRangeTable;
extern const IviRangeTable attrInputFeedAreferenceRangeTable;
extern const IviRangeTable attrInputRoscSourceRangeTable;
extern const IviRangeTable attrBurstTriggerSlopeRangeTable;
extern const IviRangeTable attrAdcDitherRangeTable;
extern const IviRangeTable attrMeasureControlTypeRangeTable;
extern const IviRangeTable attrAudioDemulationTypeRangeTable;
extern const IviRangeTable attrMarkerSearchTypeRangeTable;
extern const IviRangeTable attrAudioDemulationModeRangeTable;
extern const IviRangeTable attrAverageTypeRangeTable;
extern const IviRangeTable attrAuxOutputRangeTable;
extern const IviRangeTable attrIfAutoGainLevelRangeTable;
extern const IviRangeTable attrFramTriggerSyncRangeTable;
extern const IviRangeTable attrFilterMeasureTypeRangeTable;
extern const IviRangeTable attrFilterRefTypeRangeTable;
extern const IviRangeTable attrModeTypeRangeTable;
extern const IviRangeTable attrBasicMeasurementsetAverageModeRangeTable;
extern const IviRangeTable attrAnalogdemodFiltersetHighpassStateRangeTable;
extern const IviRangeTable attrAnalogdemodFiltersetLowpassStateRangeTable;
extern const IviRangeTable attrAnalogdemodFiltersetDemphasispassStateRangeTable;

// ---- the two mode attributes: they start at 0 and report their bounds
extern const IviRangeTable attrMeasurementTypeRangeTable;
extern const IviRangeTable attrInstmodeTypeRangeTable;

// ---- registered with no attribute: translated through by callbacks and functions directly
extern const IviRangeTable attrSweepTypeRangeTable;  // the sweep type's write
extern const IviRangeTable attrFilterBandRangeTable;
