// SPDX-License-Identifier: MIT
// The limit line on the instrument: its properties, display and test
// through the driver's limit-line functions, its points as the analyzer's
// value lists through the driver's raw write (the driver has no function of
// its own for them), and the fail query after the sweep.
#include <charconv>
#include <string>

#include "driver_session.h"
#include "limit_line.h"

namespace zemro::tool {

namespace {

constexpr ViInt32 kLine = 1;
constexpr ViInt32 kTraceNumber = 1;

// Numbers in the C locale's notation whatever the process's locale.
void appendNumber(std::string &text, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    text.append(buffer, result.ptr);
}

void sendList(const DriverSession &session, const char *header, const LimitLine &line, bool frequencies)
{
    std::string command = header;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
        command += i ? "," : " ";
        appendNumber(command, frequencies ? line.points[i].frequencyHz : line.points[i].level);
    }
    command += "\n";
    session.call("sending the limit line's points", [&] { return ZEMRO_WriteInstrData(session.vi(), command.c_str()); });
}

}  // namespace

void defineLimitLine(const DriverSession &session, const LimitLine &line)
{
    const ViSession vi = session.vi();
    session.call("setting the limit line's properties", [&] { return ZEMRO_ConfigureLimitLineProperty(vi, kLine, kTraceNumber,
                                                                                                      line.lower ? ZEMRO_VAL_LIMITLINE_TYPE_LOWER : ZEMRO_VAL_LIMITLINE_TYPE_UPPER,
                                                                                                      ZEMRO_VAL_LIMITLINE_INTERPOLATE_LIN, ZEMRO_VAL_LIMITLINE_INTERPOLATE_LOG,
                                                                                                      VI_FALSE, VI_FALSE); });
    sendList(session, ":CALC:LLIN1:CONT", line, true);
    sendList(session, line.lower ? ":CALC:LLIN1:LOW" : ":CALC:LLIN1:UPP", line, false);
    session.call("showing the limit line", [&] { return ZEMRO_ConfigureLimitLineDIspaly(vi, kLine, VI_TRUE); });
    session.call("switching the limit test on", [&] { return ZEMRO_ConfigureLimitLineTestSwitch(vi, VI_TRUE); });
}

bool limitLineFailed(const DriverSession &session)
{
    const ViSession vi = session.vi();
    session.call("asking for the limit test's result", [&] { return ZEMRO_WriteInstrData(vi, ":CALC:LLIN1:FAIL?\n"); });
    ViChar reply[64] = "";
    ViInt32 count = 0;
    session.call("reading the limit test's result", [&] { return ZEMRO_ReadInstrData(vi, sizeof reply - 1, reply, &count); });
    std::string text(reply, static_cast<std::size_t>(count < 0 ? 0 : count));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text == "0") return false;
    if (text == "1") return true;
    throw DriverFailure("the limit test's result '" + text + "' is neither 0 nor 1");
}

}  // namespace zemro::tool
