// SPDX-License-Identifier: MIT
// Instrument I/O: the VPP-4.3 operations, attributes and status codes this
// library uses, declared here from the published standard.  Only the subset
// the driver and its tools need; the values are the published ones.
#pragma once

#include <stdarg.h>

#include "vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Gives C and C++ callers one flat interface to instruments, with handles, status codes,
// attributes and operations. Work starts with viOpenDefaultRM, whose session goes to viOpen or
// viFindRsrc, and the handles they yield go back through viClose. Operations return a ViStatus
// whose sign carries the outcome: errors are negative, while completion codes are zero or
// positive. The transports below report with the same codes, so a failure can be tested as `st <
// VI_SUCCESS` at either level.
typedef va_list ViVAList;
typedef ViUInt16 ViEventFilter;
typedef ViEventType *ViPEventType;
typedef ViEvent *ViPEvent;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;
typedef ViObject ViFindList;
typedef ViFindList *ViPFindList;
typedef ViStatus(_VI_FUNCH *ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

// ---- completion codes -------------------------------------------------------
#define VI_SUCCESS_EVENT_EN ((ViStatus)0x3FFF0002)
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004)
#define VI_SUCCESS_QUEUE_NEMPTY ((ViStatus)0x3FFF0080)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
// The count was filled before the message ended, so more of it may still be waiting. Like the
// other positive codes this is a success, and a test for equality with VI_SUCCESS would take a
// good read for a failure.
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085)
#define VI_WARN_NSUP_BUF ((ViStatus)0x3FFF0088)
// The nested codes report a lock that this session already held; each such viLock needs an unlock
// of its own before the lock is let go.
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009A)

// ---- errors -------------------------------------------------------------------
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
// Besides a lock held by another client, this is what opening a USB-TMC node returns when open(2)
// fails with EBUSY.
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000F)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009C)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028)
#define VI_ERROR_INV_HNDLR_REF ((ViStatus)0xBFFF0029)
#define VI_ERROR_NENABLED ((ViStatus)0xBFFF002F)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013)
// The cast turns the unsigned literal negative: 0xBFFF0015 becomes -1073807339. The USB-TMC
// transport also returns it without starting a transfer when the deadline has already passed.
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001E)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001F)
#define VI_ERROR_RAW_WR_PROT_VIOL ((ViStatus)0xBFFF0034)
#define VI_ERROR_RAW_RD_PROT_VIOL ((ViStatus)0xBFFF0035)
#define VI_ERROR_OUTP_PROT_VIOL ((ViStatus)0xBFFF0036)
#define VI_ERROR_INP_PROT_VIOL ((ViStatus)0xBFFF0037)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003C)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003D)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_INV_FMT ((ViStatus)0xBFFF003F)
#define VI_ERROR_NSUP_FMT ((ViStatus)0xBFFF0041)
// Between transport and session this is also a signal to fall back: without a serial poll the
// session asks "*STB?", and without an instrument lock it keeps the lock among this process's
// sessions.
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078)
#define VI_ERROR_INV_PROT ((ViStatus)0xBFFF0079)
#define VI_ERROR_INV_SIZE ((ViStatus)0xBFFF007B)
#define VI_ERROR_NIMPL_OPER ((ViStatus)0xBFFF0081)
#define VI_ERROR_INV_LENGTH ((ViStatus)0xBFFF0083)
#define VI_ERROR_INV_MODE ((ViStatus)0xBFFF0091)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009E)
// The USB-TMC transport gives this for any read or write after its close, and for an empty read
// that carries no end-of-message mark.
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6)
#define VI_ERROR_MACHINE_NAVAIL ((ViStatus)0xBFFF00A7)

// ---- attributes -------------------------------------------------------------
#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001)
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002)
#define VI_ATTR_RSRC_IMPL_VERSION ((ViAttr)0x3FFF0003)
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004)
#define VI_ATTR_RSRC_SPEC_VERSION ((ViAttr)0x3FFF0170)
#define VI_ATTR_RSRC_MANF_NAME ((ViAttr)0xBFFF0174)
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016)
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001A)
#define VI_ATTR_IO_PROT ((ViAttr)0x3FFF001C)
#define VI_ATTR_RD_BUF_OPER_MODE ((ViAttr)0x3FFF002A)
#define VI_ATTR_RD_BUF_SIZE ((ViAttr)0x3FFF002B)
#define VI_ATTR_WR_BUF_OPER_MODE ((ViAttr)0x3FFF002D)
#define VI_ATTR_WR_BUF_SIZE ((ViAttr)0x3FFF002E)
#define VI_ATTR_SUPPRESS_END_EN ((ViAttr)0x3FFF0036)
// VI_ATTR_TERMCHAR only holds the character; reads stop at it only while this attribute is true.
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176)
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195)
#define VI_ATTR_TCPIP_HOSTNAME ((ViAttr)0xBFFF0196)
#define VI_ATTR_TCPIP_PORT ((ViAttr)0x3FFF0197)
#define VI_ATTR_TCPIP_DEVICE_NAME ((ViAttr)0xBFFF0199)
#define VI_ATTR_TCPIP_NODELAY ((ViAttr)0x3FFF019A)
#define VI_ATTR_TCPIP_KEEPALIVE ((ViAttr)0x3FFF019B)
#define VI_ATTR_MAX_QUEUE_LENGTH ((ViAttr)0x3FFF0005)
#define VI_ATTR_EVENT_TYPE ((ViAttr)0x3FFF4010)
#define VI_ATTR_STATUS ((ViAttr)0x3FFF4025)

// ---- events -------------------------------------------------------------------
#define VI_EVENT_SERVICE_REQ ((ViEventType)0x3FFF200B)
#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFF)
// Mechanisms are bits and may be joined: VI_QUEUE | VI_HNDLR is 3 and asks for both deliveries.
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF

// ---- attribute values and masks ---------------------------------------------
#define VI_TMO_IMMEDIATE 0L
// Deadline::after tests for this value before it adds milliseconds; taken as a number it would be
// a limit of about 49.7 days. Zero, by contrast, gives a deadline that is due at once.
#define VI_TMO_INFINITE 0xFFFFFFFFUL
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
#define VI_FLUSH_ON_ACCESS 1
#define VI_FLUSH_WHEN_FULL 2
// The flush modes are plain values, not bits: 3 is a mode of its own and not the first two
// together.
#define VI_FLUSH_DISABLE 3
// From here to VI_IO_OUT_BUF_DISCARD each value is a separate bit, so one mask can name several
// buffers: VI_READ_BUF | VI_WRITE_BUF is 3.
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128
#define VI_PROT_NORMAL 1
#define VI_PROT_4882_STRS 4
#define VI_INTF_TCPIP 6
// The find operations take no size for `desc`, so the caller must provide a buffer of at least
// this many characters.
#define VI_FIND_BUFLEN 256

// ---- operations ---------------------------------------------------------------
ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi);
// `timeout` bounds the opening only; later reads and writes go by VI_ATTR_TMO_VALUE.
ViStatus _VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus _VI_FUNC viClose(ViObject vi);
ViStatus _VI_FUNC viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
// `attrValue` is untyped, so it must point to storage of the attribute's own type: a ViUInt16 for
// VI_ATTR_TCPIP_PORT, a ViUInt32 for VI_ATTR_TMO_VALUE, a character buffer for a name. Too small a
// variable lets the write run into its neighbours.
ViStatus _VI_FUNC viGetAttribute(ViObject vi, ViAttr attrName, void *attrValue);
ViStatus _VI_FUNC viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
ViStatus _VI_FUNC viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus _VI_FUNC viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus _VI_FUNC viClear(ViSession vi);
ViStatus _VI_FUNC viReadSTB(ViSession vi, ViPUInt16 status);
ViStatus _VI_FUNC viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus _VI_FUNC viFlush(ViSession vi, ViUInt16 mask);
ViStatus _VI_FUNC viTerminate(ViObject vi, ViUInt16 degree, ViUInt32 jobId);
// Variadic operations use _VI_FUNCC because the caller must clean up a variable argument list. The
// viV forms take a started va_list, which the caller must not read again after the call, only end.
ViStatus _VI_FUNCC viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus _VI_FUNC viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus _VI_FUNCC viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus _VI_FUNC viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);
ViStatus _VI_FUNCC viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
ViStatus _VI_FUNC viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
ViStatus _VI_FUNC viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus _VI_FUNC viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
// An event returned through `outContext` belongs to the caller, who releases it with viClose.
ViStatus _VI_FUNC viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                                ViPEvent outContext);
ViStatus _VI_FUNC viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
// The handler and `userHandle` together identify the installation, so both must match what
// viInstallHandler was given.
ViStatus _VI_FUNC viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
ViStatus _VI_FUNC viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                         ViKeyId accessKey);
ViStatus _VI_FUNC viUnlock(ViSession vi);
ViStatus _VI_FUNC viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params);
// The network's instruments (find.h): a VXI-11 broadcast and DNS-SD, for
// one second; the list is closed with viClose.
ViStatus _VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[]);
// viFindRsrc already delivers the first match in its own `desc`, so a count of 3 leaves two calls
// to make here.
ViStatus _VI_FUNC viFindNext(ViFindList vi, ViChar desc[]);

#ifdef __cplusplus
}
#endif
