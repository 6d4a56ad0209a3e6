#include "driver_session.h"

#include <cstdio>

#include "arguments.h"
#include "engineering_units.h"

namespace zemro::tool {

std::string driverErrorText(ViSession vi, ViStatus status)
{
    // The driver composes the text in 1024 bytes; a size query first would not
    // reach the record a failed open leaves without a session.
    ViStatus code = 0;
    ViChar buffer[1024] = "";
    std::string text;
    if (ZEMRO_GetError(vi, &code, sizeof buffer, buffer) >= 0) text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) {
        ViChar message[256] = "";
        ZEMRO_error_message(vi, status, message);
        text = message;
    }
    return text;
}

void check(ViSession vi, ViStatus status, const std::string &what)
{
    if (status >= 0) return;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    throw DriverFailure(what + " failed (" + hex + "):\n" + driverErrorText(vi, status));
}

DriverSession::DriverSession(const std::string &resource)
{
    ViSession vi = VI_NULL;
    const ViStatus status = ZEMRO_InitWithOptions(const_cast<ViChar *>(resource.c_str()), VI_TRUE, VI_FALSE,
                                                  const_cast<ViChar *>(""), &vi);
    if (status < 0) {
        // A failed open leaves its text on the session-less record.
        tool::check(VI_NULL, status, "opening " + resource);
    }
    vi_ = vi;
}

DriverSession::~DriverSession()
{
    if (vi_ != VI_NULL) ZEMRO_close(vi_);
}

std::string DriverSession::getString(ViAttr attribute, const char *channel) const
{
    ViChar buffer[1024] = "";
    check(ZEMRO_GetAttributeViString(vi_, channel, attribute, sizeof buffer, buffer), "reading attribute " + std::to_string(attribute));
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

double DriverSession::getReal(ViAttr attribute) const
{
    ViReal64 value = 0.0;
    check(ZEMRO_GetAttributeViReal64(vi_, "", attribute, &value), "reading attribute " + std::to_string(attribute));
    return value;
}

ViInt32 DriverSession::getInt(ViAttr attribute) const
{
    ViInt32 value = 0;
    check(ZEMRO_GetAttributeViInt32(vi_, "", attribute, &value), "reading attribute " + std::to_string(attribute));
    return value;
}

std::vector<zemro::sim::Tone> defaultTones() { return {{1e9, -20.0}, {2.4e9, -40.0}}; }

std::unique_ptr<zemro::sim::Emulator> startBuiltInEmulator(const std::vector<zemro::sim::Tone> &tones)
{
    zemro::sim::EmulatorOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.tones = tones;
    auto emulator = std::make_unique<zemro::sim::Emulator>(options);
    if (!emulator->start()) throw DriverFailure("cannot start the built-in emulator on a loopback port");
    std::string toneText;
    for (const auto &tone : tones)
        toneText += (toneText.empty() ? "" : ", ") + formatEngineering(tone.frequencyHz, "Hz") + " at " +
                    formatNumber(tone.levelDbm) + " dBm";
    std::fprintf(stderr, "zemro: no --resource given: using the built-in emulator at %s (tones: %s)\n",
                 emulator->resource().c_str(), toneText.empty() ? "none" : toneText.c_str());
    return emulator;
}

zemro::sim::Tone parseTone(const std::string &text, const std::string &context)
{
    const std::size_t colon = text.find(':');
    std::optional<double> frequency, level;
    if (colon != std::string::npos) {
        frequency = parseEngineering(std::string_view(text).substr(0, colon));
        level = parseEngineering(std::string_view(text).substr(colon + 1));
    }
    if (!frequency || !level || *frequency < 0)
        throw UsageError(context + ": --tone: '" + text + "' is not HZ:DBM (e.g. 1.5G:-30)");
    return {*frequency, *level};
}

}  // namespace zemro::tool
