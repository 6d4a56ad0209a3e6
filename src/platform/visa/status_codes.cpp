// SPDX-License-Identifier: MIT
#include "status_codes.h"

namespace zemro::visa {
namespace {

// Turns the status list into a constant table and looks codes up in it by linear scan; the
// returned strings are literals, so callers need not free them.
struct StatusEntry {
    ViStatus code;
    const char *name;
    const char *text;
};

// #code keeps the symbol's spelling, even where the symbol is itself a macro.
#define ZEMRO_VISA_STATUS_ENTRY(code, text) {code, #code, text},
constexpr StatusEntry kStatusTable[] = {ZEMRO_VISA_STATUS_LIST(ZEMRO_VISA_STATUS_ENTRY)};
#undef ZEMRO_VISA_STATUS_ENTRY

const StatusEntry *findStatus(ViStatus status)
{
    for (const auto &e : kStatusTable)
        if (e.code == status) return &e;
    return nullptr;
}

}  // namespace

const char *statusText(ViStatus status)
{
    const StatusEntry *e = findStatus(status);
    return e ? e->text : nullptr;
}

const char *statusName(ViStatus status)
{
    const StatusEntry *e = findStatus(status);
    return e ? e->name : nullptr;
}

}  // namespace zemro::visa
