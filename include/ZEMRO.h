// SPDX-License-Identifier: MIT
/* ZEMRO: instrument driver for the ZOLVEK ZK9020 swept/FFT spectrum analyzer.
 *
 * A flat C interface: every function returns a ViStatus (0 success, negative
 * error, positive warning) and, apart from session creation, takes the
 * session handle first.  Link with -lzemro.
 *
 * Each exported function has a doc comment: a summary, its parameters, what
 * it sends (@sends) and the statuses it can return beyond those of every call
 * (@errors).  Every call that takes a session can also fail with 0xBFFA0F01
 * for a handle that is not open, and every call that talks to the instrument
 * with the I/O layer's statuses, e.g. 0xBFFF0015 (time-out) or 0xBFFF00A6
 * (connection lost).  In a command, <Name> stands for the parameter's value:
 * a real with six decimals ("1000000000.000000"), an integer in decimal.
 * Every command ends with a line feed unless its comment says otherwise.
 * "*ESR?" is the status check: it is sent only with QueryInstrStatus=1 and
 * only when a check is due (the function, or an earlier one, talked to the
 * instrument), and it fails with 0xBFFA0001 when the instrument reports an
 * error.  "label" names the parameter position and text a failure is
 * recorded with, as ZEMRO_GetError shows it.
 *
 * A refused value is recorded by whoever called for it.  A function's
 * attribute step records the status as the primary code (0xBFFA0010 for a
 * value outside the attribute's table or a real that is not finite), the
 * parameter's position as the secondary code, 0xBFFC0000 + n with vi as
 * parameter 1, and the parameter's label as the elaboration: a refused stop
 * of ZEMRO_ConfigureFrequencyStartStop, made after the start was set, reads
 * 0xBFFA0010, 0xBFFC0003, "Stop Frequency".  The steps after it are not
 * made, nor is the status check.  The generic ZEMRO_SetAttribute*,
 * ZEMRO_GetAttribute* and ZEMRO_CheckAttribute* functions record the
 * engine's text instead, which names the attribute and the value (e.g.
 * "Attribute ZEMRO_ATTR_FREQUENCY_STOP (1250007): value inf is not a finite
 * number"), with no secondary code.  A command a function sends itself, and
 * an attribute's read or write on the instrument, records its status alone;
 * such a record comes first and stays. */
#ifndef ZEMRO_H
#define ZEMRO_H

#include "vi_types.h"

#if defined(__GNUC__)
#define ZEMRO_EXPORT __attribute__((visibility("default")))
#else
#define ZEMRO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== attribute identifiers ============================================== */
#define ZEMRO_ATTR_ID_QUERY_RESPONSE 1150001L /* ViString, read-only */

/* Inherent attributes kept by the engine (same numbers as the engine uses). */
#define ZEMRO_ATTR_RANGE_CHECK 1050002L                              /* ViBoolean */
#define ZEMRO_ATTR_QUERY_INSTRUMENT_STATUS 1050003L                  /* ViBoolean */
#define ZEMRO_ATTR_CACHE 1050004L                                    /* ViBoolean */
#define ZEMRO_ATTR_SIMULATE 1050005L                                 /* ViBoolean */
#define ZEMRO_ATTR_RECORD_COERCIONS 1050006L                         /* ViBoolean */
#define ZEMRO_ATTR_DRIVER_SETUP 1050007L                             /* ViString, read-only */
#define ZEMRO_ATTR_INTERCHANGE_CHECK 1050021L                        /* ViBoolean */
#define ZEMRO_ATTR_PRIMARY_ERROR 1050101L                            /* ViInt32, read-only */
#define ZEMRO_ATTR_SECONDARY_ERROR 1050102L                          /* ViInt32, read-only */
#define ZEMRO_ATTR_ERROR_ELABORATION 1050103L                        /* ViString, read-only */
#define ZEMRO_ATTR_IO_RESOURCE_DESCRIPTOR 1050304L                   /* ViString, read-only */
#define ZEMRO_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327L              /* ViString, read-only */
#define ZEMRO_ATTR_GROUP_CAPABILITIES 1050401L                       /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510L             /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_MANUFACTURER 1050511L                  /* ViString, read-only */
#define ZEMRO_ATTR_INSTRUMENT_MODEL 1050512L                         /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_VENDOR 1050513L                   /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514L              /* ViString, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515L /* ViInt32, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516L /* ViInt32, read-only */
#define ZEMRO_ATTR_SPECIFIC_DRIVER_REVISION 1050551L                 /* ViString, read-only */

/* Base capabilities: frequency, level, bandwidth, sweep, detector, traces. */
#define ZEMRO_ATTR_AMPLITUDE_UNITS 1250001L           /* ViInt32, ZEMRO_VAL_AMPLITUDE_UNITS_* */
#define ZEMRO_ATTR_ATTENUATION 1250002L               /* ViReal64, dB, coerced to 1/2/5/10/20/50 */
#define ZEMRO_ATTR_ATTENUATION_AUTO 1250003L          /* ViBoolean */
#define ZEMRO_ATTR_DETECTOR_TYPE 1250004L             /* ViInt32, ZEMRO_VAL_DETECTOR_TYPE_* */
#define ZEMRO_ATTR_DETECTOR_TYPE_AUTO 1250005L        /* ViBoolean */
#define ZEMRO_ATTR_FREQUENCY_START 1250006L           /* ViReal64, Hz */
#define ZEMRO_ATTR_FREQUENCY_STOP 1250007L            /* ViReal64, Hz */
#define ZEMRO_ATTR_FREQUENCY_OFFSET 1250008L          /* ViReal64, Hz */
#define ZEMRO_ATTR_INPUT_IMPEDANCE 1250009L           /* ViReal64, ohm */
#define ZEMRO_ATTR_NUMBER_OF_SWEEPS 1250010L          /* ViInt32 */
#define ZEMRO_ATTR_REFERENCE_LEVEL 1250011L           /* ViReal64 */
#define ZEMRO_ATTR_REFERENCE_LEVEL_OFFSET 1250012L    /* ViReal64 */
#define ZEMRO_ATTR_RESOLUTION_BANDWIDTH 1250013L      /* ViReal64, Hz */
#define ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO 1250014L /* ViBoolean */
#define ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS 1250015L     /* ViBoolean */
#define ZEMRO_ATTR_SWEEP_TIME 1250016L                /* ViReal64, s */
#define ZEMRO_ATTR_SWEEP_TIME_AUTO 1250017L           /* ViBoolean */
#define ZEMRO_ATTR_TRACE_COUNT 1250018L               /* ViInt32, read-only */
#define ZEMRO_ATTR_TRACE_SIZE 1250019L                /* ViInt32, read-only, per trace "TRACE1".."TRACE6" */
#define ZEMRO_ATTR_TRACE_TYPE 1250020L                /* ViInt32, ZEMRO_VAL_TRACE_TYPE_*, per trace */
#define ZEMRO_ATTR_VERTICAL_SCALE 1250021L            /* ViInt32, ZEMRO_VAL_VERTICAL_SCALE_* */
#define ZEMRO_ATTR_VIDEO_BANDWIDTH 1250022L           /* ViReal64, Hz, 1 to 50e6 */
#define ZEMRO_ATTR_VIDEO_BANDWIDTH_AUTO 1250023L      /* ViBoolean */

/* Markers (they address the marker the marker functions last selected). */
#define ZEMRO_ATTR_ACTIVE_MARKER 1250201L                       /* ViString */
#define ZEMRO_ATTR_MARKER_AMPLITUDE 1250202L                    /* ViReal64, read-only */
#define ZEMRO_ATTR_MARKER_COUNT 1250203L                        /* ViInt32, read-only */
#define ZEMRO_ATTR_MARKER_ENABLED 1250204L                      /* ViBoolean */
#define ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_ENABLED 1250205L    /* ViBoolean */
#define ZEMRO_ATTR_MARKER_FREQUENCY_COUNTER_RESOLUTION 1250206L /* ViReal64, gate time */
#define ZEMRO_ATTR_MARKER_POSITION 1250207L                     /* ViReal64 */
#define ZEMRO_ATTR_MARKER_THRESHOLD 1250208L                    /* ViReal64 */
#define ZEMRO_ATTR_MARKER_TRACE 1250209L                        /* ViString, the trace as "3" or "TRACE3" (1..6) */
#define ZEMRO_ATTR_PEAK_EXCURSION 1250210L                      /* ViReal64 */
#define ZEMRO_ATTR_SIGNAL_TRACK_ENABLED 1250211L                /* ViBoolean */

/* Triggers. */
#define ZEMRO_ATTR_TRIGGER_SOURCE 1250301L         /* ViInt32, ZEMRO_VAL_TRIGGER_SOURCE_* */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_LEVEL 1250401L /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE 1250402L /* ViInt32, ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL 1250501L    /* ViReal64 */
#define ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE 1250502L    /* ViInt32, ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_* */

/* Display. */
#define ZEMRO_ATTR_UNITS_PER_DIVISION 1250601L  /* ViReal64 */
#define ZEMRO_ATTR_NUMBER_OF_DIVISIONS 1250602L /* ViInt32, read-only */

/* Marker type and delta markers. */
#define ZEMRO_ATTR_MARKER_TYPE 1250701L                /* ViInt32, ZEMRO_VAL_MARKER_TYPE_*, read-only */
#define ZEMRO_ATTR_REFERENCE_MARKER_AMPLITUDE 1250801L /* ViReal64, read-only */
#define ZEMRO_ATTR_REFERENCE_MARKER_POSITION 1250802L  /* ViReal64, read-only */

/* External mixer (only the bias limit reaches the instrument). */
#define ZEMRO_ATTR_EXTERNAL_MIXER_AVERAGE_CONVERSION_LOSS 1250901L       /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS 1250902L                          /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_ENABLED 1250903L                  /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_BIAS_LIMIT 1250904L                    /* ViReal64 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_CONVERSION_LOSS_TABLE_ENABLED 1250905L /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_ENABLED 1250906L                       /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_MIXER_HARMONIC 1250907L                      /* ViInt32 */
#define ZEMRO_ATTR_EXTERNAL_MIXER_NUMBER_OF_PORTS 1250908L               /* ViInt32 */

/* ==== the analyzer's own settings ================================================ */
/* Never cached: every get asks the instrument, every set sends its command. */

/* Sweep, span, bandwidth ratios and filter shape. */
#define ZEMRO_ATTR_FREQUENCY_STEP_AUTO 1150004L /* ViBoolean */
#define ZEMRO_ATTR_FREQUENCY_STEP 1150005L      /* ViReal64, Hz, centre-frequency step */
#define ZEMRO_ATTR_BAND_RATIO_AUTO 1150006L     /* ViBoolean */
#define ZEMRO_ATTR_BAND_RATIO 1150007L          /* ViInt32, span / resolution bandwidth */
#define ZEMRO_ATTR_VIDEO_RATIO_AUTO 1150008L    /* ViBoolean */
#define ZEMRO_ATTR_VIDEO_RATIO 1150009L         /* ViReal64, video / resolution bandwidth */
/* Written only; a get sends nothing and gives the value last set. */
#define ZEMRO_ATTR_FILTER_SHAPE 1150010L /* ViInt32, ZEMRO_VAL_FILTER_SHAPE_* */
/* The instrument keeps the centre and moves start and stop, so a set also
 * makes the next get of ZEMRO_ATTR_FREQUENCY_START and _STOP ask the
 * instrument instead of answering a cached value. */
#define ZEMRO_ATTR_FREQUENCY_SPAN 1150011L /* ViReal64, Hz */
/* Written only, as ":SWE:TYPE FFT" or ":SWE:TYPE SWE" (the header its
 * automatic settings start with).  No value table is registered, so any
 * value passes the engine: one other than 1 or 2 sends nothing and fails
 * with the value-table lookup's status.  A get sends nothing. */
#define ZEMRO_ATTR_SWEEP_TYPE 1150012L                /* ViInt32, ZEMRO_VAL_SWEEP_TYPE_* */
#define ZEMRO_ATTR_SWEEP_TYPE_AUTO 1150015L           /* ViBoolean */
#define ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE 1150016L      /* ViInt32, ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_* */
#define ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE_AUTO 1150017L /* ViBoolean */
#define ZEMRO_ATTR_FFT_WIDTH_AUTO 1150018L            /* ViBoolean */
#define ZEMRO_ATTR_FFT_WIDTH 1150019L                 /* ViReal64 */

/* n-dB bandwidth measurement. */
#define ZEMRO_ATTR_NDB_AUTO 1150020L   /* ViBoolean, measurement on */
#define ZEMRO_ATTR_NDB 1150021L        /* ViReal64, dB down */
#define ZEMRO_ATTR_NDB_RESULT 1150022L /* ViReal64, Hz; a set reaches no instrument */

/* Peak table: kept by the engine only (the peak-table functions talk to the
 * instrument themselves). */
#define ZEMRO_ATTR_PEAK_SORT 1150023L    /* ViInt32, ZEMRO_VAL_PEAK_SORT_* */
#define ZEMRO_ATTR_PEAK_READOUT 1150024L /* ViInt32, ZEMRO_VAL_PEAK_READOUT_* */

/* Display. */
#define ZEMRO_ATTR_DISPLAY_GRID_STATE 1150025L       /* ViBoolean */
#define ZEMRO_ATTR_DISPLAY_LINE_STATE 1150026L       /* ViBoolean */
#define ZEMRO_ATTR_DISPLAY_LINE 1150027L             /* ViReal64, level */
#define ZEMRO_ATTR_DISPLAY_ANNOTATION_STATE 1150028L /* ViBoolean */
#define ZEMRO_ATTR_DISPLAY_FREQUENCY_STATE 1150029L  /* ViBoolean */

/* Input, reference oscillator, outputs and IF gain. */
#define ZEMRO_ATTR_INPUT_COUPLING_TYPE 1150042L   /* ViInt32, ZEMRO_VAL_INPUT_COUPLING_TYPE_* */
#define ZEMRO_ATTR_INPUT_FEED 1150043L            /* ViInt32, ZEMRO_VAL_INPUT_FEED_* */
#define ZEMRO_ATTR_INPUT_FEED_AREFERENCE 1150044L /* ViInt32, ZEMRO_VAL_INPUT_FEED_AREFERENCE_* */
#define ZEMRO_ATTR_INPUT_ROSC_SOURCE 1150045L     /* ViInt32, ZEMRO_VAL_INPUT_ROSC_SOURCE_* */
#define ZEMRO_ATTR_PRESELECTER_SWITCH 1150067L    /* ViBoolean, YIG preselector */
#define ZEMRO_ATTR_AUX_OUTPUT 1150077L            /* ViInt32, ZEMRO_VAL_AUX_OUTPUT_* */
#define ZEMRO_ATTR_AUX_OUTPUT_SIF 1150078L        /* ViReal64 */
#define ZEMRO_ATTR_AUX_OUTPUT_AIF 1150079L        /* ViReal64 */
#define ZEMRO_ATTR_IF_AUTO_GAIN_SWITCH 1150080L   /* ViBoolean */
#define ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL 1150081L    /* ViInt32, ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_* */

/* Processing, averaging and sweep control. */
#define ZEMRO_ATTR_ADC_DITHER_AUTO 1150062L      /* ViBoolean */
#define ZEMRO_ATTR_ADC_DITHER 1150063L           /* ViInt32, ZEMRO_VAL_ADC_DITHER_* */
#define ZEMRO_ATTR_AVERAGE_COUNT 1150064L        /* ViInt32 */
#define ZEMRO_ATTR_PHASENOISE_OPT_AUTO 1150065L  /* ViBoolean */
#define ZEMRO_ATTR_PHASENOISE_OPT 1150066L       /* ViInt32 */
#define ZEMRO_ATTR_MEASURE_CONTROL_TYPE 1150068L /* ViInt32, ZEMRO_VAL_MEASURE_CONTROL_TYPE_*, a get sends nothing */
#define ZEMRO_ATTR_AVERAGE_TYPE_AUTO 1150075L    /* ViBoolean */
#define ZEMRO_ATTR_AVERAGE_TYPE 1150076L         /* ViInt32, ZEMRO_VAL_AVERAGE_TYPE_* */
#define ZEMRO_ATTR_AVERAGE_SWITCH 1150096L       /* ViBoolean, kept by the engine only */

/* Markers. */
#define ZEMRO_ATTR_MARKER_COUPLE_SWITCH 1150046L /* ViBoolean */
#define ZEMRO_ATTR_MARKER_SEARCH_TYPE 1150072L   /* ViInt32, ZEMRO_VAL_MARKER_SEARCH_TYPE_*, kept by the engine only */
/* The reference marker of the marker the marker functions last selected
 * (n): read with ":CALC:MARKn:REF?", written as ":CALC:MARKn:REF m" with
 * the new reference marker m, the query's own header. */
#define ZEMRO_ATTR_REFERENCE_MARKER 1150097L /* ViInt32 */

/* Triggers: the second external input, RF burst, frame, and their delays.
 * Some address one instrument setting: the RF-burst level (":TRIG:RFB:LEV:ABS")
 * is BURST_TRIGGER_LEVEL (written only), FRAM_TRIGGER_LEVEL and
 * FRAM_TRIGGER_SYNC_RFB_LEVEL; its slope BURST_, FRAM_ and
 * FRAM_TRIGGER_SYNC_RFB_SLOPE. */
#define ZEMRO_ATTR_EXTERNAL2_TRIGGER_LEVEL 1150002L /* ViReal64 */
/* Read back as 1 or 2 from a reply starting "POS" or "NEG"; any other reply
 * fails with 0xBFFA0059.  A set of another value sends nothing. */
#define ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE 1150003L        /* ViInt32, ZEMRO_VAL_EXTERNAL2_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_BURST_TRIGGER_LEVEL 1150047L            /* ViReal64, a get sends nothing */
#define ZEMRO_ATTR_BURST_TRIGGER_SLOPE 1150048L            /* ViInt32, ZEMRO_VAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_LEVEL 1150049L             /* ViReal64 */
#define ZEMRO_ATTR_FRAM_TRIGGER_SLOPE 1150050L             /* ViInt32, ZEMRO_VAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_PERIOD 1150051L            /* ViReal64, s */
#define ZEMRO_ATTR_FRAM_TRIGGER_OFFSET 1150052L            /* ViReal64, s */
#define ZEMRO_ATTR_FRAM_TRIGGER_HOLDOFF 1150053L           /* ViReal64, s */
#define ZEMRO_ATTR_VIDEO_TRIGGER_DELAY_SWITCH 1150054L     /* ViBoolean */
#define ZEMRO_ATTR_VIDEO_TRIGGER_DELAY 1150055L            /* ViReal64, s */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY_SWITCH 1150056L  /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY_SWITCH 1150057L /* ViBoolean */
#define ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY 1150058L         /* ViReal64, s */
#define ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY 1150059L        /* ViReal64, s */
#define ZEMRO_ATTR_BURST_TRIGGER_DELAY_SWITCH 1150060L     /* ViBoolean */
#define ZEMRO_ATTR_BURST_TRIGGER_DELAY 1150061L            /* ViReal64, s */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC 1150082L              /* ViInt32, ZEMRO_VAL_FRAM_TRIGGER_SYNC_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT1_LEVEL 1150083L   /* ViReal64 */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT1_SLOPE 1150084L   /* ViInt32, ZEMRO_VAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT2_LEVEL 1150085L   /* ViReal64 */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT2_SLOPE 1150086L   /* ViInt32, ZEMRO_VAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_SLOPE 1150087L    /* ViInt32, ZEMRO_VAL_TRIGGER_SLOPE_* */
#define ZEMRO_ATTR_FRAM_TRIGGER_SYNC_RFB_LEVEL 1150088L    /* ViReal64 */

/* Audio demodulation. */
#define ZEMRO_ATTR_AUDIO_DEMULATION_TYPE 1150070L /* ViInt32, ZEMRO_VAL_AUDIO_DEMULATION_TYPE_* */
#define ZEMRO_ATTR_AUDIO_DEMULATION_TIME 1150071L /* ViReal64, s */
#define ZEMRO_ATTR_AUDIO_DEMULATION_MODE 1150073L /* ViInt32, ZEMRO_VAL_AUDIO_DEMULATION_MODE_* */
/* Read from the instrument; a set sends nothing (the type 3, off, turns the
 * demodulator off). */
#define ZEMRO_ATTR_AUDIO_DEMULATION_SWITCH 1150074L /* ViBoolean */

/* Digital demodulation. */
#define ZEMRO_ATTR_SYMBOL_RATE 1150089L         /* ViReal64, symbols/s */
#define ZEMRO_ATTR_SYMBOL_LENGTH 1150090L       /* ViInt32, record length in symbols */
#define ZEMRO_ATTR_FILTER_MEASURE_TYPE 1150091L /* ViInt32, ZEMRO_VAL_FILTER_MEASURE_TYPE_* */
#define ZEMRO_ATTR_FILTER_REF_TYPE 1150092L     /* ViInt32, ZEMRO_VAL_FILTER_REF_TYPE_* */
#define ZEMRO_ATTR_ALPHA_BT 1150093L            /* ViReal64, roll-off */
#define ZEMRO_ATTR_POINTS_PER_SYMBOL 1150094L   /* ViInt32 */
#define ZEMRO_ATTR_MODE_TYPE 1150095L           /* ViInt32, ZEMRO_VAL_MODE_TYPE_* */

/* ---- measurement applications and their settings -------------------------------- */
/* The application and, within spectrum analysis, the measurement.  A set
 * sends ":Inst <keyword>" or ":CONFigure:<keyword>" and then makes every
 * cached attribute of the session ask the instrument again; a get asks
 * ":Inst?" or ":CONFigure?" (while simulating it sends nothing and gives the
 * value last set).  With range checking off, a value outside the list sends
 * nothing, invalidates nothing and fails with the value-table status. */
#define ZEMRO_ATTR_MEASUREMENT_TYPE 1150131L /* ViInt32, ZEMRO_VAL_MEASUREMENT_TYPE_* */
#define ZEMRO_ATTR_INSTMODE_TYPE 1150132L    /* ViInt32, ZEMRO_VAL_INSTMODE_TYPE_* */

/* Basic I/Q analysis.  The span, resolution bandwidth and its auto switch,
 * sweep points, average mode, record length and sweep-time auto switch are
 * cached: setting the value already held sends nothing until the next
 * switch of application or measurement.  All others are never cached. */
#define ZEMRO_ATTR_BASIC_FREQUENCY_CENTER 1150098L /* ViReal64, Hz; also the demodulation centre */
/* Addresses window 1 (":DISP:WIND1:TRAC:Y:RLEV"); the reference-level
 * functions name their window themselves. */
#define ZEMRO_ATTR_BASIC_FREQUENCY_REFERRENCE_LEVEL 1150099L /* ViReal64 */
#define ZEMRO_ATTR_BASIC_FREQUENCY_ATTENUATION 1150100L      /* ViReal64, dB */
#define ZEMRO_ATTR_BASIC_FREQUENCY_ATTENUATION_AUTO 1150101L /* ViBoolean */
#define ZEMRO_ATTR_BASIC_SPAN_BWIDTH 1150102L                /* ViReal64, Hz, I/Q bandwidth, cached */
/* Cached; setting ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO makes its next
 * get ask the instrument, which moves it. */
#define ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION 1150103L      /* ViReal64, Hz, cached */
#define ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO 1150104L /* ViBoolean, cached */
/* Read back with ":SWE:POIN?"; shared with analog demodulation. */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS 1150105L         /* ViInt32, cached */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT 1150106L        /* ViInt32; shared with analog demodulation */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE 1150107L         /* ViInt32, ZEMRO_VAL_AVERAGE_MODE_*, cached */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME 1150108L           /* ViReal64, s */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_LENGTH 1150109L         /* ViInt32, record length, cached */
#define ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME_AUTO 1150110L      /* ViBoolean, cached */
#define ZEMRO_ATTR_BASIC_MEASUREMENTCONTROL_SWEEP_CONTINUOUS 1150111L /* ViBoolean; shared with analog demodulation */

/* Analog demodulation (it also uses the centre, sweep points, average count
 * and continuous sweep of basic I/Q analysis: one instrument setting each). */
#define ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_REFERRENCE_LEVEL 1150112L    /* ViReal64 */
#define ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_ATTENUATION_AUTO 1150113L    /* ViBoolean */
#define ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_ATTENUATION 1150114L         /* ViReal64, dB */
#define ZEMRO_ATTR_ANALOGDEMOD_SPAN_BWIDTH 1150115L                   /* ViReal64, Hz, demodulation bandwidth */
#define ZEMRO_ATTR_ANALOGDEMOD_RFBANDWIDTH_RESOLUTION_AUTO 1150116L   /* ViBoolean */
#define ZEMRO_ATTR_ANALOGDEMOD_AFBANDWIDTH_RESOLUTION_AUTO 1150117L   /* ViBoolean */
#define ZEMRO_ATTR_ANALOGDEMOD_RFBANDWIDTH_RESOLUTION 1150118L        /* ViReal64, Hz */
#define ZEMRO_ATTR_ANALOGDEMOD_AFBANDWIDTH_RESOLUTION 1150119L        /* ViReal64, Hz */
#define ZEMRO_ATTR_ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE 1150120L   /* ViInt32, ZEMRO_VAL_AVERAGE_MODE_* */
#define ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE 1150123L      /* ViInt32, ZEMRO_VAL_HIGHPASS_* */
#define ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_LOWPASS_STATE 1150124L       /* ViInt32, ZEMRO_VAL_LOWPASS_* */
#define ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_DEMPHASISPASS_STATE 1150125L /* ViInt32, ZEMRO_VAL_DEEMPHASIS_* */

/* Phase noise. */
#define ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER 1150126L /* ViReal64, Hz */
/* Written only: every set sends ":FREQ:CARR:SEAR", whatever the value. */
#define ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER_SEARCH 1150127L /* ViBoolean */
#define ZEMRO_ATTR_PNOISE_FREQUENCY_STARTOFFSET 1150128L   /* ViReal64, Hz */
#define ZEMRO_ATTR_PNOISE_FREQUENCY_STOPOFFSET 1150129L    /* ViReal64, Hz */
/* Written only, as ":LPL:STAT 1" (log plot shown) or ":LPL:STAT 0"; a get
 * sends nothing and gives the value last set. */
#define ZEMRO_ATTR_PNOISE_LOGPLOT 1150130L /* ViBoolean */

/* ---- limit lines ----------------------------------------------------------------- */
/* The per-line attributes address the line the limit-line property and margin
 * functions selected last (line 1 in a fresh session); the generic attribute
 * functions reach the same line. */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_TRACE 1150030L                 /* ViInt32, trace 1..6 the line tests */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_TYPE 1150031L                  /* ViInt32, ZEMRO_VAL_LIMITLINE_TYPE_* */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_CONTROL_INTERPOLATE 1150032L   /* ViInt32, ZEMRO_VAL_LIMITLINE_INTERPOLATE_* */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_AMPLITUDE_INTERPOLATE 1150033L /* ViInt32, ZEMRO_VAL_LIMITLINE_INTERPOLATE_* */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_CFRELATIVE 1150035L            /* ViBoolean, frequencies relative to the centre */
#define ZEMRO_ATTR_LIMITLINE_PROPERTY_YRELATIVE 1150036L             /* ViBoolean, levels relative to the reference level */
#define ZEMRO_ATTR_LIMITLINE_MARGIN_STATE 1150037L                   /* ViBoolean */
#define ZEMRO_ATTR_LIMITLINE_MARGIN 1150038L                         /* ViReal64, dB */
/* Common to all lines. */
#define ZEMRO_ATTR_LIMITLINE_TEST_SWITCH 1150039L /* ViBoolean */
/* Written only; a get sends nothing and gives the value last set. */
#define ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT 1150040L /* ViInt32, ZEMRO_VAL_LIMITLINE_DOMAIN_* */
/* Sends nothing; ZEMRO_DeleteAllLimitLine deletes the lines. */
#define ZEMRO_ATTR_LIMITLINE_DELETEALL 1150041L /* ViInt32 */

/* ==== value codes of enumerated attributes ==================================== */
/* ZEMRO_ATTR_AMPLITUDE_UNITS */
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBM 1
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBMV 2
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBUV 3
#define ZEMRO_VAL_AMPLITUDE_UNITS_VOLT 4
#define ZEMRO_VAL_AMPLITUDE_UNITS_WATT 5
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBMA 1001
#define ZEMRO_VAL_AMPLITUDE_UNITS_AMPERE 1002
#define ZEMRO_VAL_AMPLITUDE_UNITS_DBUA 1003

/* ZEMRO_ATTR_DETECTOR_TYPE.  RMS is known to the instrument command but the
 * attribute refuses it while range checking is on. */
#define ZEMRO_VAL_DETECTOR_TYPE_NORMAL 1
#define ZEMRO_VAL_DETECTOR_TYPE_AVERAGE 2
#define ZEMRO_VAL_DETECTOR_TYPE_POSITIVE_PEAK 3
#define ZEMRO_VAL_DETECTOR_TYPE_SAMPLE 4
#define ZEMRO_VAL_DETECTOR_TYPE_NEGATIVE_PEAK 5
#define ZEMRO_VAL_DETECTOR_TYPE_SCALAR 6
#define ZEMRO_VAL_DETECTOR_TYPE_RMS 7

/* ZEMRO_ATTR_TRACE_TYPE */
#define ZEMRO_VAL_TRACE_TYPE_CLEAR_WRITE 1
#define ZEMRO_VAL_TRACE_TYPE_AVERAGE 2
#define ZEMRO_VAL_TRACE_TYPE_MAX_HOLD 3
#define ZEMRO_VAL_TRACE_TYPE_MIN_HOLD 4

/* ZEMRO_ATTR_VERTICAL_SCALE */
#define ZEMRO_VAL_VERTICAL_SCALE_LINEAR 1
#define ZEMRO_VAL_VERTICAL_SCALE_LOGARITHMIC 2

/* ZEMRO_ATTR_MARKER_TYPE */
#define ZEMRO_VAL_MARKER_TYPE_POSITION 1
#define ZEMRO_VAL_MARKER_TYPE_DELTA 2
#define ZEMRO_VAL_MARKER_TYPE_FIXED 3
#define ZEMRO_VAL_MARKER_TYPE_OFF 4

/* ZEMRO_ATTR_TRIGGER_SOURCE.  The attribute accepts 1 to 7 while range
 * checking is on; all sixteen are reported when read back. */
#define ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL1 1
#define ZEMRO_VAL_TRIGGER_SOURCE_EXTERNAL2 2
#define ZEMRO_VAL_TRIGGER_SOURCE_IMMEDIATE 3
#define ZEMRO_VAL_TRIGGER_SOURCE_LINE 4
#define ZEMRO_VAL_TRIGGER_SOURCE_FRAME 5
#define ZEMRO_VAL_TRIGGER_SOURCE_RF_BURST 6
#define ZEMRO_VAL_TRIGGER_SOURCE_VIDEO 7
#define ZEMRO_VAL_TRIGGER_SOURCE_IF 8
#define ZEMRO_VAL_TRIGGER_SOURCE_ALARM 9
#define ZEMRO_VAL_TRIGGER_SOURCE_LAN 10
#define ZEMRO_VAL_TRIGGER_SOURCE_IQ_MAGNITUDE 11
#define ZEMRO_VAL_TRIGGER_SOURCE_I_DEMOD 12
#define ZEMRO_VAL_TRIGGER_SOURCE_Q_DEMOD 13
#define ZEMRO_VAL_TRIGGER_SOURCE_I_INPUT 14
#define ZEMRO_VAL_TRIGGER_SOURCE_Q_INPUT 15
#define ZEMRO_VAL_TRIGGER_SOURCE_AUX_IQ_MAGNITUDE 16

/* ZEMRO_ATTR_EXTERNAL_TRIGGER_SLOPE and ZEMRO_ATTR_VIDEO_TRIGGER_SLOPE */
#define ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_POSITIVE 1
#define ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_NEGATIVE 2
#define ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_POSITIVE 1
#define ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_NEGATIVE 2

/* ---- the analyzer's own settings (the keyword each sends in brackets) ---- */
/* ZEMRO_ATTR_FILTER_SHAPE */
#define ZEMRO_VAL_FILTER_SHAPE_GAUSSIAN 1 /* GAUS */
#define ZEMRO_VAL_FILTER_SHAPE_FLAT 2     /* FLAT */

/* ZEMRO_ATTR_SWEEP_TYPE */
#define ZEMRO_VAL_SWEEP_TYPE_FFT 1   /* FFT */
#define ZEMRO_VAL_SWEEP_TYPE_SWEPT 2 /* SWE */

/* ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE */
#define ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_SPEED 1         /* SPE */
#define ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_DYNAMIC_RANGE 2 /* DRAN */

/* ZEMRO_ATTR_PEAK_SORT */
#define ZEMRO_VAL_PEAK_SORT_FREQUENCY 1 /* FREQ */
#define ZEMRO_VAL_PEAK_SORT_AMPLITUDE 2 /* AMPL */

/* ZEMRO_ATTR_PEAK_READOUT */
#define ZEMRO_VAL_PEAK_READOUT_ALL 1                /* ALL */
#define ZEMRO_VAL_PEAK_READOUT_ABOVE_DISPLAY_LINE 2 /* GTDL */
#define ZEMRO_VAL_PEAK_READOUT_BELOW_DISPLAY_LINE 3 /* LTDL */

/* ZEMRO_ATTR_INPUT_COUPLING_TYPE */
#define ZEMRO_VAL_INPUT_COUPLING_TYPE_AC 1 /* AC */
#define ZEMRO_VAL_INPUT_COUPLING_TYPE_DC 2 /* DC */

/* ZEMRO_ATTR_INPUT_FEED */
#define ZEMRO_VAL_INPUT_FEED_RF 1         /* RF */
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE 2 /* AREF */

/* ZEMRO_ATTR_INPUT_FEED_AREFERENCE */
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF500 1  /* REF500 */
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE_REFCOMB 2 /* REFCOMB */
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE_REF4800 3 /* REF4800 */
#define ZEMRO_VAL_INPUT_FEED_AREFERENCE_OFF 4     /* OFF */

/* ZEMRO_ATTR_INPUT_ROSC_SOURCE */
#define ZEMRO_VAL_INPUT_ROSC_SOURCE_INTERNAL 1 /* INT */
#define ZEMRO_VAL_INPUT_ROSC_SOURCE_EXTERNAL 2 /* EXT */

/* ZEMRO_ATTR_AUX_OUTPUT */
#define ZEMRO_VAL_AUX_OUTPUT_SIF 1 /* SIF */
#define ZEMRO_VAL_AUX_OUTPUT_AIF 2 /* AIF */
#define ZEMRO_VAL_AUX_OUTPUT_OFF 3 /* OFF */

/* ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL (dB) */
#define ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_PLUS_5 1   /* 5 */
#define ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_0 2        /* 0 */
#define ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_MINUS_5 3  /* -5 */
#define ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_MINUS_10 0 /* -10 */

/* ZEMRO_ATTR_ADC_DITHER */
#define ZEMRO_VAL_ADC_DITHER_OFF 1  /* OFF */
#define ZEMRO_VAL_ADC_DITHER_ON 2   /* ON */
#define ZEMRO_VAL_ADC_DITHER_HIGH 3 /* HIGH */

/* ZEMRO_ATTR_MEASURE_CONTROL_TYPE: what ":INIT:<keyword>" does to the sweep */
#define ZEMRO_VAL_MEASURE_CONTROL_TYPE_RESTART 1 /* REST */
#define ZEMRO_VAL_MEASURE_CONTROL_TYPE_PAUSE 2   /* PAUS */
#define ZEMRO_VAL_MEASURE_CONTROL_TYPE_RESUME 3  /* RES */

/* ZEMRO_ATTR_MARKER_SEARCH_TYPE */
#define ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX 1       /* MAX */
#define ZEMRO_VAL_MARKER_SEARCH_TYPE_MIN 2       /* MIN */
#define ZEMRO_VAL_MARKER_SEARCH_TYPE_NEXT_MAX 3  /* MAX:NEXT */
#define ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX_LEFT 4  /* MAX:LEFT */
#define ZEMRO_VAL_MARKER_SEARCH_TYPE_MAX_RIGHT 5 /* MAX:RIGH */

/* ZEMRO_ATTR_AVERAGE_TYPE */
#define ZEMRO_VAL_AVERAGE_TYPE_RMS 1    /* RMS */
#define ZEMRO_VAL_AVERAGE_TYPE_LOG 2    /* LOG */
#define ZEMRO_VAL_AVERAGE_TYPE_SCALAR 3 /* SCAL */

/* ZEMRO_ATTR_EXTERNAL2_TRIGGER_SLOPE */
#define ZEMRO_VAL_EXTERNAL2_TRIGGER_SLOPE_POSITIVE 1 /* POSitive */
#define ZEMRO_VAL_EXTERNAL2_TRIGGER_SLOPE_NEGATIVE 2 /* NEGative */

/* ZEMRO_ATTR_BURST_TRIGGER_SLOPE, ZEMRO_ATTR_FRAM_TRIGGER_SLOPE and the
 * three ZEMRO_ATTR_FRAM_TRIGGER_SYNC_*_SLOPE */
#define ZEMRO_VAL_TRIGGER_SLOPE_POSITIVE 1 /* POS */
#define ZEMRO_VAL_TRIGGER_SLOPE_NEGATIVE 2 /* NEG */

/* ZEMRO_ATTR_FRAM_TRIGGER_SYNC */
#define ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL1 1 /* EXT1 */
#define ZEMRO_VAL_FRAM_TRIGGER_SYNC_EXTERNAL2 2 /* EXT2 */
#define ZEMRO_VAL_FRAM_TRIGGER_SYNC_RF_BURST 3  /* RFB */
#define ZEMRO_VAL_FRAM_TRIGGER_SYNC_OFF 4       /* OFF */

/* ZEMRO_ATTR_AUDIO_DEMULATION_TYPE */
#define ZEMRO_VAL_AUDIO_DEMULATION_TYPE_AM 1  /* AM */
#define ZEMRO_VAL_AUDIO_DEMULATION_TYPE_FM 2  /* FM */
#define ZEMRO_VAL_AUDIO_DEMULATION_TYPE_OFF 3 /* OFF */

/* ZEMRO_ATTR_AUDIO_DEMULATION_MODE */
#define ZEMRO_VAL_AUDIO_DEMULATION_MODE_INTER 1 /* INTER */
#define ZEMRO_VAL_AUDIO_DEMULATION_MODE_CONT 2  /* CONT */

/* ZEMRO_ATTR_FILTER_MEASURE_TYPE */
#define ZEMRO_VAL_FILTER_MEASURE_TYPE_NONE 1        /* NONE */
#define ZEMRO_VAL_FILTER_MEASURE_TYPE_RRC 2         /* RRC, root raised cosine */
#define ZEMRO_VAL_FILTER_MEASURE_TYPE_GAUSSIAN 3    /* GAUS */
#define ZEMRO_VAL_FILTER_MEASURE_TYPE_IS95EQ 4      /* IS95EQ */
#define ZEMRO_VAL_FILTER_MEASURE_TYPE_RECTANGULAR 5 /* RECT */

/* ZEMRO_ATTR_FILTER_REF_TYPE */
#define ZEMRO_VAL_FILTER_REF_TYPE_RCOS 1        /* RCOS, raised cosine */
#define ZEMRO_VAL_FILTER_REF_TYPE_RRC 2         /* RRC */
#define ZEMRO_VAL_FILTER_REF_TYPE_GAUSSIAN 3    /* GAUS */
#define ZEMRO_VAL_FILTER_REF_TYPE_IS95BB 4      /* IS95BB */
#define ZEMRO_VAL_FILTER_REF_TYPE_RECTANGULAR 5 /* RECT */

/* ZEMRO_ATTR_MODE_TYPE: the modulation format */
#define ZEMRO_VAL_MODE_TYPE_BPSK 1
#define ZEMRO_VAL_MODE_TYPE_QPSK 2
#define ZEMRO_VAL_MODE_TYPE_OQPSK 3
#define ZEMRO_VAL_MODE_TYPE_PI4QPSK 4
#define ZEMRO_VAL_MODE_TYPE_DQPSK 5
#define ZEMRO_VAL_MODE_TYPE_PSK8 6
#define ZEMRO_VAL_MODE_TYPE_3PI8PSK8 7
#define ZEMRO_VAL_MODE_TYPE_PSK16 8
#define ZEMRO_VAL_MODE_TYPE_QAM16 9
#define ZEMRO_VAL_MODE_TYPE_QAM32 10
#define ZEMRO_VAL_MODE_TYPE_QAM64 11
#define ZEMRO_VAL_MODE_TYPE_QAM128 12
#define ZEMRO_VAL_MODE_TYPE_QAM256 13
#define ZEMRO_VAL_MODE_TYPE_FSK2 14
#define ZEMRO_VAL_MODE_TYPE_FSK4 15
#define ZEMRO_VAL_MODE_TYPE_FSK8 16
#define ZEMRO_VAL_MODE_TYPE_FSK16 17
#define ZEMRO_VAL_MODE_TYPE_MSK 18
#define ZEMRO_VAL_MODE_TYPE_GMSK 19

/* ---- measurement applications (the keyword each sends in brackets) ---- */
/* ZEMRO_ATTR_MEASUREMENT_TYPE */
#define ZEMRO_VAL_MEASUREMENT_TYPE_SPECTRUM 0               /* SAN */
#define ZEMRO_VAL_MEASUREMENT_TYPE_OCCUPIED_BANDWIDTH 1     /* OBW */
#define ZEMRO_VAL_MEASUREMENT_TYPE_CHANNEL_POWER 2          /* CHP */
#define ZEMRO_VAL_MEASUREMENT_TYPE_ADJACENT_CHANNEL_POWER 3 /* ACP */
#define ZEMRO_VAL_MEASUREMENT_TYPE_POWER_STATISTICS 4       /* PST */
#define ZEMRO_VAL_MEASUREMENT_TYPE_TRANSMIT_POWER 5         /* TXP */
#define ZEMRO_VAL_MEASUREMENT_TYPE_SPURIOUS 6               /* SPUR */
#define ZEMRO_VAL_MEASUREMENT_TYPE_EMISSION_MASK 7          /* SEM */
#define ZEMRO_VAL_MEASUREMENT_TYPE_INTERMODULATION 8        /* TOI */
#define ZEMRO_VAL_MEASUREMENT_TYPE_HARMONICS 9              /* HARM */

/* ZEMRO_ATTR_INSTMODE_TYPE */
#define ZEMRO_VAL_INSTMODE_TYPE_SPECTRUM 0     /* SA */
#define ZEMRO_VAL_INSTMODE_TYPE_BASIC_IQ 1     /* BASIC */
#define ZEMRO_VAL_INSTMODE_TYPE_PHASE_NOISE 2  /* PNOISE */
#define ZEMRO_VAL_INSTMODE_TYPE_ANALOG_DEMOD 3 /* ADEMOD */

/* ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE and
 * ZEMRO_ATTR_ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE */
#define ZEMRO_VAL_AVERAGE_MODE_EXPONENTIAL 1 /* EXP */
#define ZEMRO_VAL_AVERAGE_MODE_REPEAT 2      /* REP */

/* ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE */
#define ZEMRO_VAL_HIGHPASS_OFF 1   /* OFF */
#define ZEMRO_VAL_HIGHPASS_20HZ 2  /* 20Hz */
#define ZEMRO_VAL_HIGHPASS_50HZ 3  /* 50Hz */
#define ZEMRO_VAL_HIGHPASS_300HZ 4 /* 300Hz */

/* ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_LOWPASS_STATE */
#define ZEMRO_VAL_LOWPASS_OFF 1    /* OFF */
#define ZEMRO_VAL_LOWPASS_300HZ 2  /* 300Hz */
#define ZEMRO_VAL_LOWPASS_3KHZ 3   /* 3kHz */
#define ZEMRO_VAL_LOWPASS_15KHZ 4  /* 15kHz */
#define ZEMRO_VAL_LOWPASS_30KHZ 5  /* 30kHz */
#define ZEMRO_VAL_LOWPASS_80KHZ 6  /* 80kHz */
#define ZEMRO_VAL_LOWPASS_300KHZ 7 /* 300kHz */

/* ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_DEMPHASISPASS_STATE (time constant) */
#define ZEMRO_VAL_DEEMPHASIS_OFF 1   /* OFF */
#define ZEMRO_VAL_DEEMPHASIS_25US 2  /* 25us */
#define ZEMRO_VAL_DEEMPHASIS_50US 3  /* 50us */
#define ZEMRO_VAL_DEEMPHASIS_75US 4  /* 75us */
#define ZEMRO_VAL_DEEMPHASIS_750US 5 /* 750us */

/* ---- limit lines (the keyword each sends in brackets) ---- */
/* ZEMRO_ATTR_LIMITLINE_PROPERTY_TYPE */
#define ZEMRO_VAL_LIMITLINE_TYPE_UPPER 1 /* UPP: a trace point above the line fails */
#define ZEMRO_VAL_LIMITLINE_TYPE_LOWER 2 /* LOW: a trace point below the line fails */
/* ZEMRO_ATTR_LIMITLINE_PROPERTY_CONTROL_INTERPOLATE and _AMPLITUDE_INTERPOLATE */
#define ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG 1 /* LOG */
#define ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN 2 /* LIN */
/* ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT */
#define ZEMRO_VAL_LIMITLINE_DOMAIN_FREQUENCY 1 /* FREQ */
#define ZEMRO_VAL_LIMITLINE_DOMAIN_TIME 2      /* TIME */

/* The resolution filter's type (ZEMRO_ConfigureFilterBand; no attribute) */
#define ZEMRO_VAL_FILTER_BAND_DB3 1     /* DB3, 3 dB bandwidth */
#define ZEMRO_VAL_FILTER_BAND_DB6 2     /* DB6, 6 dB bandwidth */
#define ZEMRO_VAL_FILTER_BAND_IMPULSE 3 /* IMP */
#define ZEMRO_VAL_FILTER_BAND_NOISE 4   /* NOIS */

/* ==== status codes ============================================================== */
#define ZEMRO_ERROR_INVALID_PARAMETER ((ViStatus)0xBFFA000F)
#define ZEMRO_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010) /* also any NaN or infinite ViReal64 */
#define ZEMRO_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2001)
#define ZEMRO_ERROR_NOT_DELTA_MARKER ((ViStatus)0xBFFA2002)
#define ZEMRO_ERROR_MARKER_NOT_ENABLED ((ViStatus)0xBFFA2003)
#define ZEMRO_ERROR_NO_SWEEP_STARTED ((ViStatus)0xBFFA2004) /* ZEMRO_WaitForSweep, an addition of this library's */
#define ZEMRO_WARN_UNCALIBRATED ((ViStatus)0x3FFA2001)
#define ZEMRO_WARN_OVERRANGE ((ViStatus)0x3FFA2002)
#define ZEMRO_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011)
/* Engine codes callers meet too: 0xBFFA0001 the instrument reported an error
 * (only with QueryInstrStatus=1, see ZEMRO_InitWithOptions); 0xBFFA0059 a
 * reply that is not what was asked for. */

/* ==== session lifecycle ========================================================= */
/** Opens a session on an analyzer with the default options.
 *  The same as ZEMRO_InitWithOptions with an empty option string: no
 *  simulation, range checking and caching on, no status query.
 *  @param resourceName  a resource descriptor (e.g. "TCPIP::192.168.1.20::5025::SOCKET", "TCPIP::host::inst0::INSTR", "TCPIP::host::hislip0::INSTR") or a logical name of the engine's configuration file
 *  @param IDQuery  VI_TRUE: check that the reply to "*IDN?" starts with "ZOLVEK,ZK9020,"
 *  @param resetDevice  VI_TRUE: reset the instrument ("*RST") before its default setup
 *  @param newVi  receives the session handle; 0 when the call fails
 *  @sends  "*RST" (resetDevice VI_TRUE), "*CLS", "*IDN?" (IDQuery VI_TRUE); "*ESR?" only when a logical name's options ask for the status query; nothing while simulating
 *  @errors as ZEMRO_InitWithOptions; a null newVi fails with 0xBFFA000F (parameter 4, "Null address for Instrument Handle"), recorded for ZEMRO_GetError(VI_NULL, ...)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession *newVi);
/** Opens a session on an analyzer, with options for the engine.
 *  Resolves a logical name, creates the session with its attributes, opens
 *  the I/O channel (time-out 10 s, 4000-byte buffers), then resets the
 *  instrument or only clears its status, checks the identification when
 *  asked, and runs the status check.  A logical name's attribute defaults are
 *  applied last.  On failure whatever was opened is closed again, *newVi is 0
 *  and the error text is read with ZEMRO_GetError(VI_NULL, ...) on the same
 *  thread.
 *  QueryInstrStatus=1 (default 0) asks the instrument for its event status
 *  ("*ESR?") at the end of each function that talked to it and after each of
 *  the caller's own ZEMRO_Set/Get/CheckAttribute* calls that did; a query,
 *  device, execution or command error then fails with 0xBFFA0001 (instrument
 *  status), and the instrument's own error texts are read with
 *  ZEMRO_error_query.  With the default no "*ESR?" is ever sent and such
 *  errors stay in the instrument's error queue.
 *  @param resourceName  a resource descriptor or a logical name, as for ZEMRO_init
 *  @param IDQuery  VI_TRUE: check that the reply to "*IDN?" starts with "ZOLVEK,ZK9020,"
 *  @param resetDevice  VI_TRUE: send "*RST" before the default setup
 *  @param optionString  comma-separated Name=Value pairs, e.g. "Simulate=1,RangeCheck=0,Cache=1,QueryInstrStatus=0,RecordCoercions=0,InterchangeCheck=0,DriverSetup=..."; "" for the defaults; not VI_NULL
 *  @param newVi  receives the session handle; 0 when the call fails
 *  @sends  "*RST" (resetDevice VI_TRUE), "*CLS", "*ESR?" (QueryInstrStatus=1, after a reset), "*IDN?" (IDQuery VI_TRUE), "*ESR?" (QueryInstrStatus=1); then the commands of a logical name's attribute defaults; nothing while simulating
 *  @errors 0xBFFA000F (invalid parameter) for a null newVi (parameter 5), resourceName (parameter 1) or optionString (parameter 4), "Null address for ..."; 0xBFFA0049 to 0xBFFA004C for an option string the engine refuses (missing name or value, unknown name, bad value); 0xBFFA005C for a malformed configuration file and 0xBFFA000C or 0xBFFA0010 for a default it cannot apply; the I/O layer's open failures (e.g. 0xBFFF0011 resource not found, 0xBFFF0012 invalid resource name); 0xBFFC0011 (ZEMRO_ERROR_FAIL_ID_QUERY) when the identification does not match; 0xBFFA0001 (instrument status) and 0xBFFA0059 (a reply to "*ESR?" that is no number) from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViString optionString, ViSession *newVi);
/** Closes the I/O channel and disposes of the session.
 *  I/O that another thread has in flight on the session is ended first (that
 *  call returns 0xBFFF0030, aborted), so a close never waits on a silent
 *  instrument.  The handle is invalid afterwards, also when the close fails.
 *  @sends  nothing (the connection is closed)
 *  @errors none beyond those of every call (0xBFFA0F01 for a handle that is not open)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_close(ViSession vi);
/** Resets the instrument and sets it up as a new session does.
 *  Every cached attribute is then read from the instrument again.  While
 *  simulating only the cache is forgotten.
 *  @sends  "*RST", "*CLS", then "*ESR?"
 *  @errors 0xBFFA0001 (instrument status) and 0xBFFA0059 (unexpected response) from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_reset(ViSession vi);
/** Resets the instrument, then applies the attribute defaults of the logical name the session was opened with.
 *  Without a logical name (or without defaults) it is ZEMRO_reset.  The
 *  defaults are set in the order the configuration file lists them, through
 *  the same checks as ZEMRO_SetAttribute*; no status check follows them.
 *  @sends  "*RST", "*CLS", "*ESR?", then the command of each default's attribute
 *  @errors as ZEMRO_reset; 0xBFFA000C (invalid attribute), 0xBFFA0044 (channel name required) or 0xBFFA0010 (invalid value) for a default the engine cannot apply, and the statuses of its set
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetWithDefaults(ViSession vi);

/* ==== inherent queries ========================================================== */
/** Gives the driver's revision and the instrument's firmware revision.
 *  The driver revision reads "Driver: ZEMRO 1.0, Compiler: GCC 12.20,
 *  Components: IVIEngine 4.10, VISA-Spec 4.00" (with the compiler that built
 *  it); the firmware revision is the fourth field of the "*IDN?" reply (empty
 *  while simulating).
 *  @param driverRev  receives the driver revision; 256 bytes
 *  @param instrRev  receives the firmware revision; 256 bytes
 *  @sends  "*IDN?" when the identification is not cached (first call, or after a reset), then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null driverRev (parameter 2, "Null address for Driver Revision") or instrRev (parameter 3, "Null address for Instrument Revision"), before anything is sent; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
/** Takes the oldest entry of the instrument's error queue.
 *  The reply must be a code and a quoted message (0,"No error" when the
 *  queue is empty); the outputs are written only when it is.  While
 *  simulating it gives 0 and "No error.".  No status check: the instrument's
 *  status stays as it was.
 *  @param errCode  receives the instrument's error code (0: no error)
 *  @param errMessage  receives the message without its quotes; 257 bytes
 *  @sends  ":SYST:ERR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null errCode (parameter 2, "Null address for Error Code") or errMessage (parameter 3, "Null address for Error Message"), before anything is sent; 0xBFFA0059 (unexpected response) for a reply that is not a code and a message
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_query(ViSession vi, ViInt32 *errCode, ViChar errMessage[]);
/** Gives the text of any status code.
 *  The driver's own codes, the engine's and the I/O layer's have their
 *  texts; asked with the session an I/O status failed on, the text carries
 *  what the instrument said of the failure.  Any other code gives "Unknown
 *  status code 0x....".
 *  @param errorCode  the status to describe
 *  @param errorMessage  receives the text; 256 bytes
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null errorMessage (parameter 3, "Null address for Error Message"); vi may be VI_NULL, and then no session's error is recorded
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]);


/* ==== error information, locks, attribute access by id, raw I/O ================ */
/** Gives the recorded error of the session (or of the calling thread) as one text, and clears it.
 *  The text has up to three lines, "Primary Error: (Hex 0x........) <text>",
 *  "Secondary Error: ..." and "Elaboration: ...", each present only when
 *  recorded, and never exceeds 1024 bytes.  bufferSize 0 returns the size
 *  needed (text length + 1) and leaves the error in place; a smaller positive
 *  size copies bufferSize - 1 characters and a zero byte and returns the size
 *  needed; a negative size copies the whole text.  With vi VI_NULL the
 *  reading form gives the failure of a call without a session on this thread
 *  (e.g. a failed ZEMRO_init); the size query needs a session.
 *  @param errorCode  receives the primary status (0: none recorded); may be VI_NULL when bufferSize is 0
 *  @param bufferSize  the size of description in bytes, 0 to ask the size needed, negative for "large enough"
 *  @param description  receives the text; may be VI_NULL when bufferSize is 0
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null errorCode (parameter 2, "Null address for Error") or description (parameter 4, "Null address for Description") with bufferSize not 0; 0xBFFA0F01 for the size query with vi VI_NULL; a positive result is the size needed
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetError(ViSession vi, ViStatus *errorCode, ViInt32 bufferSize, ViChar description[]);
/** Forgets the recorded error of the session, or with vi VI_NULL that of the calling thread.
 *  @sends  nothing (engine only)
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearError(ViSession vi);
/** Takes the oldest coercion record: which value of which attribute the engine changed to which.
 *  Records are kept with the option RecordCoercions=1.  The text follows the
 *  returned-text rule of ZEMRO_GetError; a size query or a cut copy keeps the
 *  record for the next call.  With no record left the text is empty.
 *  @param bufferSize  the size of record in bytes, 0 to ask the size needed
 *  @param record  receives the record; may be VI_NULL when bufferSize is 0
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA0058 (null pointer) for a null record with bufferSize not 0; a positive result is the size needed
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
/** Takes the oldest interchangeability warning (kept with InterchangeCheck=1).
 *  The text follows the returned-text rule of ZEMRO_GetError; a size query or
 *  a cut copy keeps the warning for the next call.  With none left the text
 *  is empty.
 *  @param bufferSize  the size of warnString in bytes, 0 to ask the size needed
 *  @param warnString  receives the warning; may be VI_NULL when bufferSize is 0
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA0058 (null pointer) for a null warnString with bufferSize not 0; a positive result is the size needed
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warnString[]);
/** Starts the interchangeability check afresh.
 *  The engine keeps no state of the check beyond its warnings, so this
 *  changes nothing; the warnings stay (ZEMRO_ClearInterchangeWarnings drops
 *  them).
 *  @sends  nothing (engine only)
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ResetInterchangeCheck(ViSession vi);
/** Drops every interchangeability warning of the session.
 *  @sends  nothing (engine only)
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ClearInterchangeWarnings(ViSession vi);
/** Takes the session lock, so that several calls run with no other thread's call between them.
 *  The lock nests on the thread that holds it.  With a flag it locks only
 *  when *callerHasLock is VI_FALSE (and sets it); with VI_NULL every lock
 *  must be matched by one ZEMRO_UnlockSession.  It waits while another thread
 *  holds the lock.
 *  @param callerHasLock  VI_NULL, or a flag that says whether the caller already holds the lock
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA0F01 also when the session is closed while the call waits
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LockSession(ViSession vi, ViBoolean *callerHasLock);
/** Gives back the session lock that ZEMRO_LockSession took.
 *  With a flag it unlocks only when *callerHasLock is VI_TRUE (and clears
 *  it); with VI_NULL it gives back one level of the lock.
 *  @param callerHasLock  VI_NULL, or the flag given to ZEMRO_LockSession
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA0F02 (lock not held) when the calling thread holds no lock of the session
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_UnlockSession(ViSession vi, ViBoolean *callerHasLock);
/** Forgets every cached attribute value, so that each next get asks the instrument.
 *  For settings changed behind the driver's back, e.g. at the front panel or
 *  with ZEMRO_WriteInstrData.
 *  @sends  nothing (engine only)
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InvalidateAllAttributes(ViSession vi);
/** Reads a ViInt32 attribute by its id.
 *  The engine answers from its cache when it holds a valid value of a cached
 *  attribute, and while simulating; otherwise the attribute's query goes to
 *  the instrument (docs/reference.md lists each attribute's command).
 *  @param channelName  "" or VI_NULL; for an attribute per trace the instance "TRACE1".."TRACE6"
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViInt32
 *  @param value  receives the value
 *  @sends  the attribute's query unless the cache answers, then "*ESR?"
 *  @errors 0xBFFA000C (invalid attribute) for an unknown id; 0xBFFA000E (not readable) for one callers cannot read; 0xBFFA0F03 (type mismatch) for an attribute of another type; 0xBFFA0044 (channel name required), 0xBFFA0020 (unknown channel name) or 0xBFFA0F05 (channel name not allowed) for a wrong channelName; 0xBFFA0058 (null pointer) for a null value; 0xBFFA0059 (unexpected response) for a reply the attribute cannot read; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 *value);
/** Reads a ViInt64 attribute by its id.
 *  The driver registers no ViInt64 attribute of its own; the call serves the
 *  engine's and keeps the interface complete.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  the id of a ViInt64 attribute
 *  @param value  receives the value
 *  @sends  the attribute's query unless the cache answers, then "*ESR?"
 *  @errors as ZEMRO_GetAttributeViInt32; every ZEMRO_ATTR_* id fails with 0xBFFA0F03 (type mismatch)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 *value);
/** Reads a ViReal64 attribute by its id.
 *  The cache and simulation answer as for ZEMRO_GetAttributeViInt32.
 *  @param channelName  "" or VI_NULL; for an attribute per trace the instance "TRACE1".."TRACE6"
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViReal64
 *  @param value  receives the value
 *  @sends  the attribute's query unless the cache answers, then "*ESR?"
 *  @errors as ZEMRO_GetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 *value);
/** Reads a ViString attribute by its id into the caller's buffer.
 *  The text follows the returned-text rule of ZEMRO_GetError: bufSize 0
 *  returns the size needed, a smaller positive size copies what fits and
 *  returns the size needed.  Text replies are read up to 512 bytes.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViString
 *  @param bufSize  the size of value in bytes, 0 to ask the size needed
 *  @param value  receives the text; may be VI_NULL when bufSize is 0
 *  @sends  the attribute's query unless the cache answers, then "*ESR?"
 *  @errors as ZEMRO_GetAttributeViInt32 (0xBFFA0058 for a null value with bufSize not 0); a positive result is the size needed
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufSize, ViChar value[]);
/** Reads a ViBoolean attribute by its id.
 *  The cache and simulation answer as for ZEMRO_GetAttributeViInt32.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViBoolean
 *  @param value  receives VI_TRUE or VI_FALSE (some attributes pass the instrument's number on as it is)
 *  @sends  the attribute's query unless the cache answers, then "*ESR?"
 *  @errors as ZEMRO_GetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean *value);
/** Reads a ViSession attribute by its id.
 *  The engine's read-only 1050322 gives the session's I/O handle and 1050321
 *  that of the I/O resource manager; the driver's own attributes have none
 *  of this type.
 *  @param channelName  "" or VI_NULL
 *  @param attributeId  the id of a ViSession attribute
 *  @param value  receives the handle
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_GetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession *value);
/** Gets a ViReal64 attribute from its cache, without waiting and without the instrument.
 *  An addition of this library's, beside the specified functions, the get's
 *  counterpart of ZEMRO_SetCachedAttributeViReal64: it succeeds where
 *  ZEMRO_GetAttributeViReal64 would take the value from the cache (the
 *  session lock free or the caller's own, the attribute readable by the
 *  caller and not repeated, caching on for it, a value cached, no status
 *  check due).  Anything else returns 1 with value untouched and nothing
 *  recorded; ZEMRO_GetAttributeViReal64 then makes the get.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViReal64
 *  @param value  receives the cached value
 *  @sends  nothing
 *  @errors none: 1 for every get it leaves to ZEMRO_GetAttributeViReal64, also for a null value or an unknown session
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViReal64(ViSession vi, ViAttr attributeId, ViReal64 *value);
/** Gets a ViInt32 attribute from its cache, without waiting and without the instrument.
 *  An addition of this library's, as ZEMRO_GetCachedAttributeViReal64 for
 *  ZEMRO_GetAttributeViInt32.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViInt32
 *  @param value  receives the cached value
 *  @sends  nothing
 *  @errors none: 1 for every get it leaves to ZEMRO_GetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViInt32(ViSession vi, ViAttr attributeId, ViInt32 *value);
/** Gets a ViBoolean attribute from its cache, without waiting and without the instrument.
 *  An addition of this library's, as ZEMRO_GetCachedAttributeViReal64 for
 *  ZEMRO_GetAttributeViBoolean.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViBoolean
 *  @param value  receives the cached value
 *  @sends  nothing
 *  @errors none: 1 for every get it leaves to ZEMRO_GetAttributeViBoolean
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCachedAttributeViBoolean(ViSession vi, ViAttr attributeId, ViBoolean *value);
/** Sets a ViInt32 attribute by its id.
 *  The engine checks the value against the attribute's value table (with
 *  RangeCheck on), coerces it where the table says so, and sends the
 *  attribute's command unless the cache already holds the value or the
 *  session simulates.
 *  @param channelName  "" or VI_NULL; for an attribute per trace the instance "TRACE1".."TRACE6"
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViInt32
 *  @param value  the new value; for an enumerated attribute one of its ZEMRO_VAL_* codes
 *  @sends  the attribute's command unless the cache holds the value, then "*ESR?"
 *  @errors 0xBFFA000C (invalid attribute) for an unknown id; 0xBFFA000D (not writable) for a read-only one; 0xBFFA0F03 (type mismatch); 0xBFFA0044, 0xBFFA0020 or 0xBFFA0F05 for a wrong channelName; 0xBFFA0010 (invalid value) for a value the attribute's table refuses; 0xBFFA0F06 (value not in table) where a command has no keyword for the value; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value);
/** Sets a ViInt64 attribute by its id.
 *  The driver registers no ViInt64 attribute of its own.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  the id of a ViInt64 attribute
 *  @param value  the new value
 *  @sends  the attribute's command unless the cache holds the value, then "*ESR?"
 *  @errors as ZEMRO_SetAttributeViInt32; every ZEMRO_ATTR_* id fails with 0xBFFA0F03 (type mismatch)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value);
/** Sets a ViReal64 attribute by its id.
 *  Checks, coercion, cache and simulation as for ZEMRO_SetAttributeViInt32;
 *  a NaN or infinite value is always refused.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViReal64
 *  @param value  the new value, in the attribute's unit (Hz, s, dB, ...)
 *  @sends  the attribute's command unless the cache holds the value, then "*ESR?"
 *  @errors as ZEMRO_SetAttributeViInt32; 0xBFFA0010 (invalid value) for NaN, infinity or a value outside the attribute's range
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value);
/** Sets a ViString attribute by its id.
 *  Cache and simulation as for ZEMRO_SetAttributeViInt32.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViString
 *  @param value  the new text, up to 255 characters
 *  @sends  the attribute's command unless the cache holds the value, then "*ESR?"
 *  @errors as ZEMRO_SetAttributeViInt32; 0xBFFA0058 (null pointer) for a null value
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value);
/** Sets a ViBoolean attribute by its id.
 *  Cache and simulation as for ZEMRO_SetAttributeViInt32.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViBoolean
 *  @param value  VI_TRUE or VI_FALSE (attributes that send the number as it is send any other value unchanged)
 *  @sends  the attribute's command unless the cache holds the value, then "*ESR?"
 *  @errors as ZEMRO_SetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value);
/** Sets a ViSession attribute by its id.
 *  No ViSession attribute of the engine or the driver can be set by callers:
 *  the call serves the interface's completeness.
 *  @param channelName  "" or VI_NULL
 *  @param attributeId  the id of a ViSession attribute
 *  @param value  the new handle
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_SetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value);
/** Sets a ViReal64 attribute to the value its cache already holds, without waiting and without the instrument.
 *  An addition of this library's, beside the specified functions: the first
 *  step of a set for a caller that holds a lock of its own across the call
 *  (the Python binding keeps its interpreter lock), so it must not wait on
 *  the session lock or on I/O.  It succeeds, with nothing sent, where
 *  ZEMRO_SetAttributeViReal64 would find the value in the cache: the session
 *  lock is free or the caller's own, the attribute is not repeated and takes
 *  the value (access, type and range checks) without coercion, caching is on
 *  for it, the cache holds an equal value and no status check is due.
 *  Anything else returns 1 with nothing changed and nothing recorded;
 *  ZEMRO_SetAttributeViReal64 then makes the set and reports what it refuses.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViReal64
 *  @param value  the value, in the attribute's unit
 *  @sends  nothing
 *  @errors none: 1 for every set it leaves to ZEMRO_SetAttributeViReal64, also for an unknown session
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViReal64(ViSession vi, ViAttr attributeId, ViReal64 value);
/** Sets a ViInt32 attribute to the value its cache already holds, without waiting and without the instrument.
 *  An addition of this library's, as ZEMRO_SetCachedAttributeViReal64 for
 *  ZEMRO_SetAttributeViInt32.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViInt32
 *  @param value  the value
 *  @sends  nothing
 *  @errors none: 1 for every set it leaves to ZEMRO_SetAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViInt32(ViSession vi, ViAttr attributeId, ViInt32 value);
/** Sets a ViBoolean attribute to the value its cache already holds, without waiting and without the instrument.
 *  An addition of this library's, as ZEMRO_SetCachedAttributeViReal64 for
 *  ZEMRO_SetAttributeViBoolean.
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViBoolean
 *  @param value  VI_TRUE or VI_FALSE
 *  @sends  nothing
 *  @errors none: 1 for every set it leaves to ZEMRO_SetAttributeViBoolean
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetCachedAttributeViBoolean(ViSession vi, ViAttr attributeId, ViBoolean value);
/** Checks whether a ViInt32 value would be accepted by ZEMRO_SetAttributeViInt32, without setting it.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViInt32
 *  @param value  the value to check
 *  @sends  nothing (engine only)
 *  @errors the refusals of ZEMRO_SetAttributeViInt32 that come before its command (invalid attribute, not writable, type mismatch, channel name, 0xBFFA0010 invalid value)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value);
/** Checks whether a ViInt64 value would be accepted, without setting it.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  the id of a ViInt64 attribute
 *  @param value  the value to check
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_CheckAttributeViInt32; every ZEMRO_ATTR_* id fails with 0xBFFA0F03 (type mismatch)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value);
/** Checks whether a ViReal64 value would be accepted, without setting it.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViReal64
 *  @param value  the value to check
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_CheckAttributeViInt32; 0xBFFA0010 (invalid value) also for NaN or infinity
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value);
/** Checks whether a ViString value would be accepted, without setting it.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViString
 *  @param value  the text to check
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_CheckAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value);
/** Checks whether a ViBoolean value would be accepted, without setting it.
 *  @param channelName  "" or VI_NULL, or a repeated-capability instance
 *  @param attributeId  a ZEMRO_ATTR_* id of type ViBoolean
 *  @param value  the value to check
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_CheckAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value);
/** Checks whether a ViSession value would be accepted, without setting it.
 *  As no ViSession attribute can be set by callers, every id is refused.
 *  @param channelName  "" or VI_NULL
 *  @param attributeId  the id of a ViSession attribute
 *  @param value  the handle to check
 *  @sends  nothing (engine only)
 *  @errors as ZEMRO_CheckAttributeViInt32
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CheckAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value);
/** Writes raw text to the instrument, unchanged.
 *  No line feed is added and the cache is not told: a setting changed this
 *  way is best followed by ZEMRO_InvalidateAllAttributes.
 *  @param writeBuffer  the zero-terminated text to send
 *  @sends  writeBuffer as it is
 *  @errors 0xBFFA0058 (null pointer) for a null writeBuffer; 0xBFFF000E (invalid object) while simulating (there is no I/O channel)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WriteInstrData(ViSession vi, ViConstString writeBuffer);
/** Reads raw bytes from the instrument, unchanged.
 *  The read ends at the message's end (line feed), after numBytes bytes, or
 *  at the I/O time-out.  No zero byte is added.  The I/O layer's completion
 *  code comes back as it is: 0x3FFF0005 when the read ended at the line
 *  feed, 0x3FFF0006 when numBytes filled the buffer first.
 *  @param numBytes  the most bytes to read; the size of rdBuf
 *  @param rdBuf  receives the bytes
 *  @param bytesRead  receives the number of bytes read, also on failure
 *  @sends  nothing (reads only)
 *  @errors 0xBFFA0058 (null pointer) for a null rdBuf or bytesRead; 0xBFFA000F (invalid parameter) for a negative numBytes; 0xBFFF000E (invalid object) while simulating; 0xBFFF0015 (time-out) when nothing comes
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadInstrData(ViSession vi, ViInt32 numBytes, ViChar rdBuf[], ViInt32 *bytesRead);
/** Sets or reads the I/O time-out of the session's connection.
 *  The time-out bounds each read and write of the instrument I/O, the raw
 *  ones of ZEMRO_WriteInstrData and ZEMRO_ReadInstrData included; a session
 *  opens with 10000 ms.  ZEMRO_ReadYTrace waits for its sweep across
 *  time-outs (its MaxTime bounds the call).
 *  @param milliseconds  the new time-out in ms (0: reads end at once with what has come); negative leaves it as it is
 *  @param current  receives the time-out in force afterwards, in ms (-1 for none)
 *  @sends  nothing (the connection's setting)
 *  @errors 0xBFFA000F (invalid parameter) for a null current (parameter 3, "Null address for Current Time-out"); 0xBFFF000E (invalid object) while simulating (there is no I/O channel)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoTimeout(ViSession vi, ViInt32 milliseconds, ViInt32 *current);
/** Takes the instrument's lock, which keeps other clients (other programs,
 *  other computers) from interleaving their commands with this session's.
 *  An addition of this library's, beside the specified functions; not
 *  ZEMRO_LockSession, which orders this process's threads on one session.
 *  lockType 1 (exclusive) keeps every other client's I/O out: theirs waits
 *  up to their I/O time-out and then fails with 0xBFFF000F.  lockType 2
 *  (shared) is held by every client that names it alike, and keeps out the
 *  exclusive lock and shared locks of other names.  Over HiSLIP the
 *  instrument keeps both kinds; over VXI-11 the exclusive lock is the
 *  instrument's (device_lock) and a shared one is kept among this process's
 *  sessions only; over a raw socket both are this process's only.  Each
 *  kind nests: a second call counts, and only as many
 *  ZEMRO_UnlockInstrument calls release it.  While simulating it does
 *  nothing.  Taken at initialization with DriverSetup=Lock=Exclusive (or
 *  Lock=Shared:name) and LockTimeout=ms in the option string.
 *  @param lockType  1 exclusive, 2 shared (VISA's VI_EXCLUSIVE_LOCK and VI_SHARED_LOCK)
 *  @param timeoutMs  how long to wait for another client's lock, in ms (0: only a free lock; -1: no limit)
 *  @param lockName  the shared lock's name (printable, no blanks, at most 255 characters); ignored for an exclusive lock
 *  @sends  nothing of SCPI (the protocol's lock request: VXI-11 device_lock, HiSLIP AsyncLock)
 *  @errors 0xBFFA000F (invalid parameter) for another lockType (parameter 2), a timeoutMs below -1 (parameter 3) or a shared lock without a valid lockName (parameter 4); 0xBFFF000F (resource locked) when another client still holds a lock in the way after timeoutMs, its text saying so
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LockInstrument(ViSession vi, ViInt32 lockType, ViInt32 timeoutMs, ViConstString lockName);
/** Releases the instrument's lock ZEMRO_LockInstrument (or the option
 *  string's Lock=) took: the exclusive one first when the session holds
 *  both, once its nesting count is down to none.  Commands written under
 *  the lock have gone out before it is released.  An addition of this
 *  library's, beside the specified functions.  While simulating it does
 *  nothing.
 *  @sends  nothing of SCPI (VXI-11 device_unlock, HiSLIP AsyncLock release)
 *  @errors 0xBFFF009C (no lock) when the session holds none
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_UnlockInstrument(ViSession vi);
/** Finds the instruments on the network; an addition of this library's,
 *  beside the specified functions.  A VXI-11 broadcast (the portmapper on
 *  every IPv4 interface with a broadcast address) and DNS-SD over mDNS
 *  through the Avahi daemon (_lxi._tcp, _vxi-11._tcp, _hislip._tcp and
 *  _scpi-raw._tcp) run side by side for TimeoutMs; their resources are
 *  merged and each is written once, as a line of five tab-separated fields:
 *  resource, transport (VXI-11, HiSLIP or socket), IPv4 address, the host's
 *  DNS-SD name (empty from a broadcast alone), how it was seen (broadcast,
 *  mDNS or broadcast+mDNS) and the reply to "*IDN?" (empty unless asked
 *  for or when none came in time).  A line that starts with "#" and a tab
 *  is a note on what could not run, e.g. no Avahi daemon (then the
 *  broadcast part still runs).  The whole call, identification included,
 *  takes TimeoutMs and a few milliseconds more.
 *  @param expression  the resources to keep, VISA's pattern as viFindRsrc takes it ("?*", "TCPIP?*::INSTR", "?*::SOCKET"); VI_NULL is "?*"
 *  @param timeoutMs  how long the find lasts, in ms (0 to 600000)
 *  @param flags  ZEMRO_VAL_FIND_IDENTIFY to ask each resource "*IDN?" (all at once), ZEMRO_VAL_FIND_LOOPBACK to search the loopback network (127/8) too, ZEMRO_VAL_FIND_LOOPBACK_ONLY to search it alone (nothing leaves the host: no broadcast on another interface, DNS-SD on the loopback interface only); 0 for none
 *  @param bufferSize  the size of records in bytes; 0 to learn the size needed
 *  @param records  receives the lines, each ended by a line feed, and a terminating zero
 *  @sends  "*IDN?" to each resource found, with ZEMRO_VAL_FIND_IDENTIFY only
 *  @errors 0xBFFA000F (invalid parameter) for a time-out out of range, unknown flags, a negative bufferSize or a null records with a positive bufferSize; 0xBFFF0010 (invalid expression) for a pattern that does not parse or holds an attribute filter; a positive status is the size needed when bufferSize is too small (the lines that fit are written, cut at a line's end)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FindResources(ViConstString expression, ViInt32 timeoutMs, ViInt32 flags,
                                                   ViInt32 bufferSize, ViChar records[]);
#define ZEMRO_VAL_FIND_IDENTIFY 1
#define ZEMRO_VAL_FIND_LOOPBACK 2
#define ZEMRO_VAL_FIND_LOOPBACK_ONLY 4
/** Says whether the session's connection is encrypted, and how.
 *  An addition of this library's, beside the specified functions.  A HiSLIP
 *  session is encrypted with TLS whenever the instrument offers HiSLIP 2.0's
 *  secure connection and the option string does not refuse it
 *  ("DriverSetup=Encrypt=0"); raw sockets and VXI-11 never are.  The
 *  DriverSetup items TlsCaFile=, TlsPin=, TlsCertFile=, TlsKeyFile=,
 *  Encrypt= and TlsAfterMaxSize= choose how (see the README, "Secure HiSLIP").
 *  @param bufferSize  the size of each of version, cipher and peerSubject; 256 holds any value
 *  @param encrypted  receives VI_TRUE when the traffic is encrypted
 *  @param version  receives the TLS version ("TLSv1.3"); "" when not encrypted
 *  @param cipher  receives the cipher ("TLS_AES_128_GCM_SHA256"); "" when not encrypted
 *  @param peerSubject  receives the subject of the instrument's certificate ("CN=...,O=..."); "" when not encrypted
 *  @sends  nothing (the connection's state)
 *  @errors 0xBFFA000F (invalid parameter) for a bufferSize below 1 (parameter 2); 0xBFFA000F for a null encrypted, version, cipher or peerSubject (parameters 3 to 6); 0xBFFF000E (invalid object) while simulating (there is no I/O channel)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoSecurity(ViSession vi, ViInt32 bufferSize, ViBoolean *encrypted, ViChar version[],
                                                ViChar cipher[], ViChar peerSubject[]);
/** Tells which I/O implementation serves the session's connection.
 *  An addition of this library's, beside the specified functions.  A
 *  resource this library's own transports serve (a raw socket, VXI-11,
 *  HiSLIP, USB-TMC through the kernel's usbtmc driver) is opened by them; any
 *  other (GPIB, a serial port, a USB device the kernel's driver does not
 *  hold) through the system's VISA library, loaded at run time from
 *  ZEMRO_VISA_LIBRARY or as libvisa.so.  The option string's
 *  Backend=own|system|auto (or the environment's ZEMRO_VISA_BACKEND) forces
 *  the choice at the session's open.
 *  @param backend  receives 1 for this library's own transports, 2 for the system's VISA library
 *  @param bufferSize  the size of library in bytes (0 with a null library: the path is not wanted)
 *  @param library  receives the file name the system's VISA library was loaded by, "" for this library's own transports; cut to bufferSize
 *  @sends  nothing (the connection's property)
 *  @errors 0xBFFA000F (invalid parameter) for a null backend (parameter 2, "Null address for Backend") or a negative bufferSize; 0xBFFF000E (invalid object) while simulating (there is no I/O channel)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_IoBackend(ViSession vi, ViInt32 *backend, ViInt32 bufferSize, ViChar library[]);

/* ==== acquisition and trace data ================================================== */
/* A trace name is one of the analyzer's six traces, "TRACE1" to "TRACE6"
 * (any case): it goes into the command verbatim, so anything else (also
 * VI_NULL, "", "TRACE9" or "TRACE1;*RST") is refused with
 * ZEMRO_ERROR_INVALID_PARAMETER at its parameter's position and nothing is
 * sent.  While simulating, the commands
 * below send nothing and return 0, except ZEMRO_ReadYTrace. */
/** Starts a sweep (or, with continuous sweep on, restarts it).
 *  No status check follows.  While simulating it does nothing.
 *  @sends  ":INIT:IMM"
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Initiate(ViSession vi);
/** Ends the sweep and clears the instrument's I/O buffers (device clear).
 *  Replies not yet read are dropped.  No status check follows.  While
 *  simulating it does nothing.
 *  The clear starts only once the instrument has taken the abort (over
 *  HiSLIP a status query naming the command's message comes between), so
 *  the abort always reaches it.
 *  @sends  ":ABORt", then a device clear of the I/O channel
 *  @errors none beyond those of every call (the device clear's own failure is returned)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Abort(ViSession vi);
/** Reads the trace the instrument holds now into Amplitude; no sweep is started.
 *  The reply is an IEEE 488.2 definite-length block of little-endian 64-bit
 *  values, streamed straight into Amplitude; the session's I/O time-out
 *  bounds the whole reply.  When the trace has more points than ArrayLength,
 *  the first ArrayLength values are stored, *ActualPoints is ArrayLength, and
 *  the call fails with an elaboration that gives both numbers.  While
 *  simulating it returns 0 and leaves both outputs untouched.  No status
 *  check follows.
 *  @param TraceName  the trace, "TRACE1" to "TRACE6"
 *  @param ArrayLength  the number of values Amplitude holds
 *  @param ActualPoints  receives the number of values stored
 *  @param Amplitude  receives the amplitudes, in the amplitude unit in force; ArrayLength values
 *  @sends  "FORM:TRAC REAL,64" then ":TRAC? <TraceName>"
 *  @errors 0xBFFA000F (invalid parameter) for a null Amplitude (parameter 5, "Null address for amplitude") or ActualPoints (parameter 4, "Null address for Actual Points") or a TraceName other than "TRACE1" to "TRACE6" (parameter 2), before anything is sent; 0xBFFA000F (parameter 4) when the trace has more points than ArrayLength; 0xBFFA0059 (unexpected response) for a malformed block header; 0xBFFF0015 (time-out) when the block does not come in time
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_FetchYTrace(ViSession vi, ViConstString TraceName, ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]);
/** Starts a sweep, waits for it to end and reads its trace.
 *  "*wai" holds the reply until the sweep ends, and the wait for the block
 *  goes on across I/O time-outs, so a sweep may take longer than one
 *  time-out; from the block's first byte on, the I/O time-out bounds the
 *  reply.  MaxTime > 0 bounds the whole call; MaxTime <= 0 waits as long as
 *  the instrument keeps the connection, and a lost connection ends it at
 *  once.  The trace is then read as by ZEMRO_FetchYTrace.  While simulating
 *  it fails: "*wai" goes to the I/O layer without a channel.
 *  @param traceName  the trace, "TRACE1" to "TRACE6"
 *  @param MaxTime  the longest the call may take, in ms; 0 or negative for no bound
 *  @param ArrayLength  the number of values Amplitude holds
 *  @param ActualPoints  receives the number of values stored
 *  @param Amplitude  receives the amplitudes; ArrayLength values
 *  @sends  ":INIT:IMM", "*wai", "FORM:TRAC REAL,64", ":TRAC? <traceName>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a traceName other than "TRACE1" to "TRACE6" (parameter 2), before anything is sent; then those of ZEMRO_FetchYTrace (its null-pointer checks come after the sweep was started); 0xBFFA2001 (ZEMRO_ERROR_MAX_TIME_EXCEEDED) after MaxTime ms; 0xBFFF000E (invalid object) while simulating; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ReadYTrace(ViSession vi, ViConstString traceName, ViInt32 MaxTime, ViInt32 ArrayLength, ViInt32 *ActualPoints, ViReal64 Amplitude[]);
/** Makes the instrument add two traces: DestinationTrace = Trace1 + Trace2.
 *  @param DestinationTrace  the trace that receives the sum
 *  @param Trace1  the first operand
 *  @param Trace2  the second operand
 *  @sends  ":CALC:MATH <DestinationTrace>,PSUM,<Trace1>,<Trace2>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a trace name other than "TRACE1" to "TRACE6" (parameters 2 to 4), before anything is sent; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AddTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1, ViConstString Trace2);
/** Makes the instrument subtract two traces: DestinationTrace = Trace1 - Trace2.
 *  @param DestinationTrace  the trace that receives the difference
 *  @param Trace1  the trace subtracted from
 *  @param Trace2  the trace subtracted
 *  @sends  ":CALC:MATH <DestinationTrace>,PDIF,<Trace1>,<Trace2>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a trace name other than "TRACE1" to "TRACE6" (parameters 2 to 4), before anything is sent; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SubtractTraces(ViSession vi, ViConstString DestinationTrace, ViConstString Trace1, ViConstString Trace2);
/** Makes the instrument copy one trace into another.
 *  @param DestinationTrace  the trace written
 *  @param SourceTrace  the trace copied
 *  @sends  ":TRAC:COPY <DestinationTrace>,<SourceTrace>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a trace name other than "TRACE1" to "TRACE6" (parameter 2 or 3), before anything is sent; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_CopyTrace(ViSession vi, ViConstString DestinationTrace, ViConstString SourceTrace);
/** Makes the instrument swap the contents of two traces.
 *  @param Trace1  one trace
 *  @param Trace2  the other trace
 *  @sends  ":TRAC:EXCH <Trace1>,<Trace2>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a trace name other than "TRACE1" to "TRACE6" (parameter 2 or 3), before anything is sent; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ExchangeTraces(ViSession vi, ViConstString Trace1, ViConstString Trace2);

/* ---- sweeps that say when they end (additions of this library's) ------------------ */
/* Beside the functions above, which keep their traffic exactly, these four
 * let a caller start a sweep and be told when it ends instead of blocking in
 * "*wai" or polling.  The instrument's service request does the telling:
 * "*OPC" sets the operation-complete bit of its event status register,
 * "*ESE 1" and "*SRE 32" turn that into a request for service, which VXI-11
 * delivers on the interrupt channel and HiSLIP on its asynchronous channel.
 * A raw socket has no such channel: there the driver asks "*STB?" every
 * 10 ms while a caller waits, each time under the session lock, so the
 * polls never come between another call's query and its reply.  A wait
 * holds no session lock: other calls, and ZEMRO_close from another thread,
 * go on meanwhile, and a close ends a wait at once with the status of the
 * closed session.  While simulating they fail with 0xBFFF000E (invalid
 * object): there is no instrument to tell. */
/** Handler of service requests, called on a thread of the library's own
 *  (never the caller's, never inside another call) once for each request the
 *  instrument sends; it may call any function of this library.
 *  @param vi  the session the request came on
 *  @param userData  what was given to ZEMRO_InstallServiceRequestHandler
 */
typedef void(_VI_FUNCH *ZEMRO_ServiceRequestHandler)(ViSession vi, ViAddr userData);
/** Starts a sweep that requests service when it has ended (see ZEMRO_WaitForSweep).
 *  Enables the instrument's operation-complete request ("*ESE 1;*SRE 32";
 *  other bits of both registers are dropped), reads and so clears the event
 *  status register and the status byte, forgets requests that came before,
 *  then starts the sweep with "*OPC" behind it.  Events are taken from now
 *  until the session closes.
 *  @sends  "*ESE 1;*SRE 32", "*ESR?", a serial poll (over a raw socket "*STB?"), ":INIT:IMM;*OPC", then "*ESR?"
 *  @errors 0xBFFF000E (invalid object) while simulating; 0xBFFA0001 from the status check, for errors the instrument had recorded before
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_StartSweep(ViSession vi);
/** Waits up to timeoutMs for the sweep of ZEMRO_StartSweep to end.
 *  Returns 0 either way; *complete says whether the sweep ended.  A caller
 *  that wants to show progress or to stop on a key waits in short slices.
 *  Once the sweep has ended, the request is acknowledged (serial poll, then
 *  "*ESR?", which also serves as the status check) and *complete stays
 *  VI_TRUE for later calls until the next ZEMRO_StartSweep; the trace is
 *  then read with ZEMRO_FetchYTrace.
 *  @param timeoutMs  the longest to wait, in ms: 0 only looks, negative waits without bound
 *  @param complete  receives VI_TRUE when the sweep has ended, VI_FALSE when the time ran out first
 *  @sends  nothing while it waits on VXI-11 and HiSLIP ("*STB?" every 10 ms over a raw socket); on the end a serial poll and "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null complete (parameter 3, "Null address for Complete"); 0xBFFA2004 (ZEMRO_ERROR_NO_SWEEP_STARTED) when no ZEMRO_StartSweep came before on the session; 0xBFFF000E (invalid object) when the session closed during the wait; 0xBFFA0001 when the instrument reported an error during the sweep
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WaitForSweep(ViSession vi, ViInt32 timeoutMs, ViBoolean *complete);
/** Waits up to timeoutMs for the instrument's next request for service.
 *  The session takes requests from its first call of this function (or of
 *  ZEMRO_StartSweep or ZEMRO_InstallServiceRequestHandler) on: one that came
 *  earlier is queued, up to 50.  What makes the instrument request service
 *  is the caller's to set ("*SRE", "*ESE" through ZEMRO_WriteInstrData).
 *  On a request the status byte is read by a serial poll, which also
 *  acknowledges it.
 *  @param timeoutMs  the longest to wait, in ms: 0 only looks, negative waits without bound
 *  @param statusByte  receives the status byte (bit 6 set) of the request, 0 when none came
 *  @sends  nothing while it waits on VXI-11 and HiSLIP ("*STB?" every 10 ms over a raw socket); a serial poll on a request
 *  @errors 0xBFFA000F (invalid parameter) for a null statusByte (parameter 3, "Null address for Status Byte"); 0xBFFF0015 (time-out) when no request came in time; 0xBFFF000E (invalid object) when the session closed during the wait
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_WaitForServiceRequest(ViSession vi, ViInt32 timeoutMs, ViInt16 *statusByte);
/** Installs the session's handler of service requests, or with VI_NULL removes it.
 *  One handler per session; a new one replaces the old.  The handler runs on
 *  the library's own thread for every request that comes from then on, beside
 *  ZEMRO_WaitForSweep and ZEMRO_WaitForServiceRequest, which still see each
 *  request.  Over a raw socket there is no request to be told of: the
 *  install fails there (poll with the waiting functions instead).
 *  @param handler  the handler, or VI_NULL to remove it
 *  @param userData  handed to the handler as it is
 *  @sends  nothing (the I/O channel's event switch)
 *  @errors 0xBFFF0067 (VI_ERROR_NSUP_OPER, not supported) over a raw socket; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_InstallServiceRequestHandler(ViSession vi, ZEMRO_ServiceRequestHandler handler, ViAddr userData);

/* ==== markers ====================================================================== */
/* The instrument has markers 1 to 12; a MarkerNumber is sent as given.
 * ZEMRO_QueryMarker, ZEMRO_MakeMarkerDelta, ZEMRO_SetActiveMarker and
 * ZEMRO_QueryReferenceMarker make their marker the current one, which the
 * marker attributes (ZEMRO_ATTR_MARKER_POSITION, ZEMRO_ATTR_MARKER_TYPE, ...)
 * then address; ZEMRO_ATTR_MARKER_AMPLITUDE reads the marker the instrument
 * holds active.  A null output fails with ZEMRO_ERROR_INVALID_PARAMETER and
 * "Null address for <parameter>" before anything is sent or written.  The
 * functions that send their own commands talk to the instrument also while
 * simulating (and then fail with the I/O layer's invalid-handle status),
 * except ZEMRO_DisableAllMarkers, ZEMRO_MarkerSearch and ZEMRO_MoveMarker,
 * which do nothing and return 0 while simulating.  Those own commands make
 * no status check due: a closing "*ESR?" is sent only when an earlier call
 * left one due. */
/** Sets the mode of one marker: normal, delta, fixed or off.
 *  Neither the current marker nor the marker attributes change.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param MarkerType  ZEMRO_VAL_MARKER_TYPE_* (1 normal, 2 delta, 3 fixed, 4 off); any other value sends nothing
 *  @sends  ":CALC:MARK<MarkerNumber>:MODE POS", "... DELT", "... FIX" or "... OFF", then "*ESR?" when a check is due
 *  @errors 0xBFFF000E (invalid object) while simulating, for a MarkerType that sends a command; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerEnabled(ViSession vi, ViInt32 MarkerNumber, ViInt32 MarkerType);
/** Switches a marker's frequency counter on or off.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param MarkerFrequencyCounter  VI_TRUE (1) switches the counter on; any other value, off
 *  @sends  ":CALC:MARK<MarkerNumber>:FCO:STAT 1" or "... 0", then "*ESR?" when a check is due
 *  @errors 0xBFFF000E (invalid object) while simulating; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerFrequencyCounterEnabled(ViSession vi, ViInt32 MarkerNumber, ViBoolean MarkerFrequencyCounter);
/** Switches a marker's frequency counter on, then sets its gate time.
 *  A failure of the first step ends the call: the gate time is not sent.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param FrequencyCounterResolution  the counter's gate time in s, sent unconverted
 *  @sends  ":CALC:MARK<MarkerNumber>:FCO:STAT 1", then ":CALC:MARK<MarkerNumber>:FCO:GAT <FrequencyCounterResolution>", then "*ESR?" when a check is due
 *  @errors 0xBFFF000E (invalid object) while simulating; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerFrequencyCounterResolution(ViSession vi, ViInt32 MarkerNumber, ViReal64 FrequencyCounterResolution);
/** Sets what the peak searches count as a peak.
 *  A peak rises at least PeakExcursion dB above its surroundings and above
 *  MarkerThreshold.  Sets ZEMRO_ATTR_PEAK_EXCURSION, then
 *  ZEMRO_ATTR_MARKER_THRESHOLD; both are cached, so a value the engine
 *  already holds sends nothing.
 *  @param PeakExcursion  the least rise of a peak, in dB
 *  @param MarkerThreshold  the level a peak must exceed, in the amplitude unit in force
 *  @sends  ":CALC:MARK:PEAK:EXC <PeakExcursion>" then ":CALC:MARK:PEAK:THR <MarkerThreshold>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for NaN or infinity; labels "Peak Excursion" (2), "Marker Threshold" (3); 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerSearch(ViSession vi, ViReal64 PeakExcursion, ViReal64 MarkerThreshold);
/** Switches signal tracking on or off (ZEMRO_ATTR_SIGNAL_TRACK_ENABLED).
 *  With tracking the instrument moves the centre to follow the signal, so
 *  the next get of the start and stop frequency asks it.  Cached: a value the
 *  engine already holds sends nothing.
 *  @param SignalTrackEnabled  VI_TRUE (1) on; any other value off
 *  @sends  ":CALC:MARK:TRCK:STAT 1" or "... 0", then "*ESR?"
 *  @errors label "Signal Track Enabled" (2); 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSignalTrackEnabled(ViSession vi, ViBoolean SignalTrackEnabled);
/** Switches every marker off.
 *  No status check follows.  While simulating it does nothing.
 *  @sends  ":CALC:MARK:AOFF"
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DisableAllMarkers(ViSession vi);
/** Moves a marker to a peak, or to the minimum, of its trace.
 *  No status check follows.  While simulating it does nothing and returns 0,
 *  whatever MarkerSearch is.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param MarkerSearch  ZEMRO_VAL_MARKER_SEARCH_TYPE_*: 1 highest peak, 2 minimum, 3 next peak, 4 next peak to the left, 5 next peak to the right
 *  @sends  ":CALC:MARK<MarkerNumber>:MAX", ":...:MIN", ":...:MAX:NEXT", ":...:MAX:LEFT" or ":...:MAX:RIGHt"
 *  @errors 0xBFFA000F (invalid parameter) for a MarkerSearch outside 1..5 (parameter 2, "Parameter to set"), nothing sent
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MarkerSearch(ViSession vi, ViInt32 MarkerNumber, ViInt32 MarkerSearch);
/** Moves a marker to a position on its trace.
 *  The command goes out directly, not through ZEMRO_ATTR_MARKER_POSITION.
 *  No status check follows.  While simulating it does nothing.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param MarkerPosition  the position: a frequency in Hz (a time in s in zero span)
 *  @sends  ":CALC:MARK<MarkerNumber>:X <MarkerPosition>"
 *  @errors none beyond those of every call
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MoveMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 MarkerPosition);
/** Reads a marker's position, and the amplitude of the marker the instrument holds active.
 *  MarkerNumber becomes the current marker.  The position is that marker's
 *  (ZEMRO_ATTR_MARKER_POSITION); the amplitude query names no marker
 *  (ZEMRO_ATTR_MARKER_AMPLITUDE), so it reads the instrument's active one.
 *  While simulating both are the values last set.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param MarkerPosition  receives the position (Hz, or s in zero span)
 *  @param MarkerAmplitude  receives the amplitude, in the amplitude unit in force
 *  @sends  ":CALC:MARK<MarkerNumber>:X?" then ":CALC:MARK:Y?", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null MarkerPosition (parameter 3) or MarkerAmplitude (parameter 4), before anything is sent; 0xBFFA0059 (unexpected response) for a reply that is no number; labels "Marker Position" (2), "Marker Amplitude" (3); 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 *MarkerPosition, ViReal64 *MarkerAmplitude);
/** Makes a marker the current one and makes sure it is on.
 *  The current marker becomes the marker ActiveMarker names: the whole text
 *  must be a marker number, 1 to 12 ("5"; blanks around it allowed); any
 *  other text ("2abc", "1;*RST", "0") is refused and nothing is sent.  Its mode is
 *  read as by ZEMRO_QueryMarkerType; a marker that is off is switched on as a
 *  normal marker, one that is on is sent its mode again (as by
 *  ZEMRO_ConfigureMarkerEnabled).  A failure of either step is the result.
 *  @param ActiveMarker  the marker number as text, e.g. "5"
 *  @sends  ":CALC:MARK<n>:MODE?", "*ESR?", then ":CALC:MARK<n>:MODE POS" for a marker that was off (or its mode again: DELT, FIX), then "*ESR?" when a check is due
 *  @errors 0xBFFA000F (invalid parameter) for a null ActiveMarker (parameter 2, "Null address for Active Marker"), 0xBFFA0010 (ZEMRO_ERROR_INVALID_VALUE) for a text that names no marker (parameter 2), both before anything is sent; those of ZEMRO_QueryMarkerType and ZEMRO_ConfigureMarkerEnabled
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetActiveMarker(ViSession vi, ViConstString ActiveMarker);
/** Copies the current marker's value into the frequency range or the reference level.
 *  1 center: start = position - span/2, then stop = position + span/2, the
 *  span kept.  2 span: the position of a delta marker (its offset) becomes
 *  the span about the centre; any other marker fails.  3 start, 4 stop: the
 *  position becomes the start or the stop frequency.  5 reference level: the
 *  amplitude of the marker the instrument holds active becomes the reference
 *  level.  The reads and writes go through ZEMRO_ATTR_MARKER_POSITION,
 *  _MARKER_TYPE, _MARKER_AMPLITUDE, _FREQUENCY_START, _FREQUENCY_STOP and
 *  _REFERENCE_LEVEL; the frequencies and the level are cached, so a value
 *  the engine holds is not asked and an unchanged one is not sent.  A failing
 *  stop leaves the start already set.  No status check follows.
 *  @param InstrumentSetting  1 center, 2 span, 3 start, 4 stop, 5 reference level
 *  @sends  ":CALC:MARK<n>:X?" (n the current marker; ":CALC:MARK<n>:MODE?" first for 2, ":CALC:MARK:Y?" instead for 5), ":SENSe:FREQuency:STARt?" and ":SENSe:FREQuency:STOP?" (1 and 2, when not cached), then ":SENS:FREQ:STAR <start>" and/or ":SENS:FREQ:STOP <stop>", or ":DISP:WIND:TRAC:Y:SCAL:RLEV <level>"
 *  @errors 0xBFFA0010 (ZEMRO_ERROR_INVALID_VALUE) for an InstrumentSetting outside 1..5, "The value of InstrumentSetting is invalid.", before anything is sent; 0xBFFA2002 (ZEMRO_ERROR_NOT_DELTA_MARKER) for 2 when the marker is no delta marker, nothing set; the engine's statuses of the reads and writes, with no record of the function's own
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SetInstrumentFromMarker(ViSession vi, ViInt32 InstrumentSetting);
/** Reads the current marker's mode (ZEMRO_ATTR_MARKER_TYPE).
 *  While simulating it gives the value last set (0 in a new session).
 *  @param MarkerType  receives ZEMRO_VAL_MARKER_TYPE_*: 1 normal (POS), 2 delta (DELT), 3 fixed (FIX), 4 off (OFF)
 *  @sends  ":CALC:MARK<n>:MODE?" (n the current marker), then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null MarkerType (parameter 2), before anything is sent; 0xBFFA0059 (unexpected response) for a reply that is none of the keywords; label "Marker Type" (2); 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryMarkerType(ViSession vi, ViInt32 *MarkerType);
/** Makes a marker a delta marker (or a normal one), switching it on first when it is off.
 *  MarkerNumber becomes the current marker.  Whether it is on is read
 *  through ZEMRO_ATTR_MARKER_ENABLED, which is cached: the engine may answer
 *  from its cache instead of asking, but only with a value of this marker
 *  (a change of the current marker drops the cached values of the attributes
 *  whose commands carry its number).  A marker that is on is not switched on
 *  again.
 *  @param MarkerNumber  the marker, 1 to 12 (sent as given)
 *  @param DeltaMarker  VI_TRUE (any non-zero value): delta marker; VI_FALSE: normal marker
 *  @sends  ":CALCulate:MARKer<MarkerNumber>:MODE?" (unless cached), ":CALC:MARK<MarkerNumber>:MODE POSition" (when it was off), then ":CALC:MARK<MarkerNumber>:MODE DELT" (or "... POS"), then "*ESR?"
 *  @errors the engine's statuses of the reads and writes, with no record of the function's own; 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_MakeMarkerDelta(ViSession vi, ViInt32 MarkerNumber, ViBoolean DeltaMarker);
/** Gives the name of a marker ("1" to "12") by its index.
 *  The name follows the returned-text rule of ZEMRO_GetError:
 *  nameBufferSize 0 returns the size needed, a smaller positive size copies
 *  what fits and returns the size needed, a negative size copies it all.
 *  @param index  the marker's index, 1 to 12
 *  @param nameBufferSize  the size of name in bytes, 0 to ask the size needed
 *  @param name  receives the name; may be VI_NULL when nameBufferSize is 0
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null name with nameBufferSize not 0 (parameter 4, "Null address for Marker Name") or an index outside 1..12 (parameter 2, "Marker Index"); a positive result is the size needed
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[]);
/** Reads the amplitude and position of the reference marker of a marker.
 *  The instrument names the reference marker m of MarkerNumber
 *  (ZEMRO_ATTR_REFERENCE_MARKER); m then becomes the current marker, and its
 *  amplitude and position are read.  m stays the current marker after the
 *  call, not MarkerNumber.
 *  @param MarkerNumber  the marker whose reference is read, 1 to 12 (sent as given)
 *  @param ReferenceMarkerAmplitude  receives the reference marker's amplitude
 *  @param ReferenceMarkerPosition  receives the reference marker's position (Hz, or s in zero span)
 *  @sends  ":CALC:MARK<MarkerNumber>:REF?", then ":CALC:MARK<m>:Y?" and ":CALC:MARK<m>:X?", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null ReferenceMarkerAmplitude (parameter 3) or ReferenceMarkerPosition (parameter 4), before anything is sent; 0xBFFA0059 (unexpected response) for a reply that is no number; labels "Reference Marker Amplitude" (2, also for the reference's number), "Reference Marker Position" (3); 0xBFFA0001 from the status check
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_QueryReferenceMarker(ViSession vi, ViInt32 MarkerNumber, ViReal64 *ReferenceMarkerAmplitude, ViReal64 *ReferenceMarkerPosition);
/** Sets the order of the peak table.
 *  The command goes out directly: ZEMRO_ATTR_PEAK_SORT is not touched.  No
 *  status check follows.
 *  @param peakSort  ZEMRO_VAL_PEAK_SORT_*: 1 by frequency (FREQ), 2 by amplitude (AMPL)
 *  @sends  ":CALC:MARK:PEAK:SORT FREQ" or "... AMPL"
 *  @errors 0xBFFA0F06 (value not in table) for another peakSort, nothing sent; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakSort(ViSession vi, ViInt32 peakSort);
/** Reads the order of the peak table.
 *  No status check follows.
 *  @param PeakSort  receives ZEMRO_VAL_PEAK_SORT_* (1 FREQ, 2 AMPL)
 *  @sends  ":CALC:MARK:PEAK:SORT?"
 *  @errors 0xBFFA000F (invalid parameter) for a null PeakSort (parameter 2, "Null address for Peak Sort"), before anything is sent; 0xBFFA0F07 (token not in table) for a reply that is neither keyword; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakSort(ViSession vi, ViInt32 *PeakSort);
/** Sets which peaks the peak table lists.
 *  The command goes out directly: ZEMRO_ATTR_PEAK_READOUT is not touched.  No
 *  status check follows.
 *  @param PeakReadout  ZEMRO_VAL_PEAK_READOUT_*: 1 all (ALL), 2 above the display line (GTDL), 3 below it (LTDL)
 *  @sends  ":CALC:MARK:PEAK:TABL:READ ALL", "... GTDL" or "... LTDL"
 *  @errors 0xBFFA0F06 (value not in table) for another PeakReadout, nothing sent; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakReadOut(ViSession vi, ViInt32 PeakReadout);
/** Reads which peaks the peak table lists.
 *  No status check follows.
 *  @param PeakReadOut  receives ZEMRO_VAL_PEAK_READOUT_* (1 ALL, 2 GTDL, 3 LTDL)
 *  @sends  ":CALC:MARK:PEAK:TABL:READ?"
 *  @errors 0xBFFA000F (invalid parameter) for a null PeakReadOut (parameter 2, "Null address for Peak ReadOut"), before anything is sent; 0xBFFA0F07 (token not in table) for a reply that is none of the keywords; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakReadOut(ViSession vi, ViInt32 *PeakReadOut);
/** Switches a marker's peak tracking on or off: after each sweep the marker moves to the highest peak.
 *  The switch is sent as the integer it is.  No status check follows.
 *  @param Marker  the marker, 1 to 12 (sent as given)
 *  @param PeakTrackAuto  VI_TRUE on, VI_FALSE off (sent unchanged)
 *  @sends  ":CALC:MARK<Marker>:CPS <PeakTrackAuto>"
 *  @errors 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakTrack(ViSession vi, ViInt32 Marker, ViBoolean PeakTrackAuto);
/** Reads whether a marker's peak tracking is on.
 *  The reply is read as an integer and passed on as it is, written only once
 *  the whole reply is in.  No status check follows.
 *  @param Marker  the marker, 1 to 12 (sent as given)
 *  @param PeakTrackAuto  receives the instrument's number (1 on, 0 off)
 *  @sends  ":CALC:MARK<Marker>:CPS?"
 *  @errors 0xBFFA000F (invalid parameter) for a null PeakTrackAuto (parameter 3, "Null address for Peak Track Auto"), before anything is sent; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPeakTrack(ViSession vi, ViInt32 Marker, ViBoolean *PeakTrackAuto);
/** Makes the instrument measure the peak-to-peak difference of a marker's trace.
 *  No status check follows.
 *  @param Marker  the marker, 1 to 12 (sent as given)
 *  @sends  ":CALC:MARK<Marker>:PTP"
 *  @errors 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePeakPeak(ViSession vi, ViInt32 Marker);
/** Couples the markers or uncouples them (ZEMRO_ATTR_MARKER_COUPLE_SWITCH).
 *  The switch is sent as the integer it is; never cached.  While simulating
 *  nothing is sent.  No status check follows.
 *  @param MarkerCouple  VI_TRUE coupled, VI_FALSE not (sent unchanged)
 *  @sends  ":CALC:MARK:COUP <MarkerCouple>"
 *  @errors label "MarkerCoupleSwitch" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerCouple(ViSession vi, ViBoolean MarkerCouple);
/** Reads whether the markers are coupled (ZEMRO_ATTR_MARKER_COUPLE_SWITCH).
 *  The instrument's number is passed on as it is.  While simulating it gives
 *  the value last set.  No status check follows.
 *  @param MarkerCouple  receives the instrument's number (1 coupled, 0 not)
 *  @sends  ":CALC:MARK:COUP?"
 *  @errors 0xBFFA000F (invalid parameter) for a null MarkerCouple (parameter 2, "Null address for MarkerCoupleSwitch"), before anything is sent; 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerCouple(ViSession vi, ViBoolean *MarkerCouple);
/** Switches a marker's frequency count on or off.
 *  The switch is sent as the integer it is.  No status check follows.
 *  @param Marker  the marker, 1 to 12 (sent as given)
 *  @param MarkerCountAuto  VI_TRUE on, VI_FALSE off (sent unchanged)
 *  @sends  ":CALC:MARK<Marker>:FCO <MarkerCountAuto>"
 *  @errors 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMarkerCountSwitch(ViSession vi, ViInt32 Marker, ViBoolean MarkerCountAuto);
/** Reads whether a marker's frequency count is on.
 *  The reply is read as an integer and passed on as it is, written only once
 *  the whole reply is in.  No status check follows.
 *  @param Marker  the marker, 1 to 12 (sent as given)
 *  @param MarkerCountSwitch  receives the instrument's number (1 on, 0 off)
 *  @sends  ":CALC:MARK<Marker>:FCO?"
 *  @errors 0xBFFA000F (invalid parameter) for a null MarkerCountSwitch (parameter 3, "Null address for Marker Count Switch"), before anything is sent; 0xBFFF000E (invalid object) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetMarkerCountSwitch(ViSession vi, ViInt32 Marker, ViBoolean *MarkerCountSwitch);

/* ==== demodulation ================================================================= */
/* Each sets or gets its attribute (ZEMRO_ATTR_SYMBOL_RATE, ...), with no
 * status check.  A failure that the engine or the instrument I/O has not
 * already recorded is recorded with parameter position 2 (3 for
 * AudioDemulationType) and the parameter's name; a null output fails with
 * ZEMRO_ERROR_INVALID_PARAMETER and "Null address for <name>" before
 * anything is sent or written.  The digital ones take no session lock of
 * their own; the audio ones hold it across their steps.  The attributes are
 * never cached; while simulating nothing is sent and a get gives the value
 * last set. */
/** Sets the symbol rate of digital demodulation (ZEMRO_ATTR_SYMBOL_RATE).
 *  @param SymbolRate  symbols per second
 *  @sends  ":DDEM:SRAT <SymbolRate>"
 *  @errors 0xBFFA0010 (invalid value) for NaN or infinity, nothing sent; label "SymbolRate" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSymbolRate(ViSession vi, ViReal64 SymbolRate);
/** Reads the symbol rate of digital demodulation.
 *  @param SymbolRate  receives symbols per second
 *  @sends  ":DDEM:SRAT?"
 *  @errors 0xBFFA000F (invalid parameter) for a null SymbolRate (parameter 2, "Null address for SymbolRate"); 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSymbolRate(ViSession vi, ViReal64 *SymbolRate);
/** Sets the record length of digital demodulation, in symbols (ZEMRO_ATTR_SYMBOL_LENGTH).
 *  @param SymbolLength  the number of symbols
 *  @sends  ":DDEM:SWE:POIN <SymbolLength>"
 *  @errors label "SymbolLength" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSymbolLength(ViSession vi, ViInt32 SymbolLength);
/** Reads the record length of digital demodulation, in symbols.
 *  @param SymbolLength  receives the number of symbols
 *  @sends  ":DDEM:SWE:POIN?"
 *  @errors 0xBFFA000F (invalid parameter) for a null SymbolLength (parameter 2, "Null address for SymbolLength"); 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSymbolLength(ViSession vi, ViInt32 *SymbolLength);
/** Sets the measurement filter of digital demodulation (ZEMRO_ATTR_FILTER_MEASURE_TYPE).
 *  @param FilterMeasureType  ZEMRO_VAL_FILTER_MEASURE_TYPE_*: 1 NONE, 2 RRC, 3 GAUS, 4 IS95EQ, 5 RECT
 *  @sends  ":DDEM:FILT:MEAS <keyword>" (NONE, RRC, GAUS, IS95EQ, RECT)
 *  @errors 0xBFFA0010 (invalid value) for a value outside 1..5, nothing sent (with RangeCheck=0, 0xBFFA0F06); label "FilterMeasureType" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterMeasure(ViSession vi, ViInt32 FilterMeasureType);
/** Reads the measurement filter of digital demodulation.
 *  @param FilterMeasureType  receives ZEMRO_VAL_FILTER_MEASURE_TYPE_* (1 to 5)
 *  @sends  ":DDEM:FILT:MEAS?"
 *  @errors 0xBFFA000F (invalid parameter) for a null FilterMeasureType (parameter 2, "Null address for FilterMeasureType"); 0xBFFA0059 (unexpected response) for a reply that is none of the keywords
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterMeasure(ViSession vi, ViInt32 *FilterMeasureType);
/** Sets the reference filter of digital demodulation (ZEMRO_ATTR_FILTER_REF_TYPE).
 *  @param FilterRefType  ZEMRO_VAL_FILTER_REF_TYPE_*: 1 RCOS, 2 RRC, 3 GAUS, 4 IS95BB, 5 RECT
 *  @sends  ":DDEM:FILT:REF <keyword>" (RCOS, RRC, GAUS, IS95BB, RECT)
 *  @errors 0xBFFA0010 (invalid value) for a value outside 1..5, nothing sent (with RangeCheck=0, 0xBFFA0F06); label "FilterRefType" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterRef(ViSession vi, ViInt32 FilterRefType);
/** Reads the reference filter of digital demodulation.
 *  @param FilterRefType  receives ZEMRO_VAL_FILTER_REF_TYPE_* (1 to 5)
 *  @sends  ":DDEM:FILT:REF?"
 *  @errors 0xBFFA000F (invalid parameter) for a null FilterRefType (parameter 2, "Null address for FilterRefType"); 0xBFFA0059 (unexpected response) for a reply that is none of the keywords
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterRef(ViSession vi, ViInt32 *FilterRefType);
/** Sets the roll-off factor (alpha, or BT for Gaussian filters) of digital demodulation (ZEMRO_ATTR_ALPHA_BT).
 *  @param AlphaBT  the roll-off factor
 *  @sends  ":DDEM:ALPH <AlphaBT>"
 *  @errors 0xBFFA0010 (invalid value) for NaN or infinity, nothing sent; label "AlphaBT" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAlphaBT(ViSession vi, ViReal64 AlphaBT);
/** Reads the roll-off factor of digital demodulation.
 *  @param AlphaBT  receives the roll-off factor
 *  @sends  ":DDEM:ALPH?"
 *  @errors 0xBFFA000F (invalid parameter) for a null AlphaBT (parameter 2, "Null address for AlphaBT"); 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAlphaBT(ViSession vi, ViReal64 *AlphaBT);
/** Sets the number of points per symbol of digital demodulation (ZEMRO_ATTR_POINTS_PER_SYMBOL).
 *  @param PointsPerSymbol  points per symbol
 *  @sends  ":DDEM:PPSY <PointsPerSymbol>"
 *  @errors label "PointsPerSymbol" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePointsPerSymbol(ViSession vi, ViInt32 PointsPerSymbol);
/** Reads the number of points per symbol of digital demodulation.
 *  @param PointsPerSymbol  receives points per symbol
 *  @sends  ":DDEM:PPSY?"
 *  @errors 0xBFFA000F (invalid parameter) for a null PointsPerSymbol (parameter 2, "Null address for PointsPerSymbol"); 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPointsPerSymbol(ViSession vi, ViInt32 *PointsPerSymbol);
/** Sets the modulation format of digital demodulation (ZEMRO_ATTR_MODE_TYPE).
 *  @param ModeType  ZEMRO_VAL_MODE_TYPE_*, 1 (BPSK) to 19 (GMSK)
 *  @sends  ":DDEM:MOD <keyword>" (BPSK, QPSK, OQPSK, PI4QPSK, DQPSK, PSK8, 3PI8PSK8, PSK16, QAM16, QAM32, QAM64, QAM128, QAM256, FSK2, FSK4, FSK8, FSK16, MSK, GMSK)
 *  @errors 0xBFFA0010 (invalid value) for a value outside 1..19, nothing sent (with RangeCheck=0, 0xBFFA0F06); label "ModeType" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureModeType(ViSession vi, ViInt32 ModeType);
/** Reads the modulation format of digital demodulation.
 *  @param ModeType  receives ZEMRO_VAL_MODE_TYPE_* (1 to 19)
 *  @sends  ":DDEM:MOD?"
 *  @errors 0xBFFA000F (invalid parameter) for a null ModeType (parameter 2, "Null address for ModeType"); 0xBFFA0059 (unexpected response) for a reply that is none of the keywords
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetModeType(ViSession vi, ViInt32 *ModeType);
/** Switches audio demodulation and sets its type.
 *  Sets ZEMRO_ATTR_AUDIO_DEMULATION_SWITCH (which reaches no instrument),
 *  then, only when it is VI_TRUE (1), ZEMRO_ATTR_AUDIO_DEMULATION_TYPE: with
 *  VI_FALSE nothing is sent, and the type 3 (OFF) is what turns the
 *  demodulator off.
 *  @param AudioDemulationSwitch  VI_TRUE: send the type; VI_FALSE: send nothing
 *  @param AudioDemulationType  ZEMRO_VAL_AUDIO_DEMULATION_TYPE_*: 1 AM, 2 FM, 3 OFF
 *  @sends  ":DEM AM", ":DEM FM" or ":DEM OFF" (switch VI_TRUE only)
 *  @errors 0xBFFA0010 (invalid value) for a type outside 1..3 with the switch VI_TRUE, nothing sent (with RangeCheck=0, 0xBFFA0F06); labels "AudioDemulationSwitch" (2), "AudioDemulationType" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonType(ViSession vi, ViBoolean AudioDemulationSwitch, ViInt32 AudioDemulationType);
/** Reads whether audio demodulation is on, and its type.
 *  Both outputs are checked before anything is asked, so neither is half
 *  written.  The switch is the instrument's number as it is.
 *  @param AudioDemulationSwitch  receives the instrument's demodulation state (1 on, 0 off)
 *  @param AudioDemulationType  receives ZEMRO_VAL_AUDIO_DEMULATION_TYPE_* (1 AM, 2 FM, 3 OFF)
 *  @sends  ":DEMod:STAT?" then ":DEM?"
 *  @errors 0xBFFA000F (invalid parameter) for a null AudioDemulationSwitch (parameter 2) or AudioDemulationType (parameter 3), "Null address for <name>"; 0xBFFA0059 (unexpected response) for a reply that is not a number or none of the keywords
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonType(ViSession vi, ViBoolean *AudioDemulationSwitch, ViInt32 *AudioDemulationType);
/** Sets how audio demodulation runs: interrupting the sweep or continuously (ZEMRO_ATTR_AUDIO_DEMULATION_MODE).
 *  @param AudioDemulationMode  ZEMRO_VAL_AUDIO_DEMULATION_MODE_*: 1 INTER, 2 CONT
 *  @sends  ":DEM:STAT:MODE INTER" or ":DEM:STAT:MODE CONT"
 *  @errors 0xBFFA0010 (invalid value) for a value outside 1..2, nothing sent (with RangeCheck=0, 0xBFFA0F06); label "AudioDemulationMode" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonMode(ViSession vi, ViInt32 AudioDemulationMode);
/** Reads how audio demodulation runs.
 *  @param AudioDemulationMode  receives ZEMRO_VAL_AUDIO_DEMULATION_MODE_* (1 INTER, 2 CONT)
 *  @sends  ":DEM:STAT:MODE?"
 *  @errors 0xBFFA000F (invalid parameter) for a null AudioDemulationMode (parameter 2, "Null address for AudioDemulationMode"); 0xBFFA0059 (unexpected response) for a reply that is neither keyword
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonMode(ViSession vi, ViInt32 *AudioDemulationMode);
/** Sets the audio demodulation time (ZEMRO_ATTR_AUDIO_DEMULATION_TIME).
 *  @param AudioDemulaitonTime  the demodulation time in s
 *  @sends  ":DEM:TIME <AudioDemulaitonTime>"
 *  @errors 0xBFFA0010 (invalid value) for NaN or infinity, nothing sent; label "AudioDemulaitonTime" (2)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAudioDemulaitonTime(ViSession vi, ViReal64 AudioDemulaitonTime);
/** Reads the audio demodulation time.
 *  @param AudioDemulationTime  receives the demodulation time in s
 *  @sends  ":DEM:TIME?"
 *  @errors 0xBFFA000F (invalid parameter) for a null AudioDemulationTime (parameter 2, "Null address for AudioDemulaitonTime"); 0xBFFA0059 (unexpected response) for a reply that is no number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAudioDemulaitonTime(ViSession vi, ViReal64 *AudioDemulationTime);

/* ==== measurement applications ===================================================== */
/* In the comments below, <Name> in a command is the parameter's value: a real
 * with six decimals ("1000000000.000000"), an integer or a switch as a decimal
 * integer (a switch as given unless the comment says 0/1); every command ends
 * with a line feed.  "*ESR?" is the status check: sent only with
 * QueryInstrStatus=1 and only when a check is due (the function, or an earlier
 * one, talked to the instrument); it fails with 0xBFFA0001 when the instrument
 * reports an error.  While simulating, the attribute functions send nothing
 * and a get gives the value last set.  A failure the engine or the instrument
 * I/O has already recorded keeps that record (the engine's names the
 * attribute); any other is recorded with the parameter's position and the
 * label the comment names. */

/** Selects the measurement that spectrum analysis makes.
 *  Every cached attribute of the session then asks the instrument again, also
 *  when the measurement was already selected.  Read it back with
 *  ZEMRO_GetAttributeViInt32 on ZEMRO_ATTR_MEASUREMENT_TYPE (":CONFigure?").
 *  @param measurementType  ZEMRO_VAL_MEASUREMENT_TYPE_* (0 to 9)
 *  @sends  ":CONFigure:<keyword>" (SAN, OBW, CHP, ACP, PST, TXP, SPUR, SEM, TOI, HARM), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a value outside 0..9, nothing sent; with RangeCheck=0 such a value fails with 0xBFFA0F06 (value not in table), nothing sent or forgotten; 0xBFFA0001 from "*ESR?"; label "Measurement Type"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMeasurementType(ViSession vi, ViInt32 measurementType);
/** Selects the instrument application: spectrum analysis, basic I/Q, phase noise or analog demodulation.
 *  Every cached attribute of the session then asks the instrument again, also
 *  when the application was already selected.  Read it back with
 *  ZEMRO_GetAttributeViInt32 on ZEMRO_ATTR_INSTMODE_TYPE (":Inst?").
 *  @param instrumentModeType  ZEMRO_VAL_INSTMODE_TYPE_* (0 to 3)
 *  @sends  ":Inst <keyword>" (SA, BASIC, PNOISE, ADEMOD), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a value outside 0..3, nothing sent; with RangeCheck=0 such a value fails with 0xBFFA0F06 (value not in table), nothing sent or forgotten; 0xBFFA0001 from "*ESR?"; label "InstMode Type"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureInstModeType(ViSession vi, ViInt32 instrumentModeType);

/* The settings of the basic I/Q, analog-demodulation and phase-noise
 * applications.  None selects its application: select it first with
 * ZEMRO_ConfigureInstModeType.  A function with an automatic switch sets the
 * switch, then its value only when the switch is VI_FALSE (0).  A failing
 * step ends the function: the steps before it stay sent, and the status
 * check after it does not run.  A null output fails with
 * ZEMRO_ERROR_INVALID_PARAMETER and "Null address for <parameter>" before
 * anything is sent or written. */
/** Sets the phase-noise carrier frequency (ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER).
 *  @param CarrierFrequency  carrier frequency in Hz
 *  @sends  ":FREQ:CARR <CarrierFrequency>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency, nothing sent; 0xBFFA0001 from "*ESR?"; label "Pnoise Frequency Carrier"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyCarrier(ViSession vi, ViReal64 CarrierFrequency);
/** Starts a search for the phase-noise carrier (sets ZEMRO_ATTR_PNOISE_FREQUENCYCARRIER_SEARCH to VI_TRUE).
 *  Never cached: every call searches again.
 *  @sends  ":FREQ:CARR:SEAR " (a blank before the line feed), then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Pnoise Frequency Carrier Search"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyCarrierSearchExecute(ViSession vi);
/** Sets the start and then the stop offset of the phase-noise log plot.
 *  Sets ZEMRO_ATTR_PNOISE_FREQUENCY_STARTOFFSET, then _STOPOFFSET; a failing
 *  stop offset leaves the start offset sent.
 *  @param StartOffset  start offset from the carrier in Hz
 *  @param StopOffset  stop offset from the carrier in Hz
 *  @sends  ":LPL:FREQ:OFFS:STAR  <StartOffset>" then ":LPL:FREQ:OFFS:STOP  <StopOffset>" (two blanks before each value), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite offset; 0xBFFA0001 from "*ESR?"; labels "Pnoise Frequency StartOffset" (2), "Pnoise Frequency StopOffset" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_FrequencyOffset(ViSession vi, ViReal64 StartOffset, ViReal64 StopOffset);
/** Shows the log plot of the phase-noise curve (sets ZEMRO_ATTR_PNOISE_LOGPLOT to VI_TRUE).
 *  @sends  ":LPL:STAT 1", then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Pnoise Logplot"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_LogPlotConfigure(ViSession vi);
/** Places a phase-noise log-plot marker: its frequency, then its position.
 *  Stops at the first failure; no attribute, no status check.  Talks to the
 *  instrument also while simulating, and then fails.
 *  @param Marker  marker number, sent as given
 *  @param XFrequency  the marker's offset frequency in Hz
 *  @param XPosition  the marker's position, sent as a real
 *  @sends  " :CALC:LPL:MARK<Marker>:X <XFrequency>" then " :CALC:LPL:MARK<Marker>:X:POS <XPosition>" (each with a leading blank)
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_MarkerConfigure(ViSession vi, ViInt32 Marker, ViReal64 XFrequency, ViInt32 XPosition);
/** Reads a phase-noise log-plot marker: its frequency, position and phase noise, in turn.
 *  Each reply must be one number; a failure leaves the later outputs unwritten.
 *  No status check.  Talks to the instrument also while simulating, and then fails.
 *  @param Marker  marker number, sent as given
 *  @param XFrequency  out: the marker's offset frequency in Hz; not VI_NULL
 *  @param XPosition  out: the marker's position; not VI_NULL
 *  @param YPhasisNoise  out: the phase noise at the marker; not VI_NULL
 *  @sends  ":CALC:LPL:MARK<Marker>:X?", ":CALC:LPL:MARK<Marker>:X:POS?", ":CALC:LPL:MARK<Marker>:Y?", reading a reply after each
 *  @errors 0xBFFA000F (invalid parameter) for a null output (positions 3 to 5), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_PNoise_MarkerQuery(ViSession vi, ViInt32 Marker, ViReal64 *XFrequency, ViReal64 *XPosition, ViReal64 *YPhasisNoise);

/** Sets the centre frequency of basic I/Q analysis (ZEMRO_ATTR_BASIC_FREQUENCY_CENTER, never cached).
 *  The same setting as ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER.
 *  @param CenterFrequency  centre frequency in Hz
 *  @sends  ":FREQ:CENT <CenterFrequency>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency, nothing sent; 0xBFFA0001 from "*ESR?"; label "Basic Frequency Center"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_BASIC_FREQUENCY_CENTER(ViSession vi, ViReal64 CenterFrequency);
/** Sets the reference level of one display window, with its own command (no attribute).
 *  Talks to the instrument also while simulating, and then fails.
 *  @param WindowNumber  the window, sent as given
 *  @param ReferenceLevel  reference level in the amplitude unit
 *  @sends  ":DISP:WIND<WindowNumber>:TRAC:Y:RLEV <ReferenceLevel>", then "*ESR?" only if an earlier access left a check due
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeSetReferenceLevel(ViSession vi, ViInt32 WindowNumber, ViReal64 ReferenceLevel);
/** Reads the reference level of one display window, with its own query (no attribute).
 *  Talks to the instrument also while simulating, and then fails.
 *  @param WindowNumber  the window, sent as given
 *  @param ReferenceLevel  out: the reference level; not VI_NULL; written only when the reply is one number
 *  @sends  ":DISP:WIND<WindowNumber>:TRAC:Y:RLEV?" and reads the reply, then "*ESR?" only if an earlier access left a check due
 *  @errors 0xBFFA000F (invalid parameter) for a null ReferenceLevel, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number; 0xBFFF000E while simulating; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeGetReferenceLevel(ViSession vi, ViInt32 WindowNumber, ViReal64 *ReferenceLevel);
/** Sets the input attenuation of basic I/Q analysis: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_BASIC_FREQUENCY_ATTENUATION_AUTO, then, only when AttenuationAuto is VI_FALSE, _ATTENUATION.
 *  @param AttenuationAuto  VI_TRUE for automatic attenuation
 *  @param Attenuation  attenuation in dB; ignored unless AttenuationAuto is VI_FALSE
 *  @sends  ":INP:ATT:AUTO <AttenuationAuto>", then (switch VI_FALSE) ":INP:ATT <Attenuation>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite attenuation; 0xBFFA0001 from "*ESR?"; labels "Basic Frequency Attenuation Auto" (2), "Basic Frequency Attenuation" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_AmplitudeConfigureAttenuation(ViSession vi, ViBoolean AttenuationAuto, ViReal64 Attenuation);
/** Sets the I/Q bandwidth of basic I/Q analysis (ZEMRO_ATTR_BASIC_SPAN_BWIDTH, cached).
 *  @param Span  I/Q bandwidth in Hz
 *  @sends  ":TRAC:IQ:BWID <Span>" unless the cache already holds that value, then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite span, nothing sent; 0xBFFA0001 from "*ESR?"; label "Basic Span BWidth"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_SpanConfigure(ViSession vi, ViReal64 Span);
/** Sets the resolution bandwidth of basic I/Q analysis: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_BASIC_BANDWIDTH_RESOLUTION_AUTO, then, only when BandWidthAuto is
 *  VI_FALSE, _RESOLUTION; both are cached, and a sent switch makes the bandwidth's cache stale.
 *  @param BandWidthAuto  VI_TRUE for the automatic resolution bandwidth
 *  @param BandWidth  resolution bandwidth in Hz; ignored unless BandWidthAuto is VI_FALSE
 *  @sends  ":SPEC:BAND:AUTO <BandWidthAuto>", then (switch VI_FALSE) ":SPEC:BAND <BandWidth>", each unless cached with that value; then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite bandwidth; 0xBFFA0001 from "*ESR?"; labels "Basic BandWidth Resolution Auto" (2), "Basic BandWidth Resolution" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_BandWidthConfigure(ViSession vi, ViBoolean BandWidthAuto, ViReal64 BandWidth);
/** Sets the sweep points (ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS, cached; shared with analog demodulation).
 *  @param SweepPoints  number of sweep points
 *  @sends  ":SWE:POIN <SweepPoints>" unless the cache already holds that value, then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Basic Sweep Points"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_SweepPointsConfigure(ViSession vi, ViInt32 SweepPoints);
/** Sets the I/Q record length (ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_LENGTH, cached).
 *  @param SweepLength  record length in samples
 *  @sends  ":TRAC:IQ:RLEN <SweepLength>" unless the cache already holds that value, then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Basic MeasurementSet Sweep Length"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepLengthConfigure(ViSession vi, ViInt32 SweepLength);
/** Reads the I/Q record length (ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_LENGTH, cached).
 *  @param SweepLength  out: the record length; not VI_NULL
 *  @sends  ":TRAC:IQ:RLEN?" and reads the reply, unless the cache holds a valid value; then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null SweepLength, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer; 0xBFFA0001 from "*ESR?"; label "Basic MeasurementSet Sweep Length"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepLengthQuery(ViSession vi, ViInt32 *SweepLength);
/** Switches continuous sweep on or off (ZEMRO_ATTR_BASIC_MEASUREMENTCONTROL_SWEEP_CONTINUOUS, never cached).
 *  The same setting as ZEMRO_AnalogDemod_MeasurementControlContinuoushConfigure.
 *  @param ContinuousSwtich  VI_TRUE for continuous sweep, VI_FALSE for single sweep
 *  @sends  ":INIT:CONT <ContinuousSwtich>", then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Basic MeasurementControl Sweep Continuous"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementControlContinuoushConfigure(ViSession vi, ViBoolean ContinuousSwtich);
/** Sets the average count (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT, never cached); no status check.
 *  The same setting as ZEMRO_AnalogDemod_MeasurementAverageCountConfigure.
 *  @param AverageCount  number of sweeps averaged
 *  @sends  ":AVER:COUN <AverageCount>"
 *  @errors none beyond those of every call; label "Basic Measurement Average Count"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageCountConfigure(ViSession vi, ViInt32 AverageCount);
/** Reads the average count (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT); no status check.
 *  @param AverageCount  out: the average count; not VI_NULL
 *  @sends  ":AVER:COUN?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageCount, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageCountQuery(ViSession vi, ViInt32 *AverageCount);
/** Sets the average mode of basic I/Q analysis (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE, cached); no status check.
 *  @param AverageMode  ZEMRO_VAL_AVERAGE_MODE_* (1 exponential, 2 repeat)
 *  @sends  ":AVER:MODE EXP" or ":AVER:MODE REP", unless the cache already holds that value
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "Basic Measurement Average Mode"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageModeConfigure(ViSession vi, ViInt32 AverageMode);
/** Reads the average mode of basic I/Q analysis (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_MODE, cached); no status check.
 *  @param AverageMode  out: ZEMRO_VAL_AVERAGE_MODE_*; not VI_NULL
 *  @sends  ":AVER:MODE?" and reads one word, unless the cache holds a valid value
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageMode, nothing sent; 0xBFFA0059 (unexpected response) for an answer other than EXP or REP
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementAverageModeQuery(ViSession vi, ViInt32 *AverageMode);
/** Sets the sweep time of basic I/Q analysis: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_TIME_AUTO (cached), then, only when
 *  SweepTimeAuto is VI_FALSE, _SWEEP_TIME (never cached).
 *  @param SweepTimeAuto  VI_TRUE for the automatic sweep time
 *  @param SweepTime  sweep time in s; ignored unless SweepTimeAuto is VI_FALSE
 *  @sends  ":SWE:TIME:AUTO <SweepTimeAuto>" unless cached with that value, then (switch VI_FALSE) ":SWE:TIME <SweepTime>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite time; 0xBFFA0001 from "*ESR?"; labels "Basic MeasurementSet Sweep Time Auto" (2), "Basic MeasurementSet Sweep Time" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepTimeConfigure(ViSession vi, ViBoolean SweepTimeAuto, ViReal64 SweepTime);
/** Reads the sweep-time switch and the sweep time of basic I/Q analysis.
 *  @param SweepTimeAuto  out: the automatic switch as the instrument answers it; not VI_NULL
 *  @param SweepTime  out: the sweep time in s; not VI_NULL
 *  @sends  ":SWE:TIME:AUTO?" (unless the cache holds a valid value) and ":SWE:TIME?", reading each reply; then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null output (position 2 or 3), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number (an integer for the switch); 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_Basic_MeasurementSweepTimeQuery(ViSession vi, ViBoolean *SweepTimeAuto, ViReal64 *SweepTime);

/** Sets the centre frequency of analog demodulation (ZEMRO_ATTR_BASIC_FREQUENCY_CENTER, never cached).
 *  The same setting as ZEMRO_BASIC_FREQUENCY_CENTER.
 *  @param CenterFrequency  centre frequency in Hz
 *  @sends  ":FREQ:CENT <CenterFrequency>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency, nothing sent; 0xBFFA0001 from "*ESR?"; label "Basic Frequency Center"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ANALOGDEMOD_FREQUENCY_CENTER(ViSession vi, ViReal64 CenterFrequency);
/** Sets the reference level of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_REFERRENCE_LEVEL).
 *  @param ReferenceLevel  reference level in the amplitude unit
 *  @sends  ":DISP:TRAC:Y:RLEV <ReferenceLevel>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level, nothing sent; 0xBFFA0001 from "*ESR?"; label "Basic Frequency Reference Level"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeReferenceLevelConfigure(ViSession vi, ViReal64 ReferenceLevel);
/** Reads the reference level of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_REFERRENCE_LEVEL).
 *  @param ReferenceLevel  out: the reference level; not VI_NULL
 *  @sends  ":DISP:TRAC:Y:RLEV?" and reads the reply, then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null ReferenceLevel, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeReferenceLevelQuery(ViSession vi, ViReal64 *ReferenceLevel);
/** Sets the input attenuation of analog demodulation: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_ANALOGDEMOD_FREQUENCY_ATTENUATION_AUTO, then, only when AttenuationAuto is VI_FALSE, _ATTENUATION.
 *  @param AttenuationAuto  VI_TRUE for automatic attenuation
 *  @param Attenuation  attenuation in dB; ignored unless AttenuationAuto is VI_FALSE
 *  @sends  ":POW:ATT:AUTO <AttenuationAuto>", then (switch VI_FALSE) ":POW:ATT <Attenuation>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite attenuation; 0xBFFA0001 from "*ESR?"; labels "AnalogDemod Frequency Attenuation Auto" (2), "AnalogDemod Frequency Attenuation" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AmplitudeAttenuationConfigure(ViSession vi, ViBoolean AttenuationAuto, ViReal64 Attenuation);
/** Sets the demodulation bandwidth (ZEMRO_ATTR_ANALOGDEMOD_SPAN_BWIDTH).
 *  @param Span  demodulation bandwidth in Hz
 *  @sends  ":BAND:DEM <Span>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite span, nothing sent; 0xBFFA0001 from "*ESR?"; label "AnalogDemod Span BWidth"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_SpanConfigure(ViSession vi, ViReal64 Span);
/** Sets the RF resolution bandwidth of analog demodulation: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_ANALOGDEMOD_RFBANDWIDTH_RESOLUTION_AUTO, then, only when RFBandWidthAuto is VI_FALSE, _RESOLUTION.
 *  @param RFBandWidthAuto  VI_TRUE for the automatic bandwidth
 *  @param RFBandWidth  bandwidth in Hz; ignored unless RFBandWidthAuto is VI_FALSE
 *  @sends  ":BAND:AUTO <RFBandWidthAuto>", then (switch VI_FALSE) ":BAND <RFBandWidth>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite bandwidth; 0xBFFA0001 from "*ESR?"; labels "AnalogDemod RFBandWidth Resolution Auto" (2), "AnalogDemod RFBandWidth Resolution" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_RFBandWidthConfigure(ViSession vi, ViBoolean RFBandWidthAuto, ViReal64 RFBandWidth);
/** Sets the AF (audio spectrum) resolution bandwidth of analog demodulation: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_ANALOGDEMOD_AFBANDWIDTH_RESOLUTION_AUTO, then, only when AFBandWidthAuto is VI_FALSE, _RESOLUTION.
 *  @param AFBandWidthAuto  VI_TRUE for the automatic bandwidth
 *  @param AFBandWidth  bandwidth in Hz; ignored unless AFBandWidthAuto is VI_FALSE
 *  @sends  ":AM:AFSP:BAND:AUTO <AFBandWidthAuto>", then (switch VI_FALSE) ":AM:AFSP:BAND <AFBandWidth>", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite bandwidth; 0xBFFA0001 from "*ESR?"; labels "AnalogDemod AFBandWidth Resolution Auto" (2), "AnalogDemod AFBandWidth Resolution" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_AFBandWidthConfigure(ViSession vi, ViBoolean AFBandWidthAuto, ViReal64 AFBandWidth);
/** Sets the sweep points of analog demodulation (ZEMRO_ATTR_BASIC_MEASUREMENTSET_SWEEP_POINTS, cached).
 *  The same setting as ZEMRO_Basic_SweepPointsConfigure.
 *  @param SweepPoints  number of sweep points
 *  @sends  ":SWE:POIN <SweepPoints>" unless the cache already holds that value, then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Basic Sweep Points"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_SweepPointsConfigure(ViSession vi, ViInt32 SweepPoints);
/** Sets the average count of analog demodulation (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT); no status check.
 *  @param AverageCount  number of sweeps averaged
 *  @sends  ":AVER:COUN <AverageCount>"
 *  @errors none beyond those of every call; label "Basic Measurement Average Count"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageCountConfigure(ViSession vi, ViInt32 AverageCount);
/** Reads the average count of analog demodulation (ZEMRO_ATTR_BASIC_MEASUREMENTSET_AVERAGE_COUNT); no status check.
 *  @param AverageCount  out: the average count; not VI_NULL
 *  @sends  ":AVER:COUN?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageCount, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageCountQuery(ViSession vi, ViInt32 *AverageCount);
/** Sets the average mode of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE).
 *  @param AverageMode  ZEMRO_VAL_AVERAGE_MODE_* (1 exponential, 2 repeat)
 *  @sends  ":AVER:TCON EXP" or ":AVER:TCON REP", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; 0xBFFA0001 from "*ESR?"; label "AnalogDemod MeasureMentSet Average Mode"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageModeConfigure(ViSession vi, ViInt32 AverageMode);
/** Reads the average mode of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_MEASUREMENTSET_AVERAGE_MODE).
 *  @param AverageMode  out: ZEMRO_VAL_AVERAGE_MODE_*; not VI_NULL
 *  @sends  ":AVER:TCON?" and reads one word, then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageMode, nothing sent; 0xBFFA0059 (unexpected response) for an answer other than EXP or REP; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementAverageModeQuery(ViSession vi, ViInt32 *AverageMode);
/** Sets the audio high-pass filter of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_HIGHPASS_STATE).
 *  @param HighPassState  ZEMRO_VAL_HIGHPASS_* (1 off, 2 20 Hz, 3 50 Hz, 4 300 Hz)
 *  @sends  ":FILT:HPAS:FREQ <keyword>" (OFF, 20Hz, 50Hz, 300Hz), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; 0xBFFA0001 from "*ESR?"; label "AnalogDemod FilterSet Highpass State"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementHighPassConfigure(ViSession vi, ViInt32 HighPassState);
/** Sets the audio low-pass filter of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_LOWPASS_STATE).
 *  @param LowPassState  ZEMRO_VAL_LOWPASS_* (1 off, 2 300 Hz, 3 3 kHz, 4 15 kHz, 5 30 kHz, 6 80 kHz, 7 300 kHz)
 *  @sends  ":FILT:LPAS:FREQ <keyword>" (OFF, 300Hz, 3kHz, 15kHz, 30kHz, 80kHz, 300kHz), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; 0xBFFA0001 from "*ESR?"; label "AnalogDemod FilterSet Lowpass State"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementLowPassConfigure(ViSession vi, ViInt32 LowPassState);
/** Sets the de-emphasis time constant of analog demodulation (ZEMRO_ATTR_ANALOGDEMOD_FILTERSET_DEMPHASISPASS_STATE).
 *  @param DEMPhasisState  ZEMRO_VAL_DEEMPHASIS_* (1 off, 2 25 us, 3 50 us, 4 75 us, 5 750 us)
 *  @sends  ":FILT:DEMP:TCON <keyword>" (OFF, 25us, 50us, 75us, 750us), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; 0xBFFA0001 from "*ESR?"; label "AnalogDemod FilterSet DEMPhasispass State"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementDEMPhasisConfigure(ViSession vi, ViInt32 DEMPhasisState);
/** Switches continuous sweep of analog demodulation on or off (ZEMRO_ATTR_BASIC_MEASUREMENTCONTROL_SWEEP_CONTINUOUS).
 *  The same setting as ZEMRO_Basic_MeasurementControlContinuoushConfigure.
 *  @param ContinuousSwtich  VI_TRUE for continuous sweep, VI_FALSE for single sweep
 *  @sends  ":INIT:CONT <ContinuousSwtich>", then "*ESR?"
 *  @errors 0xBFFA0001 from "*ESR?"; label "Basic MeasurementControl Sweep Continuous"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_AnalogDemod_MeasurementControlContinuoushConfigure(ViSession vi, ViBoolean ContinuousSwtich);

/* ==== limit lines ================================================================== */
/* The instrument has limit lines 1 to 6.  The property and margin functions
 * first select the line that the per-line attributes (ZEMRO_ATTR_LIMITLINE_*)
 * address, also through the generic attribute functions; line 1 in a new
 * session.  A refused call leaves its outputs untouched.  In a command,
 * <Name> is the parameter's value (a real with six decimals, an integer or
 * switch as a decimal integer); each command ends with a line feed; "*ESR?"
 * is the status check, sent only with QueryInstrStatus=1 when a check is due,
 * and failing with 0xBFFA0001 when the instrument reports an error. */
/** Selects a limit line and sets its trace, type, interpolations and relative switches.
 *  Sets the six ZEMRO_ATTR_LIMITLINE_PROPERTY_* attributes of line <n> = LimitLine in this
 *  order; a failing step stops the rest, the line stays selected and the earlier settings stay sent.
 *  @param LimitLine  the line, 1 to 6
 *  @param Trace  the trace (1 to 6) the line tests
 *  @param LimitLineType  ZEMRO_VAL_LIMITLINE_TYPE_* (1 upper, 2 lower)
 *  @param CnotrolInterpolate  interpolation along the frequency axis, ZEMRO_VAL_LIMITLINE_INTERPOLATE_* (1 log, 2 lin)
 *  @param AmplitudeInterpolate  interpolation along the level axis, ZEMRO_VAL_LIMITLINE_INTERPOLATE_*
 *  @param CFRelativeSwitch  VI_TRUE: the line's frequencies are relative to the centre frequency
 *  @param YRelativeSwitch  VI_TRUE: the line's levels are relative to the reference level
 *  @sends  ":CALC:LLIN<n>:TRAC <Trace>", ":CALC:LLIN<n>:TYPE UPP|LOW", ":CALC:LLIN<n>:CONT:INT:TYPE LOG|LIN", ":CALC:LLIN<n>:AMPL:INT:TYPE LOG|LIN", ":CALC:LLIN<n>:FREQ:CMOD:REL <CFRelativeSwitch>", ":CALC:LLIN<n>:AMPL:CMOD:REL <YRelativeSwitch>", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a LimitLine outside 1..6 (position 2, "Limit Line"), nothing sent, the line selected before kept; 0xBFFA0010 (invalid value) for a type or interpolation outside its codes; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineProperty(ViSession vi, ViInt32 LimitLine, ViInt32 Trace, ViInt32 LimitLineType, ViInt32 CnotrolInterpolate, ViInt32 AmplitudeInterpolate, ViBoolean CFRelativeSwitch, ViBoolean YRelativeSwitch);
/** Selects a limit line and reads its trace, type, interpolations and relative switches.
 *  Reads the six ZEMRO_ATTR_LIMITLINE_PROPERTY_* attributes of line <n> = LimitLine in this
 *  order; the outputs are written only when every read and the status check succeed.
 *  @param LimitLine  the line, 1 to 6
 *  @param Trace  out: the trace the line tests; not VI_NULL
 *  @param LimitLineType  out: ZEMRO_VAL_LIMITLINE_TYPE_*; not VI_NULL
 *  @param CnotrolInterpolate  out: ZEMRO_VAL_LIMITLINE_INTERPOLATE_* of the frequency axis; not VI_NULL
 *  @param AmplitudeInterpolate  out: ZEMRO_VAL_LIMITLINE_INTERPOLATE_* of the level axis; not VI_NULL
 *  @param CFRelativeSwitch  out: the centre-relative switch as the instrument answers it; not VI_NULL
 *  @param YRelativeSwitch  out: the reference-relative switch as the instrument answers it; not VI_NULL
 *  @sends  ":CALC:LLIN<n>:TRAC?", ":CALC:LLIN<n>:TYPE?", ":CALC:LLIN<n>:CONT:INT:TYPE?", ":CALC:LLIN<n>:AMPL:INT:TYPE?", ":CALC:LLIN<n>:FREQ:CMOD:REL?", ":CALC:LLIN<n>:AMPL:CMOD:REL?", reading each reply; then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a LimitLine outside 1..6 (position 2, "Limit Line") or a null output (positions 3 to 8, "Null address for LimitLineProperty..."), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer or a keyword of its codes; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineProperty(ViSession vi, ViInt32 LimitLine, ViInt32 *Trace, ViInt32 *LimitLineType, ViInt32 *CnotrolInterpolate, ViInt32 *AmplitudeInterpolate, ViBoolean *CFRelativeSwitch, ViBoolean *YRelativeSwitch);
/** Selects a limit line and sets its margin switch, and the margin when the switch is on.
 *  Sets ZEMRO_ATTR_LIMITLINE_MARGIN_STATE of line <n> = LimitLine, then, only when
 *  LimitLineMarginState is VI_TRUE (1), ZEMRO_ATTR_LIMITLINE_MARGIN; no status check.
 *  @param LimitLine  the line, 1 to 6
 *  @param LimitLineMarginState  VI_TRUE to use the margin
 *  @param LimitLineMargin  margin in dB; ignored unless LimitLineMarginState is VI_TRUE
 *  @sends  ":CALC:LLIN<n>:MARG:STAT <LimitLineMarginState>", then (state VI_TRUE) ":CALC:LLIN<n>:MARG <LimitLineMargin>"
 *  @errors 0xBFFA000F (invalid parameter) for a LimitLine outside 1..6 (position 2, "Limit Line"), nothing sent; 0xBFFA0010 (invalid value) for a NaN or infinite margin; labels "LimitLineMarginState" (3), "LimitLineMargin" (4)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineMargin(ViSession vi, ViInt32 LimitLine, ViBoolean LimitLineMarginState, ViReal64 LimitLineMargin);
/** Selects a limit line and reads its margin switch and margin; no status check.
 *  The outputs are written only when both reads succeed.
 *  @param LimitLine  the line, 1 to 6
 *  @param LimitLineMarginAuto  out: the margin switch as the instrument answers it; not VI_NULL
 *  @param LimitLineMargin  out: the margin in dB; not VI_NULL
 *  @sends  ":CALC:LLIN<n>:MARG:STAT?" then ":CALC:LLIN<n>:MARG?" (n = LimitLine), reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a LimitLine outside 1..6 (position 2, "Limit Line") or a null output (3 "LimitLineMarginAuto", 4 "LimitLineMargin"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineMargin(ViSession vi, ViInt32 LimitLine, ViBoolean *LimitLineMarginAuto, ViReal64 *LimitLineMargin);
/** Switches the limit test of all lines on or off (ZEMRO_ATTR_LIMITLINE_TEST_SWITCH); no status check.
 *  @param LimitLineTestSwitch  VI_TRUE to test the traces against their limit lines
 *  @sends  ":CALC:LLIN:TEST <LimitLineTestSwitch>"
 *  @errors none beyond those of every call; label "LimitLineTestSwitch"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineTestSwitch(ViSession vi, ViBoolean LimitLineTestSwitch);
/** Reads the limit-test switch (ZEMRO_ATTR_LIMITLINE_TEST_SWITCH); no status check.
 *  @param LimitLineTestSwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  ":CALC:LLIN:TEST?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineTestSwitch(ViSession vi, ViBoolean *LimitLineTestSwitch);
/** Sets whether the limit lines are defined over frequency or over time (ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT); no status check.
 *  @param LimitLineControlDomainUnit  ZEMRO_VAL_LIMITLINE_DOMAIN_* (1 frequency, 2 time)
 *  @sends  ":CALC:LLIN:CONT:DOM FREQ" or ":CALC:LLIN:CONT:DOM TIME"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "LimitLineControlDomainUnit"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineControlDomain(ViSession vi, ViInt32 LimitLineControlDomainUnit);
/** Gives the limit-line domain last set (ZEMRO_ATTR_LIMITLINE_CONTROL_DOMAIN_UNIT; 0 in a new session), without asking the instrument.
 *  @param LimitLineControlDomainUnit  out: ZEMRO_VAL_LIMITLINE_DOMAIN_*; not VI_NULL
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null output
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineControlDomain(ViSession vi, ViInt32 *LimitLineControlDomainUnit);
/* The functions below talk to the instrument directly about the LimitLine
 * they are given, whatever line is selected: they pass it on unchecked (the
 * instrument refuses a wrong one in its error queue), run no status check,
 * and talk to the instrument also while simulating, and then fail. */
/** Shows or hides a limit line.
 *  @param LimitLine  the line, sent as given
 *  @param DisplaySwtich  VI_TRUE to show the line, sent as given
 *  @sends  ":CALCulate:LLINe<LimitLine>:DISPlay <DisplaySwtich>" (long form)
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineDIspaly(ViSession vi, ViInt32 LimitLine, ViBoolean DisplaySwtich);
/** Reads whether a limit line is shown.
 *  @param LimitLine  the line, sent as given
 *  @param DisplayState  out: the integer the instrument answers; not VI_NULL; written only when the reply is one integer
 *  @sends  ":CALC:LLIN<LimitLine>:DISP?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null DisplayState, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineDIspaly(ViSession vi, ViInt32 LimitLine, ViBoolean *DisplayState);
/** Sets whether a limit line is an upper or a lower line, with its own command.
 *  @param LimitLine  the line, sent as given
 *  @param LimitLineType  ZEMRO_VAL_LIMITLINE_TYPE_* (1 upper, 2 lower)
 *  @sends  ":CALC:LLIN<LimitLine>:TYPE UPP" or ":CALC:LLIN<LimitLine>:TYPE LOW"
 *  @errors 0xBFFA0F06 (value not in table) for another type, nothing sent; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineType(ViSession vi, ViInt32 LimitLine, ViInt32 LimitLineType);
/** Reads whether a limit line is an upper or a lower line, with its own query.
 *  @param LimitLine  the line, sent as given
 *  @param LimitLineType  out: ZEMRO_VAL_LIMITLINE_TYPE_*; not VI_NULL; written only for the answer UPP or LOW
 *  @sends  ":CALC:LLIN<LimitLine>:TYPE?" and reads one word
 *  @errors 0xBFFA000F (invalid parameter) for a null LimitLineType, nothing sent; 0xBFFA0F07 (keyword not in table) for another answer; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineType(ViSession vi, ViInt32 LimitLine, ViInt32 *LimitLineType);
/** Sets the trace a limit line tests, with its own command.
 *  @param LimitLine  the line, sent as given
 *  @param LimitLineTrace  the trace number (1 to 6), sent as given
 *  @sends  ":CALC:LLIN<LimitLine>:TRAC <LimitLineTrace>"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLimitLineTrace(ViSession vi, ViInt32 LimitLine, ViInt32 LimitLineTrace);
/** Reads the trace a limit line tests, with its own query.
 *  @param LimitLine  the line, sent as given
 *  @param LimitLineTrace  out: the trace number; not VI_NULL; written only when the reply is one integer
 *  @sends  ":CALC:LLIN<LimitLine>:TRAC?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null LimitLineTrace, nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetLimitLineTrace(ViSession vi, ViInt32 LimitLine, ViInt32 *LimitLineTrace);
/** Deletes all limit lines in the instrument.
 *  @sends  ":CALC:LLIN:ALL:DEL"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_DeleteAllLimitLine(ViSession vi);
/** Stores a limit line in a file of the instrument's mass memory.
 *  FilePath goes out as a quoted string with every double quote in it doubled.
 *  @param LimitLine  the line, sent as given
 *  @param FilePath  the file's name in the instrument; not VI_NULL, no control character
 *  @sends  ':MMEM:STOR:LIM LLINE<LimitLine>,"<FilePath>"'
 *  @errors 0xBFFA000F (invalid parameter) for a null FilePath, 0xBFFA0010 (invalid value) for one holding a control character (below 0x20, or 0x7F), both position 3 and before anything is sent; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_SaveLimitLine(ViSession vi, ViInt32 LimitLine, ViString FilePath);
/** Loads a limit line from a file of the instrument's mass memory.
 *  FilePath goes out as a quoted string with every double quote in it doubled.
 *  @param LimitLine  the line, sent as given
 *  @param FilePath  the file's name in the instrument; not VI_NULL, no control character
 *  @sends  ':MMEM:LOAD:LIM LLINE<LimitLine>,"<FilePath>"'
 *  @errors 0xBFFA000F (invalid parameter) for a null FilePath, 0xBFFA0010 (invalid value) for one holding a control character (below 0x20, or 0x7F), both position 3 and before anything is sent; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_LoadLimitLine(ViSession vi, ViInt32 LimitLine, ViString FilePath);

/* ==== configuration: one call per group of settings ============================== */
/* Each sets its attributes in the order of its parameters, through the same
 * checks as ZEMRO_SetAttribute*, and ends with the status check "*ESR?".  A
 * manual value that follows an auto flag is set only when the flag is
 * VI_FALSE (0); otherwise its attribute is not touched at all.  A refused
 * value fails with the engine's status and elaboration, which names the
 * attribute; the settings before it stay in effect and no status check runs.
 * A command marked (cached) is not sent when the engine's cache already holds
 * the value.  In a command, <Name> is the parameter's value (a real with six
 * decimals, an integer or switch as a decimal integer); each command ends with
 * a line feed; "*ESR?" is sent only with QueryInstrStatus=1 when a check is
 * due, and fails with 0xBFFA0001 when the instrument reports an error. */
/** Sets the start and then the stop frequency (ZEMRO_ATTR_FREQUENCY_START, _STOP).
 *  @param StartFrequency  start frequency in Hz
 *  @param StopFrequency  stop frequency in Hz
 *  @sends  ":SENS:FREQ:STAR <StartFrequency>" then ":SENS:FREQ:STOP <StopFrequency>" (both cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency; 0xBFFA0001 from "*ESR?"; labels "Start Frequency" (2), "Stop Frequency" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyStartStop(ViSession vi, ViReal64 StartFrequency, ViReal64 StopFrequency);
/** Sets the frequency range by centre and span: start = centre - span/2, then stop = centre + span/2.
 *  No centre or span attribute is involved; a failure records no parameter of its own.
 *  @param CenterFrequency  centre frequency in Hz
 *  @param Span  span in Hz
 *  @sends  ":SENS:FREQ:STAR <start>" then ":SENS:FREQ:STOP <stop>" (both cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) when start or stop is NaN or infinite (a failing stop leaves the start set); 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyCenterSpan(ViSession vi, ViReal64 CenterFrequency, ViReal64 Span);
/** Sets the frequency offset (ZEMRO_ATTR_FREQUENCY_OFFSET).
 *  @param FrequencyOffset  offset in Hz
 *  @sends  ":SENS:FREQ:OFFS <FrequencyOffset>" (cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite offset; 0xBFFA0001 from "*ESR?"; label "Offset Frequency"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyOffset(ViSession vi, ViReal64 FrequencyOffset);
/** Sets the resolution bandwidth, video bandwidth and sweep time, each automatic or fixed.
 *  Sets ZEMRO_ATTR_RESOLUTION_BANDWIDTH_AUTO, _RESOLUTION_BANDWIDTH, _VIDEO_BANDWIDTH_AUTO,
 *  _VIDEO_BANDWIDTH, _SWEEP_TIME_AUTO, _SWEEP_TIME; each value only when its flag is VI_FALSE.
 *  @param ResolutionBandwidthAuto  VI_TRUE for the automatic resolution bandwidth
 *  @param ResolutionBandwidth  resolution bandwidth in Hz
 *  @param VideoBandwidthAuto  VI_TRUE for the automatic video bandwidth
 *  @param VideoBandwidth  video bandwidth in Hz, 1 to 50e6
 *  @param SweepTimeAuto  VI_TRUE for the automatic sweep time
 *  @param SweepTime  sweep time in s
 *  @sends  ":SENS:BAND:RES:AUTO 1|0" (cached), ":SENS:BAND:RES <ResolutionBandwidth>", ":SENS:BAND:VID:AUTO 1|0", ":SENS:BAND:VID <VideoBandwidth>", ":SENS:SWE:TIME:AUTO 1|0", ":SENS:SWE:TIME <SweepTime>" (each flag 1 only for VI_TRUE), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite value or a video bandwidth outside 1..50e6; 0xBFFA0001 from "*ESR?"; labels are the parameters' names (positions 2 to 7)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepCoupling(ViSession vi, ViBoolean ResolutionBandwidthAuto, ViReal64 ResolutionBandwidth, ViBoolean VideoBandwidthAuto, ViReal64 VideoBandwidth, ViBoolean SweepTimeAuto, ViReal64 SweepTime);
/** Sets continuous sweep, sweep points, the detector and the vertical scale.
 *  Sets ZEMRO_ATTR_SWEEP_MODE_CONTINUOUS, _NUMBER_OF_SWEEPS, _DETECTOR_TYPE_AUTO,
 *  _DETECTOR_TYPE (only when DetectorTypeAuto is VI_FALSE), _VERTICAL_SCALE; all cached.
 *  @param SweepModeContinuous  VI_TRUE for continuous sweep
 *  @param NumberOfSweeps  sent as the number of sweep points
 *  @param DetectorTypeAuto  VI_TRUE for the automatic detector
 *  @param DetectorType  ZEMRO_VAL_DETECTOR_TYPE_* 1 to 6 (RMS is refused)
 *  @param VerticalScale  ZEMRO_VAL_VERTICAL_SCALE_* (1 linear, 2 logarithmic)
 *  @sends  ":INIT:CONT 1|0", ":SENS:SWE:POIN <NumberOfSweeps>", "SENS:DET:TRAC1:AUTO <DetectorTypeAuto>" (no leading colon), ":SENS:DET:FUNC NORMal|AVER|POS|SAMPle|NEG|SCAL", ":DISP:WIND:TRAC:Y:SCAL:SPAC LINear|LOGarithmic" (all cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a detector or scale outside its codes; 0xBFFA0001 from "*ESR?"; labels "SweepModeContinuous", "Number of Sweeps", "DetectorTypeAuto", "Detector Type", "Vertical Scale" (2 to 6)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAcquisition(ViSession vi, ViBoolean SweepModeContinuous, ViInt32 NumberOfSweeps, ViBoolean DetectorTypeAuto, ViInt32 DetectorType, ViInt32 VerticalScale);
/** Sets the amplitude units, input impedance, reference level and its offset, and the attenuation.
 *  Sets ZEMRO_ATTR_AMPLITUDE_UNITS, _INPUT_IMPEDANCE (kept by the engine only),
 *  _REFERENCE_LEVEL, _REFERENCE_LEVEL_OFFSET, _ATTENUATION_AUTO, _ATTENUATION.
 *  @param AmplitudeUnits  ZEMRO_VAL_AMPLITUDE_UNITS_*
 *  @param InputImpedance  input impedance in ohm; reaches no instrument
 *  @param ReferenceLevel  reference level in the amplitude unit
 *  @param ReferenceLevelOffset  reference level offset in dB
 *  @param AttenuationAuto  VI_TRUE for automatic attenuation
 *  @param Attenuation  attenuation in dB, 0 to 50, coerced up to 1, 2, 5, 10, 20 or 50; set only when AttenuationAuto is VI_FALSE
 *  @sends  ":UNIT:POW <keyword>" (DBM, DBMV, DBUV, V, W, DBMA, A, DBUA), ":DISP:WIND:TRAC:Y:SCAL:RLEV <ReferenceLevel>", ":DISP:WIND:TRAC:Y:SCAL:RLEV:OFFS <ReferenceLevelOffset>", ":SENS:POW:ATT:AUTO 1|0", ":SENSe:POWer:RF:ATTenuation <Attenuation>" (all but the units cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for units outside their codes, an attenuation outside 0..50, or a NaN or infinite real; 0xBFFA0001 from "*ESR?"; labels "Amplitude Units", "Input Impedance", "Reference Level", "Reference Level Offset", "AttenuationAuto", "Attenuation" (2 to 7)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureLevel(ViSession vi, ViInt32 AmplitudeUnits, ViReal64 InputImpedance, ViReal64 ReferenceLevel, ViReal64 ReferenceLevelOffset, ViBoolean AttenuationAuto, ViReal64 Attenuation);
/** Sets a trace's mode (clear/write, average, max hold, min hold) with its own command.
 *  The next get of ZEMRO_ATTR_TRACE_TYPE (any trace) asks the instrument.  Talks
 *  to the instrument also while simulating, and then fails.
 *  @param TraceName  "TRACE1" to "TRACE6", the command's first header node
 *  @param TraceType  ZEMRO_VAL_TRACE_TYPE_* (1 to 4); any other type sends nothing
 *  @sends  ":<TraceName>:TYPE WRITe|AVERage|MAXHold|MINHold", then "*ESR?"
 *  @errors 0xBFFA000F (invalid parameter) for a null, empty or other TraceName (position 2, "Invalid trace name for Trace Name ..."), nothing sent; 0xBFFF000E (invalid I/O handle) while simulating; 0xBFFA0001 from "*ESR?"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTraceType(ViSession vi, ViConstString TraceName, ViInt32 TraceType);
/** Gives the name of the trace with the one-based index ("TRACE1" to "TRACE6").
 *  Returned-text rule: nameBufferSize 0 returns the size needed (length + 1) and
 *  copies nothing; a smaller positive size copies nameBufferSize - 1 characters and
 *  returns the size needed; a larger or negative size copies the whole name and returns 0.
 *  @param index  1 to 6
 *  @param nameBufferSize  size of name in bytes (see above)
 *  @param name  out: the name, zero-terminated; VI_NULL allowed only with nameBufferSize 0
 *  @sends  nothing (engine only)
 *  @errors returns the positive size needed as said above; 0xBFFA000F (invalid parameter) for a null name with a size other than 0 (position 4, "Null address for Trace Name"), or an index outside 1..6 (position 2, "Trace Index")
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetTraceName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[]);
/** Sets the trigger source (ZEMRO_ATTR_TRIGGER_SOURCE, never cached).
 *  @param TriggerSource  ZEMRO_VAL_TRIGGER_SOURCE_* 1 to 7 (8 to 16 only with RangeCheck=0)
 *  @sends  ":TRIG:SOUR <keyword>" (EXTernal1, EXTernal2, IMMediate, LINE, FRAMe, RFBurst, VIDeo; IF ... AIQMag for 8 to 16; nothing for other values), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a source outside 1..7 while range checking, nothing sent; 0xBFFA0001 from "*ESR?"; label "Trigger Source"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureTriggerSource(ViSession vi, ViInt32 TriggerSource);
/** Sets the level and then the slope of the external trigger (ZEMRO_ATTR_EXTERNAL_TRIGGER_LEVEL, _SLOPE).
 *  @param ExternalTriggerLevel  trigger level in V
 *  @param ExternalTriggerSlope  ZEMRO_VAL_EXTERNAL_TRIGGER_SLOPE_* (1 positive, 2 negative)
 *  @sends  "TRIG:EXT:LEV <ExternalTriggerLevel>" (no leading colon) then ":TRIG:EXT:SLOP POSitive|NEGative" (both cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level or another slope; 0xBFFA0001 from "*ESR?"; labels "External Trigger Level" (2), "External Trigger Slope" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternalTrigger(ViSession vi, ViReal64 ExternalTriggerLevel, ViInt32 ExternalTriggerSlope);
/** Sets the level and then the slope of the second external trigger (ZEMRO_ATTR_EXTERNAL2_TRIGGER_LEVEL, _SLOPE; never cached).
 *  @param External2TriggerLevel  trigger level in V
 *  @param External2TriggerSlope  ZEMRO_VAL_EXTERNAL2_TRIGGER_SLOPE_* (1 positive, 2 negative); another value passes and sends nothing
 *  @sends  "TRIG:EXT2:LEV <External2TriggerLevel>" (no leading colon) then ":TRIG:EXT2:SLOP POSitive|NEGative", then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level; 0xBFFA0001 from "*ESR?"; labels "External2 Trigger Level" (2), "External2 Trigger Slope" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal2Trigger(ViSession vi, ViReal64 External2TriggerLevel, ViInt32 External2TriggerSlope);
/** Sets the level and then the slope of the video trigger (ZEMRO_ATTR_VIDEO_TRIGGER_LEVEL, _SLOPE).
 *  @param VideoTriggerLevel  trigger level in the amplitude unit
 *  @param VideoTriggerSlope  ZEMRO_VAL_VIDEO_TRIGGER_SLOPE_* (1 positive, 2 negative)
 *  @sends  ":TRIG:VID:LEV <VideoTriggerLevel>" then ":TRIG:VID:SLOP POSitive|NEGative" (both cached), then "*ESR?"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level or another slope; 0xBFFA0001 from "*ESR?"; labels "Video Trigger Level" (2), "Video Trigger Slope" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoTrigger(ViSession vi, ViReal64 VideoTriggerLevel, ViInt32 VideoTriggerSlope);

/* The analyzer's own settings, a Configure and a Get for each; none of them
 * runs the status check, and none of these attributes is cached.  A
 * Configure with an auto flag sets the flag first and the value only when
 * the flag is VI_FALSE (0); one with a switch (display line, external 1/2
 * and burst trigger delays) sets the value only when the switch is VI_TRUE
 * (1); the video trigger delay is set whatever its switch.  A switch goes out
 * as the integer given.  A Get checks every output first (a null one fails
 * with ZEMRO_ERROR_INVALID_PARAMETER and "Null address for <label>", and
 * nothing is asked), then reads each in turn.  The display functions, the
 * average switch and ZEMRO_GetNDB take no session lock.  A failure that the
 * engine or the instrument I/O has not already recorded is recorded with the
 * position and label the comment names. */
/** Sets the span-to-resolution-bandwidth ratio: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_BAND_RATIO_AUTO, then, only when BandRatioAuto is VI_FALSE (0), ZEMRO_ATTR_BAND_RATIO.
 *  @param BandRatioAuto  VI_TRUE for the automatic ratio
 *  @param BandRatio  span / resolution bandwidth; ignored unless BandRatioAuto is VI_FALSE
 *  @sends  ":FREQ:SPAN:BAND:RAT:AUTO <BandRatioAuto>", then (flag VI_FALSE) ":FREQ:SPAN:BAND:RAT <BandRatio>"
 *  @errors none beyond those of every call; labels "BandRatioAuto" (2), "BandRatio" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBandRatio(ViSession vi, ViBoolean BandRatioAuto, ViInt32 BandRatio);
/** Reads the automatic switch and the span-to-resolution-bandwidth ratio.
 *  @param BandRatioAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param BandRatio  out: the ratio; not VI_NULL
 *  @sends  ":FREQ:SPAN:BAND:RAT:AUTO?" then ":FREQ:SPAN:BAND:RAT?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for BandRatioAuto", 3 "... for BandRatio"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBandRatio(ViSession vi, ViBoolean *BandRatioAuto, ViInt32 *BandRatio);
/** Sets the video-to-resolution-bandwidth ratio: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_VIDEO_RATIO_AUTO, then, only when VideoRatioAuto is VI_FALSE (0), ZEMRO_ATTR_VIDEO_RATIO.
 *  @param VideoRatioAuto  VI_TRUE for the automatic ratio
 *  @param VideoRatio  video / resolution bandwidth; ignored unless VideoRatioAuto is VI_FALSE
 *  @sends  ":BAND:VID:RAT:AUTO <VideoRatioAuto>", then (flag VI_FALSE) ":BAND:VID:RAT <VideoRatio>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite ratio; labels "VideoRatioAuto" (2), "VideoRatio" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoRatio(ViSession vi, ViBoolean VideoRatioAuto, ViReal64 VideoRatio);
/** Reads the automatic switch and the video-to-resolution-bandwidth ratio.
 *  @param VideoRatioAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param VideoRatio  out: the ratio; not VI_NULL
 *  @sends  ":BAND:VID:RAT:AUTO?" then ":BAND:VID:RAT?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for VideoRatioAuto", 3 "... for VideoRatio"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetVideoRatio(ViSession vi, ViBoolean *VideoRatioAuto, ViReal64 *VideoRatio);
/** Sets the resolution filter's shape (ZEMRO_ATTR_FILTER_SHAPE).
 *  @param filterShape  ZEMRO_VAL_FILTER_SHAPE_* (1 Gaussian, 2 flat)
 *  @sends  ":BAND:SHAP GAUS" or ":BAND:SHAP FLAT"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "filterShape" at position 3
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterShape(ViSession vi, ViInt32 filterShape);
/** Gives the resolution filter's shape last set (ZEMRO_ATTR_FILTER_SHAPE), without asking the instrument.
 *  @param FilterShape  out: ZEMRO_VAL_FILTER_SHAPE_*; not VI_NULL
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null FilterShape (position 3, "Null address for FilterShape")
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterShape(ViSession vi, ViInt32 *FilterShape);
/** Sets the centre-frequency step: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_FREQUENCY_STEP_AUTO, then, only when FrequencyStepAuto is VI_FALSE (0), ZEMRO_ATTR_FREQUENCY_STEP.
 *  @param FrequencyStepAuto  VI_TRUE for the automatic step
 *  @param FrequcenyStep  step in Hz; ignored unless FrequencyStepAuto is VI_FALSE
 *  @sends  ":FREQ:CENT:STEP:AUTO <FrequencyStepAuto>", then (flag VI_FALSE) ":FREQ:CENT:STEP <FrequcenyStep>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite step; labels "FrequencyStepAuto" (2), "FrequencyStep" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyStep(ViSession vi, ViBoolean FrequencyStepAuto, ViReal64 FrequcenyStep);
/** Reads the automatic switch and the centre-frequency step.
 *  @param FrequencyStepAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param FrequcenyStep  out: the step in Hz; not VI_NULL
 *  @sends  ":FREQ:CENT:STEP:AUTO?" then ":FREQ:CENT:STEP?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for FrequencyStepAuto", 3 "... for FrequencyStep"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFrequencyStep(ViSession vi, ViBoolean *FrequencyStepAuto, ViReal64 *FrequcenyStep);
/** Sets the frequency span (ZEMRO_ATTR_FREQUENCY_SPAN).
 *  The instrument keeps the centre, so the next get of ZEMRO_ATTR_FREQUENCY_START and _STOP asks it.
 *  @param frequencySPAN  span in Hz
 *  @sends  ":FREQ:SPAN <frequencySPAN>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency span; label "FrequencySpan" at position 3
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencySpan(ViSession vi, ViReal64 frequencySPAN);
/** Reads the frequency span (ZEMRO_ATTR_FREQUENCY_SPAN).
 *  @param FrequencySpan  out: the span in Hz; not VI_NULL
 *  @sends  ":FREQ:SPAN?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null FrequencySpan (position 3, "Null address for FrequencySpan"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFrequencySpan(ViSession vi, ViReal64 *FrequencySpan);
/** Sets the sweep type (FFT or swept): automatic, or a fixed type.
 *  Sets ZEMRO_ATTR_SWEEP_TYPE_AUTO, then, only when sweepTypeAuto is VI_FALSE (0), ZEMRO_ATTR_SWEEP_TYPE.
 *  @param sweepTypeAuto  VI_TRUE for the automatic sweep type
 *  @param sweepType  ZEMRO_VAL_SWEEP_TYPE_* (1 FFT, 2 swept); ignored unless sweepTypeAuto is VI_FALSE
 *  @sends  ":SWE:TYPE:AUTO <sweepTypeAuto>", then (flag VI_FALSE) ":SWE:TYPE FFT" or ":SWE:TYPE SWE"
 *  @errors 0xBFFA0F06 (value not in table) for another type, which passes the engine and sends nothing; labels "SweepTypeAuto" (2), "SweepType" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepType(ViSession vi, ViBoolean sweepTypeAuto, ViInt32 sweepType);
/** Reads the automatic switch from the instrument and gives the sweep type last set (the type is never asked).
 *  @param SweepTypeAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param SweepType  out: ZEMRO_VAL_SWEEP_TYPE_*, the value last set; not VI_NULL
 *  @sends  ":SWE:TYPE:AUTO?" and reads the reply (the type is not asked)
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for SweepTypeAuto", 3 "... for SweepType"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSweepType(ViSession vi, ViBoolean *SweepTypeAuto, ViInt32 *SweepType);
/** Sets the rule by which the automatic sweep type is chosen: automatic, or a fixed rule.
 *  Sets ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE_AUTO, then, only when sweepAutoRuleAuto is VI_FALSE (0), ZEMRO_ATTR_SWEEP_TYPE_AUTO_RULE.
 *  @param sweepAutoRuleAuto  VI_TRUE for the automatic rule
 *  @param sweepTypeAutoRule  ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_* (1 speed, 2 dynamic range); ignored unless sweepAutoRuleAuto is VI_FALSE
 *  @sends  ":SWE:TYPE:AUTO:RUL:AUTO <sweepAutoRuleAuto>", then (flag VI_FALSE) ":SWE:TYPE:AUTO:RUL SPE|DRAN"
 *  @errors 0xBFFA0010 (invalid value) for a rule outside its codes; labels "SweepTypeAutoRuleAuto" (2), "SweepTypeAutoRule" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSweepTypeRules(ViSession vi, ViBoolean sweepAutoRuleAuto, ViInt32 sweepTypeAutoRule);
/** Reads the automatic switch and the rule of the automatic sweep type.
 *  @param SweepTypeAutoRuleAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param SweepTypeAutoRule  out: ZEMRO_VAL_SWEEP_TYPE_AUTO_RULE_*; not VI_NULL
 *  @sends  ":SWE:TYPE:AUTO:RUL:AUTO?" then ":SWE:TYPE:AUTO:RUL?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for SweepTypeAutoRuleAuto", 3 "... for SweepTypeAutoRule"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer, or an answer other than SPE or DRAN
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSweepTypeRules(ViSession vi, ViBoolean *SweepTypeAutoRuleAuto, ViInt32 *SweepTypeAutoRule);
/** Sets the FFT width: automatic, or a fixed value.
 *  Sets ZEMRO_ATTR_FFT_WIDTH_AUTO, then, only when FFTWidthAuto is VI_FALSE (0), ZEMRO_ATTR_FFT_WIDTH.
 *  @param FFTWidthAuto  VI_TRUE for the automatic width
 *  @param FFTWidth  FFT width in Hz; ignored unless FFTWidthAuto is VI_FALSE
 *  @sends  ":SWE:FFT:WIDT:AUTO <FFTWidthAuto>", then (flag VI_FALSE) ":SWE:FFT:WIDT <FFTWidth>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite width; labels "FFTWidthAuto" (2), "FFTWidth" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFFTWidth(ViSession vi, ViBoolean FFTWidthAuto, ViReal64 FFTWidth);
/** Reads the automatic switch and the FFT width.
 *  @param FFTWidthAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param FFTWidth  out: the width in Hz; not VI_NULL
 *  @sends  ":SWE:FFT:WIDT:AUTO?" then ":SWE:FFT:WIDT?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for FFTWidthAuto", 3 "... for FFTWidth"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFFTWidth(ViSession vi, ViBoolean *FFTWidthAuto, ViReal64 *FFTWidth);
/** Sets the average switch (ZEMRO_ATTR_AVERAGE_SWITCH). Takes no session lock.
 *  @param AverageSwitch  VI_TRUE to average; kept by the engine only
 *  @sends  nothing (engine only)
 *  @errors none beyond those of every call; label "AverageSwitch"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageSwitch(ViSession vi, ViBoolean AverageSwitch);
/** Gives the average switch last set (ZEMRO_ATTR_AVERAGE_SWITCH), without asking the instrument. Takes no session lock.
 *  @param AverageSwitch  out: the switch; not VI_NULL
 *  @sends  nothing (engine only)
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageSwitch ("Null address for AverageSwitch")
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageSwitch(ViSession vi, ViBoolean *AverageSwitch);
/** Sets the display grid switch (ZEMRO_ATTR_DISPLAY_GRID_STATE). Takes no session lock.
 *  @param DisplayGridState  VI_TRUE to show the grid
 *  @sends  ":DISP:WIND:TRAC:GRAT:GRID <DisplayGridState>"
 *  @errors none beyond those of every call; label "DisplayGridState"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyGrid(ViSession vi, ViBoolean DisplayGridState);
/** Reads the display grid switch (ZEMRO_ATTR_DISPLAY_GRID_STATE). Takes no session lock.
 *  @param DisplayGridState  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  ":DISP:WIND:TRAC:GRAT:GRID?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null DisplayGridState ("Null address for DisplayGridState"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyGrid(ViSession vi, ViBoolean *DisplayGridState);
/** Sets the display line switch, and the line's level when the switch is on. Takes no session lock.
 *  Another thread's call on the session can come between the two steps.
 *  Sets ZEMRO_ATTR_DISPLAY_LINE_STATE, then, only when DisplayLineState is VI_TRUE (1), ZEMRO_ATTR_DISPLAY_LINE.
 *  @param DisplayLineState  VI_TRUE to show the display line
 *  @param DisplayLine  the line's level; ignored unless DisplayLineState is VI_TRUE
 *  @sends  ":DISP:WIND:TRAC:Y:DLIN:STAT <DisplayLineState>", then (switch VI_TRUE) ":DISP:WIND:TRAC:Y:DLIN <DisplayLine>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level; labels "DisplayLineState" (2), "DisplayLine" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyLine(ViSession vi, ViBoolean DisplayLineState, ViReal64 DisplayLine);
/** Reads the display line switch and the line's level. Takes no session lock.
 *  @param DisplayLineState  out: the switch as the instrument answers it; not VI_NULL
 *  @param DisplayLine  out: the line's level; not VI_NULL
 *  @sends  ":DISP:WIND:TRAC:Y:DLIN:STAT?" then ":DISP:WIND:TRAC:Y:DLIN?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for DisplayLineState", 3 "... for DisplayLine"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyLine(ViSession vi, ViBoolean *DisplayLineState, ViReal64 *DisplayLine);
/** Sets the display annotation switch (ZEMRO_ATTR_DISPLAY_ANNOTATION_STATE). Takes no session lock.
 *  @param DisplayAnnotationState  VI_TRUE to show the annotation
 *  @sends  ":DISP:WIND:ANN <DisplayAnnotationState>"
 *  @errors none beyond those of every call; label "DisplayAnnotationState"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyAnnotation(ViSession vi, ViBoolean DisplayAnnotationState);
/** Reads the display annotation switch (ZEMRO_ATTR_DISPLAY_ANNOTATION_STATE). Takes no session lock.
 *  @param DisplayAnnotationState  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  ":DISP:WIND:ANN?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null DisplayAnnotationState ("Null address for DisplayAnnotationState"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyAnnotation(ViSession vi, ViBoolean *DisplayAnnotationState);
/** Sets the switch of the frequency annotation (ZEMRO_ATTR_DISPLAY_FREQUENCY_STATE). Takes no session lock.
 *  @param DisplayFrequencyState  VI_TRUE to show the frequencies
 *  @sends  ":DISP:ANN:FREQ <DisplayFrequencyState>"
 *  @errors none beyond those of every call; label "DisplayFrequencyState"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureDispalyFREQuency(ViSession vi, ViBoolean DisplayFrequencyState);
/** Reads the switch of the frequency annotation (ZEMRO_ATTR_DISPLAY_FREQUENCY_STATE). Takes no session lock.
 *  @param DisplayFrequencyState  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  ":DISP:ANN:FREQ?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null DisplayFrequencyState ("Null address for DisplayFrequencyState"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetDispalyFREQuency(ViSession vi, ViBoolean *DisplayFrequencyState);
/** Sets the input coupling (ZEMRO_ATTR_INPUT_COUPLING_TYPE).
 *  @param CouplingType  ZEMRO_VAL_INPUT_COUPLING_TYPE_* (1 AC, 2 DC)
 *  @sends  ":INP:COUP AC" or ":INP:COUP DC"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "InputCouplingType"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureCouplingType(ViSession vi, ViInt32 CouplingType);
/** Reads the input coupling (ZEMRO_ATTR_INPUT_COUPLING_TYPE).
 *  @param CouplingType  out: ZEMRO_VAL_INPUT_COUPLING_TYPE_*; not VI_NULL
 *  @sends  ":INP:COUP?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null CouplingType ("Null address for InputCouplingType"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than AC or DC
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetCouplingType(ViSession vi, ViInt32 *CouplingType);
/** Sets the input feed (ZEMRO_ATTR_INPUT_FEED).
 *  @param FEED  ZEMRO_VAL_INPUT_FEED_* (1 RF input, 2 amplitude reference)
 *  @sends  ":FEED RF" or ":FEED AREF"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "InputFEED"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFEED(ViSession vi, ViInt32 FEED);
/** Reads the input feed (ZEMRO_ATTR_INPUT_FEED).
 *  @param FEED  out: ZEMRO_VAL_INPUT_FEED_*; not VI_NULL
 *  @sends  ":FEED?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null FEED ("Null address for InputFEED"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than RF or AREF
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFEED(ViSession vi, ViInt32 *FEED);
/** Sets the amplitude reference fed to the input (ZEMRO_ATTR_INPUT_FEED_AREFERENCE).
 *  @param InputFEEDAreference  ZEMRO_VAL_INPUT_FEED_AREFERENCE_* (1 to 4)
 *  @sends  ":FEED:AREF REF500|REFCOMB|REF4800|OFF"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "InputFEEDAreference"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFEEDAreference(ViSession vi, ViInt32 InputFEEDAreference);
/** Reads the amplitude reference fed to the input (ZEMRO_ATTR_INPUT_FEED_AREFERENCE).
 *  @param InputFEEDAreference  out: ZEMRO_VAL_INPUT_FEED_AREFERENCE_*; not VI_NULL
 *  @sends  ":FEED:AREF?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null InputFEEDAreference ("Null address for InputFEEDAreference"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than REF500, REFCOMB, REF4800 or OFF
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFEEDAreference(ViSession vi, ViInt32 *InputFEEDAreference);
/** Sets the reference oscillator source (ZEMRO_ATTR_INPUT_ROSC_SOURCE).
 *  @param ROSCillatorSource  ZEMRO_VAL_INPUT_ROSC_SOURCE_* (1 internal, 2 external)
 *  @sends  ":ROSC:SOUR INT" or ":ROSC:SOUR EXT"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "InputROSCSource"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureROSCillatorSource(ViSession vi, ViInt32 ROSCillatorSource);
/** Reads the reference oscillator source (ZEMRO_ATTR_INPUT_ROSC_SOURCE).
 *  @param ROSCillatorSource  out: ZEMRO_VAL_INPUT_ROSC_SOURCE_*; not VI_NULL
 *  @sends  ":ROSC:SOUR?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null ROSCillatorSource ("Null address for InputROSCSource"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than INT or EXT
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetROSCillatorSource(ViSession vi, ViInt32 *ROSCillatorSource);
/** Sets the auxiliary IF output (ZEMRO_ATTR_AUX_OUTPUT).
 *  @param AUXOutput  ZEMRO_VAL_AUX_OUTPUT_* (1 SIF, 2 AIF, 3 off)
 *  @sends  "OUTP:AUX SIF|AIF|OFF" (no leading colon)
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "AUXOutput"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAUXOutput(ViSession vi, ViInt32 AUXOutput);
/** Reads the auxiliary IF output (ZEMRO_ATTR_AUX_OUTPUT).
 *  @param AUXOutput  out: ZEMRO_VAL_AUX_OUTPUT_*; not VI_NULL
 *  @sends  "OUTP:AUX?" (no leading colon) and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null AUXOutput ("Null address for AUXOutput"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than SIF, AIF or OFF
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAUXOutput(ViSession vi, ViInt32 *AUXOutput);
/** Sets the frequency of the SIF output (ZEMRO_ATTR_AUX_OUTPUT_SIF).
 *  @param SIF  frequency in Hz
 *  @sends  ":OUTPut:AUX:SIF <SIF>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency of the SIF output; label "AUXOutputSIF"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureSIF(ViSession vi, ViReal64 SIF);
/** Reads the frequency of the SIF output (ZEMRO_ATTR_AUX_OUTPUT_SIF).
 *  @param SIF  out: the frequency in Hz; not VI_NULL
 *  @sends  ":OUTP:AUX:SIF?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null SIF ("Null address for AUXOutputSIF"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetSIF(ViSession vi, ViReal64 *SIF);
/** Sets the frequency of the AIF output (ZEMRO_ATTR_AUX_OUTPUT_AIF).
 *  @param AIF  frequency in Hz
 *  @sends  ":OUTPut:AUX:AIF <AIF>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frequency of the AIF output; label "AUXOutputAIF"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAIF(ViSession vi, ViReal64 AIF);
/** Reads the frequency of the AIF output (ZEMRO_ATTR_AUX_OUTPUT_AIF).
 *  @param AIF  out: the frequency in Hz; not VI_NULL
 *  @sends  ":OUTP:AUX:AIF?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null AIF ("Null address for AUXOutputAIF"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAIF(ViSession vi, ViReal64 *AIF);
/** Sets the automatic IF gain switch (ZEMRO_ATTR_IF_AUTO_GAIN_SWITCH).
 *  @param IFAUTOGainSwitch  VI_TRUE for automatic IF gain
 *  @sends  ":IF:GAIN:AUTO <IFAUTOGainSwitch>"
 *  @errors none beyond those of every call; label "IFAUTOGainSwitch"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureIFAUTOGainSwitch(ViSession vi, ViBoolean IFAUTOGainSwitch);
/** Reads the automatic IF gain switch (ZEMRO_ATTR_IF_AUTO_GAIN_SWITCH).
 *  @param IFAUTOGainSwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  ":IF:GAIN:AUTO?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null IFAUTOGainSwitch ("Null address for IFAUTOGainSwitch"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetIFAUTOGainSwitch(ViSession vi, ViBoolean *IFAUTOGainSwitch);
/** Sets the level of the automatic IF gain (ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL).
 *  @param IFAUTOGainLevel  ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_* (1 +5 dB, 2 0 dB, 3 -5 dB, 0 -10 dB)
 *  @sends  ":IF:GAIN:AUTO:LEVEL 5|0|-5|-10"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "IFAUTOGainLevel"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureIFAUTOGainLevel(ViSession vi, ViInt32 IFAUTOGainLevel);
/** Reads the level of the automatic IF gain (ZEMRO_ATTR_IF_AUTO_GAIN_LEVEL).
 *  @param IFAUTOGainLevel  out: ZEMRO_VAL_IF_AUTO_GAIN_LEVEL_*; not VI_NULL
 *  @sends  ":IF:GAIN:AUTO:LEVEL?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null IFAUTOGainLevel ("Null address for IFAUTOGainLevel"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than 5, 0, -5 or -10
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetIFAUTOGainLevel(ViSession vi, ViInt32 *IFAUTOGainLevel);
/** Sets the level and then the slope of the RF-burst trigger (ZEMRO_ATTR_BURST_TRIGGER_LEVEL, _SLOPE).
 *  @param BurstTriggerLevel  absolute trigger level
 *  @param BurstTriggerSlope  ZEMRO_VAL_TRIGGER_SLOPE_* (1 positive, 2 negative)
 *  @sends  ":TRIG:RFB:LEV:ABS <BurstTriggerLevel>" then ":TRIG:RFB:SLOP POS|NEG"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level or another slope (a refused slope leaves the level sent); labels "BurstTriggerLevel" (2), "BurstTriggerSlope" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBurstTrigger(ViSession vi, ViReal64 BurstTriggerLevel, ViInt32 BurstTriggerSlope);
/** Gives the RF-burst trigger level last set through ZEMRO_ATTR_BURST_TRIGGER_LEVEL (never asked) and reads the slope.
 *  @param BurstTriggerLevel  out: the level last set with ZEMRO_ConfigureBurstTrigger or that attribute; not VI_NULL
 *  @param BurstTriggerSlope  out: ZEMRO_VAL_TRIGGER_SLOPE_*; not VI_NULL
 *  @sends  ":TRIG:RFB:SLOP?" and reads one word
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for BurstTriggerLevel", 3 "... for BurstTriggerSlope"), nothing sent; 0xBFFA0059 (unexpected response) for an answer other than POS or NEG
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBurstTrigger(ViSession vi, ViReal64 *BurstTriggerLevel, ViInt32 *BurstTriggerSlope);
/** Sets the frame trigger's sync source and then the level and slope of that source.
 *  The source picks the attributes: 1 ZEMRO_ATTR_FRAM_TRIGGER_SYNC_EXT1_LEVEL and _SLOPE,
 *  2 the _EXT2_ pair, 3 the _RFB_ pair; with any other source (4 is off) only the source is set.
 *  @param FRAMTriggerSYNC  ZEMRO_VAL_FRAM_TRIGGER_SYNC_* (1 external 1, 2 external 2, 3 RF burst, 4 off)
 *  @param FRAMTriggerLevel  trigger level of the source
 *  @param FRAMTriggerSlope  ZEMRO_VAL_TRIGGER_SLOPE_* (1 positive, 2 negative)
 *  @sends  ":TRIG:FRAM:SYNC EXT1|EXT2|RFB|OFF", then ":TRIG:EXT1:LEV <FRAMTriggerLevel>" and ":TRIG:EXT1:SLOP POS|NEG" (EXT2 for 2; ":TRIG:RFB:LEV:ABS ..." and ":TRIG:RFB:SLOP ..." for 3)
 *  @errors 0xBFFA0010 (invalid value) for a source outside 1..4 (nothing sent), a NaN or infinite level or another slope; labels "FRAMTriggerSYNC" (2), then "FRAMTriggerSYNC<source>Level" (2), "FRAMTriggerSYNC<source>Slope" (3) with EXT1, EXT2 or RFB
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTrigger(ViSession vi, ViInt32 FRAMTriggerSYNC, ViReal64 FRAMTriggerLevel, ViInt32 FRAMTriggerSlope);
/** Reads the frame trigger's sync source and then the level and slope of that source.
 *  For a source outside 1..3 only the source is read and the level and slope are left as they were.
 *  @param FRAMTriggerSYNC  out: ZEMRO_VAL_FRAM_TRIGGER_SYNC_*; not VI_NULL
 *  @param FRAMTriggerLevel  out: the source's trigger level; not VI_NULL
 *  @param FRAMTriggerSlope  out: ZEMRO_VAL_TRIGGER_SLOPE_*; not VI_NULL
 *  @sends  ":TRIG:FRAM:SYNC?", then ":TRIG:EXT1:LEV?" and ":TRIG:EXT1:SLOP?" (EXT2 for 2; ":TRIG:RFB:LEV:ABS?" and ":TRIG:RFB:SLOP?" for 3), reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "FRAMTriggerSYNC", 3 "FRAMTriggerLevel", 4 "FRAMTriggerSlope"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number or a keyword of its codes
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTrigger(ViSession vi, ViInt32 *FRAMTriggerSYNC, ViReal64 *FRAMTriggerLevel, ViInt32 *FRAMTriggerSlope);
/** Sets the frame trigger's period (ZEMRO_ATTR_FRAM_TRIGGER_PERIOD).
 *  @param FRAMTriggerPeriod  period in s
 *  @sends  ":TRIG:FRAM:PER <FRAMTriggerPeriod>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frame trigger's period; label "FRAMTriggerPeriod"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerPeriod(ViSession vi, ViReal64 FRAMTriggerPeriod);
/** Reads the frame trigger's period (ZEMRO_ATTR_FRAM_TRIGGER_PERIOD).
 *  @param FRAMTriggerPeriod  out: the period in s; not VI_NULL
 *  @sends  ":TRIG:FRAM:PER?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null FRAMTriggerPeriod ("Null address for FRAMTriggerPeriod"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerPeriod(ViSession vi, ViReal64 *FRAMTriggerPeriod);
/** Sets the frame trigger's offset (ZEMRO_ATTR_FRAM_TRIGGER_OFFSET).
 *  @param FRAMTriggerOffset  offset in s
 *  @sends  ":TRIG:FRAM:OFFS <FRAMTriggerOffset>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frame trigger's offset; label "FRAMTriggerOffset"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerOffset(ViSession vi, ViReal64 FRAMTriggerOffset);
/** Reads the frame trigger's offset (ZEMRO_ATTR_FRAM_TRIGGER_OFFSET).
 *  @param FRAMTriggerOffset  out: the offset in s; not VI_NULL
 *  @sends  ":TRIG:FRAM:OFFS?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null FRAMTriggerOffset ("Null address for FRAMTriggerOffset"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerOffset(ViSession vi, ViReal64 *FRAMTriggerOffset);
/** Sets the frame trigger's sync hold-off (ZEMRO_ATTR_FRAM_TRIGGER_HOLDOFF).
 *  @param FRAMTriggerHoldoff  hold-off in s
 *  @sends  ":TRIG:FRAM:SYNC:HOLD <FRAMTriggerHoldoff>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite frame trigger's sync hold-off; label "FRAMTriggerHoldoff"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFRAMTriggerHoldOff(ViSession vi, ViReal64 FRAMTriggerHoldoff);
/** Reads the frame trigger's sync hold-off (ZEMRO_ATTR_FRAM_TRIGGER_HOLDOFF).
 *  @param FRAMTriggerHoldOff  out: the hold-off in s; not VI_NULL
 *  @sends  ":TRIG:FRAM:SYNC:HOLD?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null FRAMTriggerHoldOff ("Null address for FRAMTriggerHoldoff"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFRAMTriggerHoldOff(ViSession vi, ViReal64 *FRAMTriggerHoldOff);
/** Sets the video trigger's delay switch and the delay (the delay whatever the switch).
 *  Sets ZEMRO_ATTR_VIDEO_TRIGGER_DELAY_SWITCH, then ZEMRO_ATTR_VIDEO_TRIGGER_DELAY.
 *  @param VideoTriggerDelaySwitch  VI_TRUE to delay the trigger
 *  @param VideoTriggerDelay  delay in s
 *  @sends  ":TRIG:VID:DEL:STAT <VideoTriggerDelaySwitch>", then ":TRIG:VID:DEL <VideoTriggerDelay>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite delay; labels "VideoTriggerDelaySwitch" (2), "VideoTriggerDelay" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureVideoTriggerDelay(ViSession vi, ViBoolean VideoTriggerDelaySwitch, ViReal64 VideoTriggerDelay);
/** Reads the video trigger's delay switch and the delay.
 *  @param VideoTriggerDelaySwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @param VideoTriggerDelay  out: the delay in s; not VI_NULL
 *  @sends  ":TRIG:VID:DEL:STAT?" then ":TRIG:VID:DEL?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for VideoTriggerDelaySwitch", 3 "... for VideoTriggerDelay"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetVideoTriggerDelay(ViSession vi, ViBoolean *VideoTriggerDelaySwitch, ViReal64 *VideoTriggerDelay);
/** Sets the external trigger's delay switch and the delay, the delay only when the switch is on.
 *  Sets ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY_SWITCH, then, only when External1TriggerDelaySwitch is VI_TRUE (1), ZEMRO_ATTR_EXTERNAL_TRIGGER_DELAY.
 *  @param External1TriggerDelaySwitch  VI_TRUE to delay the trigger
 *  @param External1TriggerDelay  delay in s; ignored unless External1TriggerDelaySwitch is VI_TRUE
 *  @sends  ":TRIG:EXT1:DEL:STAT <External1TriggerDelaySwitch>", then (switch VI_TRUE) ":TRIG:EXT1:DEL <External1TriggerDelay>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite delay; labels "External1TriggerDelaySwitch" (2), "External1TriggerDelay" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal1TriggerDelay(ViSession vi, ViBoolean External1TriggerDelaySwitch, ViReal64 External1TriggerDelay);
/** Reads the external trigger's delay switch and the delay.
 *  @param External1TriggerDelaySwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @param External1TriggerDelay  out: the delay in s; not VI_NULL
 *  @sends  ":TRIG:EXT1:DEL:STAT?" then ":TRIG:EXT1:DEL?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for External1TriggerDelaySwitch", 3 "... for External1TriggerDelay"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetExternal1TriggerDelay(ViSession vi, ViBoolean *External1TriggerDelaySwitch, ViReal64 *External1TriggerDelay);
/** Sets the second external trigger's delay switch and the delay, the delay only when the switch is on.
 *  Sets ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY_SWITCH, then, only when External2TriggerDelaySwitch is VI_TRUE (1), ZEMRO_ATTR_EXTERNAL2_TRIGGER_DELAY.
 *  @param External2TriggerDelaySwitch  VI_TRUE to delay the trigger
 *  @param External2TriggerDelay  delay in s; ignored unless External2TriggerDelaySwitch is VI_TRUE
 *  @sends  ":TRIG:EXT2:DEL:STAT <External2TriggerDelaySwitch>", then (switch VI_TRUE) ":TRIG:EXT2:DEL <External2TriggerDelay>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite delay; labels "External2TriggerDelaySwitch" (2), "External2TriggerDelay" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureExternal2TriggerDelay(ViSession vi, ViBoolean External2TriggerDelaySwitch, ViReal64 External2TriggerDelay);
/** Reads the second external trigger's delay switch and the delay.
 *  @param External2TriggerDelaySwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @param External2TriggerDelay  out: the delay in s; not VI_NULL
 *  @sends  ":TRIG:EXT2:DEL:STAT?" then ":TRIG:EXT2:DEL?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for External2TriggerDelaySwitch", 3 "... for External2TriggerDelay"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetExternal2TriggerDelay(ViSession vi, ViBoolean *External2TriggerDelaySwitch, ViReal64 *External2TriggerDelay);
/** Sets the RF-burst trigger's delay switch and the delay, the delay only when the switch is on.
 *  Sets ZEMRO_ATTR_BURST_TRIGGER_DELAY_SWITCH, then, only when BurstTriggerDelaySwitch is VI_TRUE (1), ZEMRO_ATTR_BURST_TRIGGER_DELAY.
 *  @param BurstTriggerDelaySwitch  VI_TRUE to delay the trigger
 *  @param BurstTriggerDelay  delay in s; ignored unless BurstTriggerDelaySwitch is VI_TRUE
 *  @sends  ":TRIG:RFB:DEL:STAT <BurstTriggerDelaySwitch>", then (switch VI_TRUE) ":TRIG:RFB:DEL <BurstTriggerDelay>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite delay; labels "BurstTriggerDelaySwitch" (2), "BurstTriggerDelay" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureBurstTriggerDelay(ViSession vi, ViBoolean BurstTriggerDelaySwitch, ViReal64 BurstTriggerDelay);
/** Reads the RF-burst trigger's delay switch and the delay.
 *  @param BurstTriggerDelaySwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @param BurstTriggerDelay  out: the delay in s; not VI_NULL
 *  @sends  ":TRIG:RFB:DEL:STAT?" then ":TRIG:RFB:DEL?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for BurstTriggerDelaySwitch", 3 "... for BurstTriggerDelay"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetBurstTriggerDelay(ViSession vi, ViBoolean *BurstTriggerDelaySwitch, ViReal64 *BurstTriggerDelay);
/** Sets the ADC dither: automatic, or a fixed setting.
 *  Sets ZEMRO_ATTR_ADC_DITHER_AUTO, then, only when ADCDitherAuto is VI_FALSE (0), ZEMRO_ATTR_ADC_DITHER.
 *  @param ADCDitherAuto  VI_TRUE for the automatic dither
 *  @param ADCDither  ZEMRO_VAL_ADC_DITHER_* (1 off, 2 on, 3 high); ignored unless ADCDitherAuto is VI_FALSE
 *  @sends  ":ADC:DITH:AUTO <ADCDitherAuto>", then (flag VI_FALSE) ":ADC:DITH OFF|ON|HIGH"
 *  @errors 0xBFFA0010 (invalid value) for a dither outside its codes; labels "ADCDitherAuto" (2), "ADCDither" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureADCDither(ViSession vi, ViBoolean ADCDitherAuto, ViInt32 ADCDither);
/** Reads the automatic switch and the ADC dither.
 *  @param ADCDitherAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param ADCDither  out: ZEMRO_VAL_ADC_DITHER_*; not VI_NULL
 *  @sends  ":ADC:DITH:AUTO?" then ":ADC:DITH?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for ADCDitherAuto", 3 "... for ADCDither"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer, or an answer other than OFF, ON or HIGH
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetADCDither(ViSession vi, ViBoolean *ADCDitherAuto, ViInt32 *ADCDither);
/** Sets the average count (ZEMRO_ATTR_AVERAGE_COUNT).
 *  @param AverageCount  number of sweeps averaged
 *  @sends  ":AVER:COUN <AverageCount>"
 *  @errors none beyond those of every call; label "AverageCount"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageCount(ViSession vi, ViInt32 AverageCount);
/** Reads the average count (ZEMRO_ATTR_AVERAGE_COUNT).
 *  @param AverageCount  out: the average count; not VI_NULL
 *  @sends  ":AVER:COUN?" and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null AverageCount ("Null address for AverageCount"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageCount(ViSession vi, ViInt32 *AverageCount);
/** Sets the average type: automatic, or a fixed type.
 *  Sets ZEMRO_ATTR_AVERAGE_TYPE_AUTO, then, only when AverageTypeAuto is VI_FALSE (0), ZEMRO_ATTR_AVERAGE_TYPE.
 *  @param AverageTypeAuto  VI_TRUE for the automatic average type
 *  @param AverageType  ZEMRO_VAL_AVERAGE_TYPE_* (1 RMS, 2 log, 3 scalar); ignored unless AverageTypeAuto is VI_FALSE
 *  @sends  ":AVER:TYPE:AUTO <AverageTypeAuto>", then (flag VI_FALSE) ":AVER:TYPE RMS|LOG|SCAL"
 *  @errors 0xBFFA0010 (invalid value) for a type outside its codes; labels "AverageTypeAuto" (2), "AverageType" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureAverageType(ViSession vi, ViBoolean AverageTypeAuto, ViInt32 AverageType);
/** Reads the automatic switch and the average type.
 *  @param AverageTypeAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param AverageType  out: ZEMRO_VAL_AVERAGE_TYPE_*; not VI_NULL
 *  @sends  ":AVER:TYPE:AUTO?" then ":AVER:TYPE?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for AverageTypeAuto", 3 "... for AverageType"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer, or an answer other than RMS, LOG or SCAL
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetAverageType(ViSession vi, ViBoolean *AverageTypeAuto, ViInt32 *AverageType);
/** Sets the phase-noise optimisation of the synthesizer: automatic, or a fixed setting.
 *  Sets ZEMRO_ATTR_PHASENOISE_OPT_AUTO, then, only when PhaseNoiseOptAuto is VI_FALSE (0), ZEMRO_ATTR_PHASENOISE_OPT.
 *  @param PhaseNoiseOptAuto  VI_TRUE for the automatic optimisation
 *  @param PhaseNoiseOptType  the optimisation, sent as given; ignored unless PhaseNoiseOptAuto is VI_FALSE
 *  @sends  ":FREQ:SYNT:AUTO <PhaseNoiseOptAuto>", then (flag VI_FALSE) ":FREQ:SYNT <PhaseNoiseOptType>"
 *  @errors none beyond those of every call; labels "PhaseNoiseOptAuto" (2), "PhaseNoiseOptType" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePhaseNoiseOpt(ViSession vi, ViBoolean PhaseNoiseOptAuto, ViInt32 PhaseNoiseOptType);
/** Reads the automatic switch and the phase-noise optimisation.
 *  @param PhaseNoiseOptAuto  out: the switch as the instrument answers it; not VI_NULL
 *  @param PhaseNoiseOptType  out: the optimisation; not VI_NULL
 *  @sends  ":FREQ:SYNT:AUTO?" then ":FREQ:SYNT?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for PhaseNoiseOptAuto", 3 "... for PhaseNoiseOptType"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPhaseNoiseOpt(ViSession vi, ViBoolean *PhaseNoiseOptAuto, ViInt32 *PhaseNoiseOptType);
/** Sets the YIG preselector switch (ZEMRO_ATTR_PRESELECTER_SWITCH).
 *  @param PreselectorSwitch  VI_TRUE to use the preselector
 *  @sends  "INP:FILT:YIG <PreselectorSwitch>" (no leading colon)
 *  @errors none beyond those of every call; label "PreselectorSwitch"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigurePreselectorSwitch(ViSession vi, ViBoolean PreselectorSwitch);
/** Reads the YIG preselector switch (ZEMRO_ATTR_PRESELECTER_SWITCH).
 *  @param PreselectorSwitch  out: the switch as the instrument answers it; not VI_NULL
 *  @sends  "INP:FILT:YIG?" (no leading colon) and reads the reply
 *  @errors 0xBFFA000F (invalid parameter) for a null PreselectorSwitch ("Null address for PreselectorSwitch"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not an integer
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetPreselectorSwitch(ViSession vi, ViBoolean *PreselectorSwitch);
/** Sets the n-dB bandwidth measurement switch, and the n-dB level only when that switch is VI_FALSE (0).
 *  Sets ZEMRO_ATTR_NDB_AUTO, then, only when NDBAuto is VI_FALSE, ZEMRO_ATTR_NDB.
 *  @param NDBAuto  the measurement switch (VI_TRUE on)
 *  @param NDB  the level in dB below the peak; ignored unless NDBAuto is VI_FALSE
 *  @sends  ":CALC:BWID <NDBAuto>", then (switch VI_FALSE) ":CALC:BWID:NDB <NDB>"
 *  @errors 0xBFFA0010 (invalid value) for a NaN or infinite level; labels "NDBAuto" (2), "NDB" (3)
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureNDB(ViSession vi, ViBoolean NDBAuto, ViReal64 NDB);
/** Reads the n-dB level and the bandwidth measured at it.  Takes no session lock.
 *  Another thread's call on the session can come between the two reads.
 *  @param NDB  out: the level in dB below the peak; not VI_NULL
 *  @param NDBResult  out: the measured bandwidth in Hz; not VI_NULL
 *  @sends  ":CALC:BWID:NDB?" then ":CALC:BWID:RES?", reading each reply
 *  @errors 0xBFFA000F (invalid parameter) for a null output (2 "Null address for NDB", 3 "... for NDBResult"), nothing sent; 0xBFFA0059 (unexpected response) for a reply that is not a number
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetNDB(ViSession vi, ViReal64 *NDB, ViReal64 *NDBResult);
/** Restarts, pauses or resumes the sweep (ZEMRO_ATTR_MEASURE_CONTROL_TYPE, written only).
 *  @param MeasureControlType  ZEMRO_VAL_MEASURE_CONTROL_TYPE_* (1 restart, 2 pause, 3 resume)
 *  @sends  ":INIT:REST", ":INIT:PAUS" or ":INIT:RES"
 *  @errors 0xBFFA0010 (invalid value) for another value, nothing sent; label "MeasureControlType"
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureMeasureControl(ViSession vi, ViInt32 MeasureControlType);

/* Direct commands: all couplings back to automatic; full, previous or zero
 * span; the resolution filter's type.  They are sent also while simulating
 * (and then fail), with no status check. */
/** Couples all settings back to automatic (bandwidths, sweep time, attenuation).
 *  The next get of the resolution and video bandwidth, the sweep time, the
 *  attenuation and their auto flags asks the instrument.
 *  @sends  ":COUPle ALL"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureCoupleAll(ViSession vi);
/** Sets the full span of the instrument.
 *  The next get of ZEMRO_ATTR_FREQUENCY_START and _STOP asks the instrument.
 *  @sends  ":FREQ:SPAN:FULL"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyFullSpan(ViSession vi);
/** Goes back to the span before the last span change.
 *  The next get of ZEMRO_ATTR_FREQUENCY_START and _STOP asks the instrument.
 *  @sends  ":FREQ:SPAN:PREV"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyPrevSpan(ViSession vi);
/** Sets zero span (a time-domain sweep at the centre frequency).
 *  The next get of ZEMRO_ATTR_FREQUENCY_START and _STOP asks the instrument.
 *  @sends  ":FREQ:SPAN 0Hz"
 *  @errors 0xBFFF000E (invalid I/O handle) while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFrequencyZeroSpan(ViSession vi);
/** Sets the resolution filter's type (3 dB, 6 dB, impulse or noise bandwidth); no attribute.
 *  @param filterBand  ZEMRO_VAL_FILTER_BAND_* (1 DB3, 2 DB6, 3 impulse, 4 noise)
 *  @sends  ":BAND:TYPE DB3|DB6|IMP|NOIS"
 *  @errors 0xBFFA0F06 (value not in table) for another value, nothing sent; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_ConfigureFilterBand(ViSession vi, ViInt32 filterBand);
/** Reads the resolution filter's type; no attribute.
 *  @param filterBand  out: ZEMRO_VAL_FILTER_BAND_*; not VI_NULL; left as it was for an unknown answer
 *  @sends  ":BAND:TYPE?" and reads one word
 *  @errors 0xBFFA000F (invalid parameter) for a null filterBand, nothing sent; 0xBFFA0F07 (keyword not in table) for an answer other than DB3, DB6, IMP or NOIS; 0xBFFF000E while simulating
 */
ZEMRO_EXPORT ViStatus _VI_FUNC ZEMRO_GetFilterBand(ViSession vi, ViInt32 *filterBand);

#ifdef __cplusplus
}
#endif

#endif /* ZEMRO_H */
