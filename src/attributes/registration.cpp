// SPDX-License-Identifier: MIT
// ZEMRO_InitAttributes: the inherent values, then every row table in order,
// then the invalidations.  One engine call per step; the first negative
// status ends registration and is returned unchanged.
#include "attributes/attribute_rows.h"
#include "attributes/callback_forms.h"
#include "session/internal.h"

namespace zemro {

namespace {

// The result type comes from the row's special pointer, so the generic callback must convert to
// that same type or the call does not compile. The type of the form argument chooses between the
// read and write overloads.
template <class Special, class Generic>
Special pick(ReadForm form, Special special, Generic generic)
{
    // None leaves the engine with no function to call for this direction.
    if (form == ReadForm::None) return nullptr;
    // The forms other than None and Special, Fixed among them, share the generic callback.
    return form == ReadForm::Special ? special : generic;
}
template <class Special, class Generic>
Special pick(WriteForm form, Special special, Generic generic)
{
    if (form == WriteForm::None) return nullptr;
    return form == WriteForm::Special ? special : generic;
}

// A fixed read answers its constant without I/O, so it is served also while
// the session simulates; the engine would otherwise answer the default
// (0) for the trace, division and marker counts.
IviAttrFlags registeredFlags(const AttributeRow &row)
{
    return row.read.form == ReadForm::Fixed ? row.flags | IVI_VAL_USE_CALLBACKS_FOR_SIMULATION : row.flags;
}

// Turns one row into the single engine call that fits its type and passes the status on as it is,
// warnings included; registerRows decides what counts as a failure.
ViStatus registerRow(ViSession vi, const AttributeRow &row)
{
    const ReadForm rf = row.read.form;
    const WriteForm wf = row.write.form;
    const IviAttrFlags flags = registeredFlags(row);
    // Asked of the row instead of taken from its table field, because a row may keep a table for
    // translation alone, as the sweep type does.
    const IviRangeTablePtr table = row.registeredTable();
    switch (row.type) {
    case AttrType::Int32: {
        // The special member is read whatever the row's form is, but pick gives it back only for
        // Special.
        auto rd = pick(rf, row.read.special.int32, &rowReadViInt32);
        auto wr = pick(wf, row.write.special.int32, &rowWriteViInt32);
        // A non-null repCap makes this a repeated attribute under that capability name; the other
        // types have no such branch.
        if (row.repCap != nullptr)
            return Ivi_AddRepeatedAttributeViInt32(vi, row.repCap, row.id, row.name,
                                                   static_cast<ViInt32>(row.numericDefault), flags, rd, wr,
                                                   table);
        return Ivi_AddAttributeViInt32(vi, row.id, row.name, static_cast<ViInt32>(row.numericDefault),
                                       flags, rd, wr, table);
    }
    case AttrType::Real64:
        // The closing 0 leaves the compare precision at the engine's default.
        return Ivi_AddAttributeViReal64(vi, row.id, row.name, row.numericDefault, flags,
                                        pick(rf, row.read.special.real64, &rowReadViReal64),
                                        pick(wf, row.write.special.real64, &rowWriteViReal64), table, 0);
    case AttrType::Boolean:
        // Boolean and string attributes take no range table in the engine's interface, so the
        // table goes unused in both branches.
        return Ivi_AddAttributeViBoolean(vi, row.id, row.name, static_cast<ViBoolean>(row.numericDefault),
                                         flags, pick(rf, row.read.special.boolean, &rowReadViBoolean),
                                         pick(wf, row.write.special.boolean, &rowWriteViBoolean));
    case AttrType::String:
        return Ivi_AddAttributeViString(vi, row.id, row.name, row.textDefault, flags,
                                        pick(rf, row.read.special.string, &rowReadViString),
                                        pick(wf, row.write.special.string, &rowWriteViString));
    case AttrType::Session:
        // Session and address attributes have no callbacks, so the row's read and write forms play
        // no part.
        return Ivi_AddAttributeViSession(vi, row.id, row.name, static_cast<ViSession>(row.numericDefault),
                                         flags, nullptr, nullptr);
    case AttrType::Addr:
        return Ivi_AddAttributeViAddr(vi, row.id, row.name, nullptr, flags, nullptr, nullptr);
    // An Int64 row leaves the switch and gets the error below, which stops registration at that
    // row.
    case AttrType::Int64:
        break;
    }
    return IVI_ERROR_INVALID_PARAMETER;
}

// An inherent attribute whose read callback must run also while simulating:
// get flags, set them back with the simulation bit, install the callback.
ViStatus simulatedStringCallback(ViSession vi, ViAttr id, ReadAttrViString_CallbackPtr callback)
{
    IviAttrFlags flags = 0;
    ViStatus s = Ivi_GetAttributeFlags(vi, id, &flags);
    if (s < 0) return s;
    // The bit is added to the flags just fetched; writing it alone would clear the attribute's
    // other flags.
    s = Ivi_SetAttributeFlags(vi, id, flags | IVI_VAL_USE_CALLBACKS_FOR_SIMULATION);
    if (s < 0) return s;
    return Ivi_SetAttrReadCallbackViString(vi, id, callback);
}

// Adjacent literals join into one string, so the comma closing each line but the last is needed:
// without it two group names would fuse into one.
constexpr const char *kGroupCapabilities =
    "IviSpecAnBase,IviSpecAnMultitrace,IviSpecAnMarker,IviSpecAnTrigger,IviSpecAnExternalTrigger,"
    "IviSpecAnSendSoftwareTrigger,IviSpecAnVideoTrigger,IviSpecAnDisplay,IviSpecAnMarkerType,"
    "IviSpecAnDeltaMarker,IviSpecAnExternalMixer,IviSpecAnPreselector";

ViStatus inherentSteps(ViSession vi)
{
    ViStatus s;
    // Installed directly, so unlike the firmware, manufacturer and model callbacks it gets no
    // simulation flag here.
    if ((s = Ivi_SetAttrReadCallbackViString(vi, IVI_ATTR_SPECIFIC_DRIVER_REVISION, zemroDriverRevisionReadCallback)) < 0) return s;
    if ((s = Ivi_SetAttributeViInt32(vi, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 0, 2)) < 0) return s;
    if ((s = Ivi_SetAttributeViInt32(vi, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, 0, 0)) < 0) return s;
    if ((s = Ivi_SetAttributeViString(vi, "", IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, 0, "MODEL1,MODEL2,MODEL3,MODEL4")) < 0) return s;
    if ((s = simulatedStringCallback(vi, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, zemroFirmwareRevisionReadCallback)) < 0) return s;
    if ((s = simulatedStringCallback(vi, IVI_ATTR_INSTRUMENT_MANUFACTURER, zemroManufacturerReadCallback)) < 0) return s;
    if ((s = simulatedStringCallback(vi, IVI_ATTR_INSTRUMENT_MODEL, zemroModelReadCallback)) < 0) return s;
    if ((s = Ivi_SetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_VENDOR, 0, "My Company & Co.")) < 0) return s;
    if ((s = Ivi_SetAttributeViString(vi, "", IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, 0, "Description")) < 0) return s;
    if ((s = Ivi_SetAttributeViAddr(vi, "", IVI_ATTR_OPC_CALLBACK, 0, reinterpret_cast<ViAddr>(&zemroOpcCallback))) < 0) return s;
    if ((s = Ivi_SetAttributeViAddr(vi, "", IVI_ATTR_CHECK_STATUS_CALLBACK, 0, reinterpret_cast<ViAddr>(&zemroCheckStatusCallback))) < 0) return s;
    if ((s = Ivi_SetAttributeViString(vi, "", IVI_ATTR_GROUP_CAPABILITIES, 0, kGroupCapabilities)) < 0) return s;
    return 0;
}

}  // namespace

// Stops at the first negative status and leaves the earlier rows registered. Positive statuses are
// dropped, and an empty span gives 0.
ViStatus registerRows(ViSession vi, std::span<const AttributeRow> rows)
{
    for (const auto &row : rows) {
        ViStatus s = registerRow(vi, row);
        if (s < 0) return s;
    }
    return 0;
}

}  // namespace zemro

ViStatus ZEMRO_InitAttributes(ViSession vi)
{
    using namespace zemro;
    ViStatus s;
    if ((s = setCurrentMarkerNumber(vi, 0)) < 0) return s;
    if ((s = setCurrentLimitLineNumber(vi, 1)) < 0) return s;
    if ((s = inherentSteps(vi)) < 0) return s;
    if ((s = registerRows(vi, classAttributeRows())) < 0) return s;
    if ((s = registerRows(vi, driverAttributeRows())) < 0) return s;
    if ((s = registerRows(vi, analyzerAttributeRows())) < 0) return s;
    // The invalidations follow the rows because each one links two attributes, and the engine must
    // know both by then. VI_TRUE applies the link to all channels, not just the one written.
    for (auto invalidations : {attributeInvalidations(), analyzerAttributeInvalidations()})
        for (const auto &inv : invalidations)
            if ((s = Ivi_AddAttributeInvalidation(vi, inv.written, inv.invalidated, VI_TRUE)) < 0) return s;
    return 0;
}
