// SPDX-License-Identifier: MIT
// zemro find: every instrument the VXI-11 broadcast and DNS-SD see, through
// the library's ZEMRO_FindResources.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ZEMRO.h"
#include "commands.h"
#include "driver_session.h"
#include "json_text.h"

namespace zemro::tool {
namespace {

// Runs one search for instruments through the driver library and prints the result as a table or
// as JSON. runFind turns the arguments into an expression, a time-out and a flag word; find passes
// them to ZEMRO_FindResources and gives the returned text to parseRecords, which sorts its lines
// into records and notes. Notes go to standard error first, then printTable or printJson writes to
// standard output. After a search, the returned status depends only on whether a record was found.
constexpr long long kDefaultFindMs = 1000;

// The member order is the order of the six tab-separated fields. parseRecords fills the struct by
// position, and since all members are strings, a reordering would compile and mix up the columns.
struct Record {
    std::string resource, transport, address, hostName, via, identification;
};

// Notes are kept apart from records so that a search yielding only notes still counts as finding
// nothing.
struct Found {
    std::vector<Record> records;
    std::vector<std::string> notes;
};

// Keeps empty fields so that positions hold: "a", two tabs and "b" give three fields, the middle
// one empty. parseRecords counts fields, so a record without a host name must still come out as
// six.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

// Two fields starting with "#" make a note and six fields make a record; a line of another shape
// is dropped silently. The last line needs no line feed.
Found parseRecords(const std::string &text)
{
    Found found;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> f = splitTabs(text.substr(from, end - from));
        if (f.size() == 2 && f[0] == "#") found.notes.push_back(f[1]);
        if (f.size() == 6) found.records.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
        from = end + 1;
    }
    return found;
}

// Repeats the call until the list fits: status 0 means the text is complete, a negative status is
// thrown, and a positive one is taken as the buffer size needed. A status of 70000, for example,
// grows the initial 65536 bytes and searches again with the same time-out.
Found find(const std::string &expression, long long timeoutMs, ViInt32 flags)
{
    std::vector<ViChar> buffer(1 << 16);
    for (;;) {
        const ViStatus s = ZEMRO_FindResources(expression.c_str(), static_cast<ViInt32>(timeoutMs), flags,
                                               static_cast<ViInt32>(buffer.size()), buffer.data());
        if (s == 0) return parseRecords(buffer.data());
        if (s < 0) {
            ViChar text[256] = "";
            // A find has no session, so the error text is asked for with VI_NULL; the fixed phrase
            // below covers an empty answer.
            ZEMRO_error_message(VI_NULL, s, text);
            throw DriverFailure(text[0] ? std::string(text) : "the find failed");
        }
        buffer.resize(static_cast<std::size_t>(s));  // a larger list than ever seen: once more, with room
    }
}

void printTable(const std::vector<Record> &records, bool identify)
{
    // The starting widths are the lengths of the headings. With the loop's maxima, no cell is
    // wider than its column, so the unsigned subtractions in row cannot wrap around.
    std::size_t wResource = 8, wTransport = 9, wHost = 4;
    auto host = [](const Record &r) { return r.hostName.empty() ? r.address : r.hostName; };
    for (const Record &r : records) {
        wResource = std::max(wResource, r.resource.size());
        wTransport = std::max(wTransport, r.transport.size());
        wHost = std::max(wHost, host(r).size());
    }
    const auto row = [&](const std::string &a, const std::string &b, const std::string &c, const std::string &d) {
        std::string line = a + std::string(wResource - a.size() + 2, ' ') + b + std::string(wTransport - b.size() + 2, ' ') + c;
        if (identify) line += std::string(wHost - c.size() + 2, ' ') + d;
        std::printf("%s\n", line.c_str());
    };
    row("RESOURCE", "TRANSPORT", "HOST", "IDENTIFICATION");
    for (const Record &r : records) row(r.resource, r.transport, host(r), r.identification.empty() ? "-" : r.identification);
}

void printJson(const Found &found)
{
    std::string out = "{\"resources\": [";
    for (std::size_t k = 0; k < found.records.size(); ++k) {
        const Record &r = found.records[k];
        out += k ? ",\n  " : "\n  ";
        out += "{\"resource\": " + jsonString(r.resource) + ", \"transport\": " + jsonString(r.transport) +
               ", \"address\": " + jsonString(r.address) + ", \"host_name\": " + jsonString(r.hostName) +
               ", \"via\": " + jsonString(r.via) + ", \"identification\": " + jsonString(r.identification) + "}";
    }
    // With no records the array closes on the line it opened on, giving "[]"; otherwise the
    // bracket gets a line of its own.
    out += found.records.empty() ? "],\n \"notes\": [" : "\n ],\n \"notes\": [";
    for (std::size_t k = 0; k < found.notes.size(); ++k) out += (k ? ", " : "") + jsonString(found.notes[k]);
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int runFind(const std::vector<std::string> &args)
{
    const std::string context = "zemro find";
    static constexpr Option kOptions[] = {kTimeoutOption, {"identify", false}, {"json", false}, {"loopback", false}, {"loopback-only", false}, kHelpOption};
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    if (parsed.has("help")) {
        std::printf("usage: zemro find [--timeout MS] [--identify] [--json] [--loopback | --loopback-only] [EXPRESSION]\n"
                    "Lists every instrument on the network: a VXI-11 broadcast to the portmapper on each IPv4\n"
                    "interface with a broadcast address, and DNS-SD over mDNS through the Avahi daemon\n"
                    "(_lxi._tcp, _vxi-11._tcp, _hislip._tcp, _scpi-raw._tcp), side by side; a resource seen\n"
                    "by both is listed once.  Without a running Avahi daemon the broadcast still runs and a\n"
                    "line on standard error says so.  The whole find takes the time-out.\n"
                    "  --timeout MS   how long the find lasts, identification included (default 1000)\n"
                    "  --identify     ask each resource found \"*IDN?\", all at once, within the time-out\n"
                    "  --json         one JSON object: \"resources\" (resource, transport, address, host_name,\n"
                    "                 via, identification) and \"notes\"\n"
                    "  --loopback     search the loopback network (127/8) too\n"
                    "  --loopback-only  search the loopback network alone; nothing leaves the host\n"
                    "  EXPRESSION     the resources to list, as VISA's viFindRsrc takes them (default ?*),\n"
                    "                 e.g. 'TCPIP?*::INSTR' or '?*::SOCKET'\n"
                    "Exit status 1 when nothing was found.\n");
        return 0;
    }
    if (parsed.positional().size() > 1) throw UsageError(context + ": unexpected argument '" + parsed.positional()[1] + "'");
    const std::string expression = parsed.positional().empty() ? "?*" : parsed.positional()[0];
    // The upper bound of 600000 also keeps the value within ViInt32, to which find casts it.
    const long long timeoutMs = parsed.has("timeout") ? countOption(parsed, "timeout", 0, 600000, context) : kDefaultFindMs;
    ViInt32 flags = 0;
    if (parsed.has("identify")) flags |= ZEMRO_VAL_FIND_IDENTIFY;
    if (parsed.has("loopback") && parsed.has("loopback-only"))
        throw UsageError(context + ": --loopback and --loopback-only exclude each other");
    if (parsed.has("loopback")) flags |= ZEMRO_VAL_FIND_LOOPBACK;
    if (parsed.has("loopback-only")) flags |= ZEMRO_VAL_FIND_LOOPBACK_ONLY;
    const Found found = find(expression, timeoutMs, flags);
    for (const std::string &note : found.notes) std::fprintf(stderr, "%s: %s\n", context.c_str(), note.c_str());
    if (parsed.has("json"))
        printJson(found);
    else if (!found.records.empty())
        printTable(found.records, parsed.has("identify"));
    // This line goes to standard error, so with --json standard output still holds one complete
    // document with an empty "resources" array.
    if (found.records.empty()) std::fprintf(stderr, "%s: no instrument found\n", context.c_str());
    return found.records.empty() ? 1 : 0;
}

}  // namespace zemro::tool
