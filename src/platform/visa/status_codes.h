// SPDX-License-Identifier: MIT
// Every status this I/O layer can return, with its text, stated once.
#pragma once

#include "visa.h"

// Holds the status codes and their texts as an X-macro: the caller passes a two-argument macro,
// which is applied to one entry after another. Nothing separates the entries, so that macro has to
// bring its own comma or semicolon, as the one in status_codes.cpp does. A code added here appears
// in both statusText and statusName; one left out gives nullptr from both. Every line but the last
// must end in a backslash, and a // comment inside the list would swallow the entries after it,
// because the lines are joined before comments are removed.
#define ZEMRO_VISA_STATUS_LIST(X) \
    X(VI_SUCCESS, "Operation completed successfully.") \
    X(VI_SUCCESS_EVENT_EN, "Specified event is already enabled for at least one of the specified mechanisms.") \
    X(VI_SUCCESS_EVENT_DIS, "Specified event is already disabled for at least one of the specified mechanisms.") \
    X(VI_SUCCESS_QUEUE_EMPTY, "Operation completed successfully, but queue was already empty.") \
    X(VI_SUCCESS_QUEUE_NEMPTY, "Wait terminated successfully on receipt of an event notification. There is at least one more event object of the requested type(s) available for this session.") \
    X(VI_SUCCESS_TERM_CHAR, "The specified termination character was read.") \
    X(VI_SUCCESS_MAX_CNT, "The number of bytes read is equal to the input count.") \
    X(VI_WARN_NSUP_ATTR_STATE, "Although the specified state of the attribute is valid, it is not supported by this implementation.") \
    X(VI_WARN_UNKNOWN_STATUS, "The status code passed to the operation could not be interpreted.") \
    X(VI_WARN_NSUP_BUF, "The specified buffer is not supported.") \
    X(VI_SUCCESS_NESTED_SHARED, "Operation completed successfully, and this session has nested shared locks.") \
    X(VI_SUCCESS_NESTED_EXCLUSIVE, "Operation completed successfully, and this session has nested exclusive locks.") \
    X(VI_ERROR_SYSTEM_ERROR, "Unknown system error (miscellaneous error).") \
    X(VI_ERROR_INV_OBJECT, "The given session or object reference is invalid.") \
    X(VI_ERROR_RSRC_LOCKED, "Specified type of lock cannot be obtained, or specified operation cannot be performed, because the resource is locked.") \
    X(VI_ERROR_INV_EXPR, "Invalid expression specified for search.") \
    X(VI_ERROR_INV_LOCK_TYPE, "The specified type of lock is not supported by this resource.") \
    X(VI_ERROR_INV_ACCESS_KEY, "The access key to the resource associated with this session is invalid.") \
    X(VI_ERROR_SESN_NLOCKED, "The current session did not have any lock on the resource.") \
    X(VI_ERROR_RSRC_NFOUND, "Insufficient location information or the requested device or resource is not present in the system (connection refused, unreachable or timed out).") \
    X(VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error.") \
    X(VI_ERROR_INV_ACC_MODE, "Invalid access mode.") \
    X(VI_ERROR_INV_EVENT, "Specified event type is not supported by the resource.") \
    X(VI_ERROR_INV_MECH, "Invalid mechanism specified.") \
    X(VI_ERROR_HNDLR_NINSTALLED, "A handler was not installed.") \
    X(VI_ERROR_INV_HNDLR_REF, "The given handler reference is either invalid or was not installed.") \
    X(VI_ERROR_NENABLED, "You must be enabled for events of the specified type in order to receive them.") \
    X(VI_ERROR_ABORT, "User abort occurred during transfer (the session was terminated from another thread).") \
    X(VI_ERROR_TMO, "Timeout expired before operation completed.") \
    X(VI_ERROR_CLOSING_FAILED, "Unable to deallocate the previously allocated data structures corresponding to this session or object reference.") \
    X(VI_ERROR_NSUP_ATTR, "The specified attribute is not defined or supported by the referenced session, event, or find list.") \
    X(VI_ERROR_NSUP_ATTR_STATE, "The specified state of the attribute is not valid, or is not supported as defined by the session, event, or find list.") \
    X(VI_ERROR_ATTR_READONLY, "The specified attribute is Read Only.") \
    X(VI_ERROR_RAW_WR_PROT_VIOL, "Violation of raw write protocol occurred during transfer.") \
    X(VI_ERROR_RAW_RD_PROT_VIOL, "Violation of raw read protocol occurred during transfer.") \
    X(VI_ERROR_OUTP_PROT_VIOL, "Device reported an output protocol error during transfer.") \
    X(VI_ERROR_INP_PROT_VIOL, "Device reported an input protocol error during transfer.") \
    X(VI_ERROR_ALLOC, "Insufficient system resources to perform necessary memory allocation.") \
    X(VI_ERROR_INV_MASK, "Invalid buffer mask specified.") \
    X(VI_ERROR_IO, "Could not perform operation because of I/O error.") \
    X(VI_ERROR_INV_FMT, "A format specifier in the format string is invalid.") \
    X(VI_ERROR_NSUP_FMT, "A format specifier in the format string is not supported.") \
    X(VI_ERROR_NSUP_OPER, "The given session or object reference does not support this operation (no transport for this resource class in this library yet).") \
    X(VI_ERROR_USER_BUF, "A specified user buffer is not valid or cannot be accessed for the required size.") \
    X(VI_ERROR_INV_PARAMETER, "The value of some parameter (which parameter is not known) is invalid.") \
    X(VI_ERROR_INV_PROT, "The protocol specified is invalid.") \
    X(VI_ERROR_INV_SIZE, "The specified size is invalid.") \
    X(VI_ERROR_NIMPL_OPER, "The given operation is not implemented.") \
    X(VI_ERROR_INV_LENGTH, "Invalid length specified.") \
    X(VI_ERROR_INV_MODE, "The value specified by the mode parameter is invalid.") \
    X(VI_ERROR_LIBRARY_NFOUND, "A code library required by VISA could not be located or loaded.") \
    X(VI_ERROR_CONN_LOST, "The connection for the given session has been lost.") \
    X(VI_ERROR_MACHINE_NAVAIL, "The remote machine does not exist or is not accepting any connections.")

namespace zemro::visa {

// The text of a status code of this layer, or nullptr when it has none.
const char *statusText(ViStatus status);
// The symbolic name ("VI_ERROR_TMO"), or nullptr; used by the I/O trace.
const char *statusName(ViStatus status);

}  // namespace zemro::visa
