// SPDX-License-Identifier: MIT
// Option strings: the engine's parser, the text it gives back for a merged
// set, and a session created with them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ivi/engine_session.h"
#include "input.h"
#include "platform/ivi/ivi.h"

using namespace zemro;
using ivi::Options;

namespace {

// Compares field by field, so a field added to Options must be added here too, or the round trip
// below would not notice its loss.
bool sameOptions(const Options &a, const Options &b)
{
    return a.rangeCheck == b.rangeCheck && a.queryInstrStatus == b.queryInstrStatus && a.cache == b.cache &&
           a.simulate == b.simulate && a.recordCoercions == b.recordCoercions &&
           a.interchangeCheck == b.interchangeCheck && a.haveDriverSetup == b.haveDriverSetup &&
           a.driverSetup == b.driverSetup;
}

// A negative parsed value falls back to byDefault, 0 expects VI_FALSE and a positive one VI_TRUE:
// with byDefault true, -1 expects VI_TRUE but 0 expects VI_FALSE.
void checkBoolean(ViSession vi, ViAttr id, int parsed, bool byDefault)
{
    // 7 is neither VI_TRUE nor VI_FALSE, so a get that succeeds without writing v fails the second
    // check.
    ViBoolean v = 7;
    ZEMRO_FUZZ_CHECK(Ivi_GetAttributeViBoolean(vi, "", id, 0, &v) == VI_SUCCESS);
    ZEMRO_FUZZ_CHECK(v == ((parsed < 0 ? byDefault : parsed != 0) ? VI_TRUE : VI_FALSE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The copy adds the terminating zero that data lacks; both c_str() readers below stop at the
    // first zero byte.
    const std::string text(reinterpret_cast<const char *>(data), size);

    Options parsed;
    const ViStatus st = ivi::parseOptions(text.c_str(), parsed, "option string");
    ZEMRO_FUZZ_CHECK(st == VI_SUCCESS || st == IVI_ERROR_BAD_OPTION_NAME || st == IVI_ERROR_BAD_OPTION_VALUE ||
                     st == IVI_ERROR_MISSING_OPTION_NAME || st == IVI_ERROR_MISSING_OPTION_VALUE);
    if (st == VI_SUCCESS) {
        // What the engine writes back (logical names merge through it) reads as the same options.
        Options again;
        // The temporary string lives until the full expression ends, so its c_str() stays valid
        // during the parse.
        ZEMRO_FUZZ_CHECK(ivi::parseOptions(ivi::formatOptions(parsed).c_str(), again, "again") == VI_SUCCESS);
        ZEMRO_FUZZ_CHECK(sameOptions(parsed, again));
    }

    ViSession vi = VI_NULL;
    const ViStatus created = Ivi_SpecificDriverNew("FUZZ", text.c_str(), &vi);
    // Creating a session must accept and refuse the same strings, with the same status, as the
    // direct parse.
    ZEMRO_FUZZ_CHECK(created == st);
    if (created != VI_SUCCESS) return 0;
    // From here st is VI_SUCCESS as well, so parsed can serve as the expected state of the
    // session.
    checkBoolean(vi, IVI_ATTR_RANGE_CHECK, parsed.rangeCheck, true);
    checkBoolean(vi, IVI_ATTR_QUERY_INSTRUMENT_STATUS, parsed.queryInstrStatus, false);
    checkBoolean(vi, IVI_ATTR_CACHE, parsed.cache, true);
    checkBoolean(vi, IVI_ATTR_SIMULATE, parsed.simulate, false);
    checkBoolean(vi, IVI_ATTR_RECORD_COERCIONS, parsed.recordCoercions, false);
    checkBoolean(vi, IVI_ATTR_INTERCHANGE_CHECK, parsed.interchangeCheck, false);
    // The size query first, then exactly that much room.
    const ViStatus need = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, 0, nullptr);
    // The size counts the terminating zero: an empty setup needs 1, "abc" needs 4.
    ZEMRO_FUZZ_CHECK(need == static_cast<ViStatus>(parsed.driverSetup.size() + 1));
    auto setup = std::make_unique<char[]>(static_cast<std::size_t>(need));
    ZEMRO_FUZZ_CHECK(Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, need, setup.get()) == VI_SUCCESS);
    ZEMRO_FUZZ_CHECK(parsed.driverSetup == setup.get());
    // One process runs many inputs, so each session is closed before the next.
    ZEMRO_FUZZ_CHECK(Ivi_Dispose(vi) == VI_SUCCESS);
    return 0;
}
