// SPDX-License-Identifier: MIT
// The emulator's side of the wire: program messages through its SCPI parser
// and into a fresh analyzer model, the way its connection loop runs them but
// without a socket or a thread.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.h"
#include "input.h"
#include "model/instrument_model.h"
#include "scpi/command_table.h"
#include "scpi/scpi_parser.h"

using namespace zemro;
using namespace zemro::sim;

namespace {

// Enough for any real message, and a bound on how long one input can keep
// the model sweeping a million points.
constexpr std::size_t kMaxUnits = 64;

bool isScpiError(int code) { return code <= -100 && code >= -499; }

// What the parser gives it comes back when written in reply form.
void checkReplyForms(const Parameter &p)
{
    ProgramUnit again;
    if (p.kind == ParameterKind::String) {
        ZEMRO_FUZZ_CHECK(parseUnit("X " + quoteString(p.text), again) == 0);
        ZEMRO_FUZZ_CHECK(again.parameters.size() == 1 && again.parameters[0].kind == ParameterKind::String &&
                         again.parameters[0].text == p.text);
    } else if (p.kind == ParameterKind::Number && std::isfinite(p.number) &&
               (p.number == 0 || std::fabs(p.number) > 1e-300)) {
        ZEMRO_FUZZ_CHECK(parseUnit("X " + formatNumber(p.number), again) == 0);
        ZEMRO_FUZZ_CHECK(again.parameters.size() == 1 && again.parameters[0].kind == ParameterKind::Number);
        const double back = again.parameters[0].number;
        ZEMRO_FUZZ_CHECK(std::fabs(back - p.number) <= 1e-11 * std::fabs(p.number));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    const EmulatorOptions defaults;
    InstrumentModel model({defaults.identification, defaults.tones, defaults.seed, std::chrono::milliseconds(0)},
                          defaultValue);
    std::size_t units = 0;
    for (std::size_t start = 0; start < all.size() && units < kMaxUnits;) {
        std::size_t lf = all.find('\n', start);
        if (lf == std::string_view::npos) lf = all.size();
        std::string_view message = all.substr(start, lf - start);
        start = lf + 1;
        if (!message.empty() && message.back() == '\r') message.remove_suffix(1);

        std::vector<HeaderNode> path;  // the current node that relative headers continue from
        for (std::string_view text : splitUnits(message)) {
            if (++units > kMaxUnits) break;
            ProgramUnit header;
            const int headerError = parseHeader(text, header);
            ZEMRO_FUZZ_CHECK(headerError == 0 || isScpiError(headerError));
            ProgramUnit unit;
            const int error = parseUnit(text, unit);
            ZEMRO_FUZZ_CHECK(error == 0 || isScpiError(error));
            if (error != 0) {
                model.pushError(error);  // and the rest of the message is dropped, as the emulator does
                break;
            }
            for (const Parameter &p : unit.parameters) checkReplyForms(p);
            if (unit.nodes.empty()) continue;
            if (!unit.common) {
                if (!unit.absolute) unit.nodes.insert(unit.nodes.begin(), path.begin(), path.end());
                path.assign(unit.nodes.begin(), unit.nodes.end() - 1);
            }
            const Outcome out = execute(model, unit);
            if (out.replied && !out.bulk) ZEMRO_FUZZ_CHECK(out.reply.find('\n') == std::string::npos);
        }
    }
    // The error queue stays bounded and reads back in reply form.
    ZEMRO_FUZZ_CHECK(model.errorCount() <= InstrumentModel::kErrorQueueCapacity);
    while (model.errorCount() > 0) ZEMRO_FUZZ_CHECK(!model.popError().empty());
    return 0;
}
