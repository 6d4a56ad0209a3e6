#include "status_codes.h"

#include <cstdio>
#include <cstring>

namespace zemro::visa {
namespace {

struct StatusEntry {
    ViStatus code;
    const char *name;
    const char *text;
};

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

extern "C" ViStatus _VI_FUNC viStatusDesc(ViObject, ViStatus status, ViChar desc[])
{
    if (desc == nullptr) return VI_ERROR_USER_BUF;
    // The caller's buffer is at least 256 bytes by convention; every text
    // in the table is shorter than that.
    if (const char *text = zemro::visa::statusText(status)) {
        std::snprintf(desc, 256, "%s", text);
        return VI_SUCCESS;
    }
    std::snprintf(desc, 256, "Unknown status code 0x%08X.", static_cast<unsigned>(status));
    return VI_WARN_UNKNOWN_STATUS;
}
