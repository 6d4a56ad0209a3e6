// SPDX-License-Identifier: MIT
/* Scalar types of the instrument-control world (VISA / IVI-C), declared by this
 * library so that it needs no vendor runtime.  The sizes are those every
 * VISA/IVI-C program relies on: ViSession/ViStatus/ViAttr are 32 bits,
 * ViBoolean 16 bits, ViReal64 an IEEE double. */
#ifndef ZEMRO_VI_TYPES_H
#define ZEMRO_VI_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef int64_t ViInt64;
typedef uint64_t ViUInt64;
typedef char ViChar;
typedef unsigned char ViByte;
typedef ViUInt16 ViBoolean;
typedef double ViReal64;
typedef float ViReal32;
typedef void *ViAddr;

typedef ViChar *ViString;
typedef const ViChar *ViConstString;
typedef ViChar *ViRsrc;
typedef const ViChar *ViConstRsrc;
typedef ViByte *ViBuf;
typedef const ViByte *ViConstBuf;
typedef ViByte *ViPBuf;
typedef ViInt32 *ViPInt32;
typedef ViUInt32 *ViPUInt32;
typedef ViUInt16 *ViPUInt16;
typedef ViInt16 *ViPInt16;
typedef ViReal64 *ViPReal64;
typedef ViBoolean *ViPBoolean;
typedef ViChar *ViPString;
typedef ViAddr *ViPAddr;

typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViSession *ViPSession;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
typedef ViUInt64 ViAttrState;
typedef ViAttrState *ViPAttrState;
typedef ViInt32 ViEventType;
typedef ViUInt32 ViEvent;

#define VI_NULL 0
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)

#ifndef _VI_FUNC
#define _VI_FUNC
#endif
#ifndef _VI_FUNCC
#define _VI_FUNCC
#endif
#ifndef _VI_FUNCH
#define _VI_FUNCH
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZEMRO_VI_TYPES_H */
