// The driver's value tables: what the engine range-checks (and, for the
// attenuation, coerces) before a write callback runs, and what the keyword
// callbacks translate numbers to and from.  Shared by all sessions and never
// changed; the engine's record holds plain pointers, hence non-const.
#pragma once

#include "platform/ivi/ivi.h"

// ---- class attributes (the six with empty command strings only feed the range check;
// their keywords live in the attributes' own switch writes and compare reads)
extern IviRangeTable attrAmplitudeUnitsRangeTable;
extern IviRangeTable attrAttenuationRangeTable;
extern IviRangeTable attrDetectorTypeRangeTable;
extern IviRangeTable attrTraceTypeRangeTable;
extern IviRangeTable attrVerticalScaleRangeTable;
extern IviRangeTable attrVideoBandwidthRangeTable;
extern IviRangeTable attrMarkerTypeRangeTable;
extern IviRangeTable attrTriggerSourceRangeTable;
extern IviRangeTable attrExternalTriggerSlopeRangeTable;
extern IviRangeTable attrVideoTriggerSlopeRangeTable;

// ---- the analyzer's own attributes
extern IviRangeTable attrFilterShapeRangeTable;
extern IviRangeTable attrSweepTypeAutoRuleRangeTable;
extern IviRangeTable attrPeakSortRangeTable;
extern IviRangeTable attrPeakReadoutRangeTable;
extern IviRangeTable attrLimitlinePropertyTypeRangeTable;
extern IviRangeTable attrLimitlinePropertyControlInterpolateRangeTable;
extern IviRangeTable attrLimitlineControlDomainUnitRangeTable;
extern IviRangeTable attrInputCouplingTypeRangeTable;
extern IviRangeTable attrInputFeedRangeTable;
extern IviRangeTable attrInputFeedAreferenceRangeTable;
extern IviRangeTable attrInputRoscSourceRangeTable;
extern IviRangeTable attrBurstTriggerSlopeRangeTable;
extern IviRangeTable attrAdcDitherRangeTable;
extern IviRangeTable attrMeasureControlTypeRangeTable;
extern IviRangeTable attrAudioDemulationTypeRangeTable;
extern IviRangeTable attrMarkerSearchTypeRangeTable;
extern IviRangeTable attrAudioDemulationModeRangeTable;
extern IviRangeTable attrAverageTypeRangeTable;
extern IviRangeTable attrAuxOutputRangeTable;
extern IviRangeTable attrIfAutoGainLevelRangeTable;
extern IviRangeTable attrFramTriggerSyncRangeTable;
extern IviRangeTable attrFilterMeasureTypeRangeTable;
extern IviRangeTable attrFilterRefTypeRangeTable;
extern IviRangeTable attrModeTypeRangeTable;
extern IviRangeTable attrBasicMeasurementsetAverageModeRangeTable;
extern IviRangeTable attrAnalogdemodFiltersetHighpassStateRangeTable;
extern IviRangeTable attrAnalogdemodFiltersetLowpassStateRangeTable;
extern IviRangeTable attrAnalogdemodFiltersetDemphasispassStateRangeTable;

// ---- the two mode attributes: they start at 0 and report their bounds
extern IviRangeTable attrMeasurementTypeRangeTable;
extern IviRangeTable attrInstmodeTypeRangeTable;

// ---- registered with no attribute: translated through by callbacks and functions directly
extern IviRangeTable attrSweepTypeRangeTable;  // the sweep type's write
extern IviRangeTable attrFilterBandRangeTable;
