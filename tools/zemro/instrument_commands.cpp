// SPDX-License-Identifier: MIT
// zemro idn and zemro scpi, and the choice of instrument they share with sweep.
#include <cstdio>
#include <utility>

#include "commands.h"
#include "driver_session.h"
#include "platform/scpi/block.h"
#include "platform/scpi/whole_reply.h"
#include "serve.h"

namespace zemro::tool {

// Implements two commands that open a driver session on one instrument: one prints its
// identification and connection details, the other sends SCPI messages and prints the replies.
// Both parse their arguments, let chooseInstrument settle on a given resource or a freshly started
// emulator, and then open a DriverSession on it. For a query, readReply feeds the session's reads
// through DriverSource into the SCPI layer, which decides where the reply ends. Failures leave as
// exceptions, so reaching the end of a command means status 0.
const char *const kInstrumentHelp =
    "  --resource R   the instrument, e.g. TCPIP::192.168.1.20::5025::SOCKET; without it the\n"
    "                 built-in emulator is started on a loopback port\n"
    "  --tone HZ:DBM  a tone of the built-in emulator (repeatable; default 1G:-20 and 2.4G:-40)\n"
    "  --backend B    own: this library's transports; system: the system's VISA library\n"
    "                 (ZEMRO_VISA_LIBRARY, else libvisa.so); auto (default): ours where they\n"
    "                 serve the resource, else the system's\n"
    "  --timeout MS   longest wait for the instrument, each one: opening the session, every\n"
    "                 reply and, in sweep, each sweep (default 30000); a reply that takes\n"
    "                 longer than the driver's own time-out (10 s) fails first\n";

long long timeoutOption(const ParsedArguments &args, const std::string &context)
{
    // At least 1 ms and at most 86400000 ms, which is 24 hours; unlike in find, 0 is refused.
    return args.has("timeout") ? countOption(args, "timeout", 1, 86400000, context) : kDefaultTimeoutMs;
}

// Settles what to talk to. With --resource it returns early and builtIn stays empty; otherwise it
// starts the emulator and takes the resource string from it. The returned Instrument owns that
// emulator, so it has to be kept for as long as a session uses the resource. The options are
// checked before the emulator starts, so a usage error leaves nothing running.
Instrument chooseInstrument(const ParsedArguments &args, const std::string &context)
{
    Instrument instrument;
    if (const auto backend = args.value("backend")) {
        if (*backend != "own" && *backend != "system" && *backend != "auto")
            throw UsageError(context + ": --backend takes own, system or auto, not '" + *backend + "'");
        instrument.backend = *backend;
    }
    if (const auto resource = args.value("resource")) {
        if (args.has("tone")) throw UsageError(context + ": --tone is for the built-in emulator, not with --resource");
        if (resource->empty()) throw UsageError(context + ": --resource is empty");
        instrument.resource = *resource;
        return instrument;
    }
    std::vector<zemro::sim::Tone> tones;
    for (const std::string &text : args.values("tone")) tones.push_back(zemro::sim::parseTone(text, context));
    // Tones given on the command line replace the default ones; they are not added to them.
    if (!args.has("tone")) tones = zemro::sim::defaultTones();
    instrument.builtIn = startBuiltInEmulator(tones, context);
    instrument.resource = instrument.builtIn->resource();
    return instrument;
}

int runIdn(const std::vector<std::string> &args)
{
    const std::string context = "zemro idn";
    static constexpr Option kOptions[] = {kResourceOption, kToneOption, kTimeoutOption, kBackendOption, kHelpOption, {"tls", true}};
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    if (parsed.has("help")) {
        std::printf("usage: zemro idn [--resource R] [--backend own|system|auto] [--timeout MS] [--tls ITEMS]\n"
                    "Prints the instrument's identification, the driver and firmware revisions, which I/O\n"
                    "implementation talks to it, and whether the connection is encrypted (HiSLIP 2.0's\n"
                    "secure connection: TLS version, cipher, and the subject of the instrument's certificate).\n%s"
                    "  --tls ITEMS    how to secure a HiSLIP connection, comma-separated: Encrypt=1|0|auto,\n"
                    "                 TlsCaFile=FILE, TlsPin=SHA256, TlsCertFile=FILE, TlsKeyFile=FILE\n"
                    "                 (ZEMRO_TLS_CA_FILE, ZEMRO_TLS_CERT_FILE, ZEMRO_TLS_KEY_FILE give defaults)\n",
                    kInstrumentHelp);
        return 0;
    }
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    const long long timeoutMs = timeoutOption(parsed, context);
    // The instrument is declared before the session because locals are destroyed in reverse order:
    // the session closes while the built-in emulator still exists. Swapping the two would close
    // the session against an emulator already gone.
    const Instrument instrument = chooseInstrument(parsed, context);
    const DriverSession session(instrument.resource, timeoutMs, context, instrument.backend,
                                parsed.value("tls").value_or(""));
    const std::string identification = session.getString(ZEMRO_ATTR_ID_QUERY_RESPONSE);
    ViChar driverRevision[256] = "", firmwareRevision[256] = "";
    // The buffers are filled inside the callback, and call throws on a negative status, so the
    // prints below run only after a call that did not fail.
    session.call("reading the revisions", [&] { return ZEMRO_revision_query(session.vi(), driverRevision, firmwareRevision); });
    std::printf("identification:    %s\n", identification.c_str());
    std::printf("driver revision:   %s\n", driverRevision);
    std::printf("firmware revision: %s\n", firmwareRevision);
    ViInt32 backend = 0;
    ViChar library[256] = "";
    session.call("reading the I/O backend", [&] { return ZEMRO_IoBackend(session.vi(), &backend, sizeof library, library); });
    if (backend == 2) std::printf("i/o:               system VISA library %s\n", library);
    else std::printf("i/o:               zemro's own transport\n");
    ViBoolean encrypted = VI_FALSE;
    ViChar version[256] = "", cipher[256] = "", peer[256] = "";
    // The 256 passed here is the size of each of the three text buffers above; change them
    // together.
    session.call("reading the connection's security",
                 [&] { return ZEMRO_IoSecurity(session.vi(), 256, &encrypted, version, cipher, peer); });
    if (encrypted) {
        std::printf("connection:        encrypted, %s %s\n", version, cipher);
        std::printf("certificate:       %s\n", peer);
    } else {
        std::printf("connection:        not encrypted\n");
    }
    return 0;
}

namespace {

// A message with a query in it: some unit's header (the part before its
// parameters) ends in '?'.
bool isQuery(const std::string &command)
{
    // Walks the units between semicolons and looks at the last character of each header.
    // "SENS:FREQ:STAR? MAX" is a query because the header ends at the space, right after '?'. In
    // "*RST;*IDN?" the first unit fails the test and the second passes.
    std::size_t unitStart = 0;
    while (unitStart <= command.size()) {
        std::size_t unitEnd = command.find(';', unitStart);
        if (unitEnd == std::string::npos) unitEnd = command.size();
        std::size_t first = command.find_first_not_of(" \t", unitStart);
        // A blank unit, as between the semicolons of "*CLS;;*IDN?", has its first non-blank
        // character past its end, or none at all, and is skipped.
        if (first < unitEnd) {
            std::size_t headerEnd = command.find_first_of(" \t\r\n", first);
            // The first blank found may belong to a later unit. In "*RST;SENS:FREQ 1" it lies
            // beyond the semicolon at index 4, so the header is cut there and "*RST" is tested
            // alone.
            if (headerEnd == std::string::npos || headerEnd > unitEnd) headerEnd = unitEnd;
            if (headerEnd > first && command[headerEnd - 1] == '?') return true;
        }
        unitStart = unitEnd + 1;
    }
    return false;
}

// The session's reads as the SCPI layer's byte source: the command has the
// driver's public functions only.  Each read is bounded by the driver's I/O
// time-out and by --timeout, whichever ends first.
class DriverSource final : public zemro::scpi::ByteSource {
public:
    // Holds the session by reference, so the source must not outlive it; readReply keeps it as a
    // local for one reply.
    DriverSource(const DriverSession &session, std::string what) : session_(session), what_(std::move(what)) {}
    ViStatus read(ViByte *buffer, std::size_t count, const zemro::scpi::Deadline &, std::size_t &got) override
    {
        ViInt32 n = 0;
        // Uses bounded rather than call so that a failing status is returned to the SCPI layer
        // instead of thrown from inside its loop. readReply checks it once the layer returns.
        const ViStatus s = session_.bounded(what_, [&] {
            return ZEMRO_ReadInstrData(session_.vi(), static_cast<ViInt32>(count), reinterpret_cast<ViChar *>(buffer), &n);
        });
        got = static_cast<std::size_t>(n);
        return s;
    }

private:
    const DriverSession &session_;
    std::string what_;
};

// A reply up to its line feed; a definite-length block ("#<n><length>...")
// is read whole, since its bytes may hold line feeds of their own.
std::string readReply(const DriverSession &session, const std::string &command)
{
    // 64u << 20 is 67108864 bytes, the limit handed to the SCPI layer for one reply.
    constexpr std::size_t kMaxReply = 64u << 20;
    std::string reply;
    const std::string what = "reading the reply to '" + command + "'";
    DriverSource source(session, what);
    const zemro::scpi::ReplyRead r = zemro::scpi::readReply(source, zemro::scpi::Deadline{}, reply, kMaxReply);
    // The status comes first because its message can carry the instrument's own error entries. The
    // test of whole then catches a reply that stopped short although no read failed.
    session.check(r.status, what);
    if (!r.whole) throw DriverFailure("reading the reply to '" + command + "' failed: the reply did not end");
    return reply;
}

}  // namespace

// Handles the commands strictly in order: send, read and print the reply if it is a query, then
// look at the error queue. The first failure throws, so the commands after it are not sent, while
// replies already printed stay printed.
int runScpi(const std::vector<std::string> &args)
{
    const std::string context = "zemro scpi";
    static constexpr Option kOptions[] = {kResourceOption, kToneOption, kTimeoutOption, kBackendOption, kHelpOption};
    const ParsedArguments parsed = parseArguments(args, kOptions, context);
    if (parsed.has("help")) {
        std::printf("usage: zemro scpi [--resource R] [--backend own|system|auto] [--timeout MS] COMMAND...\n"
                    "Sends each COMMAND (a line feed is added); a query (a header ending in '?')\n"
                    "prints its reply, e.g.  zemro scpi '*IDN?' 'SENS:FREQ:STAR 1e9' 'SENS:FREQ:STAR?'\n"
                    "After each command the instrument's error queue is read: an entry in it ends the\n"
                    "command with status 1 and the instrument's text, and so does a reply that never comes\n"
                    "(saying whether the instrument reported an error, such as an undefined header).\n%s",
                    kInstrumentHelp);
        return 0;
    }
    if (parsed.positional().empty()) throw UsageError(context + ": no COMMAND given (see zemro scpi --help)");
    const long long timeoutMs = timeoutOption(parsed, context);
    const Instrument instrument = chooseInstrument(parsed, context);
    const DriverSession session(instrument.resource, timeoutMs, context, instrument.backend);
    for (const std::string &command : parsed.positional()) {
        std::string message = command;
        // A command that already ends in a line feed is sent unchanged, so it does not get a
        // second one.
        if (message.empty() || message.back() != '\n') message += '\n';
        session.call("sending '" + command + "'", [&] { return ZEMRO_WriteInstrData(session.vi(), message.c_str()); });
        if (isQuery(command)) {
            std::string reply = readReply(session, command);
            const zemro::scpi::BlockHeader header =
                zemro::scpi::parseBlockHeader(reinterpret_cast<const ViByte *>(reply.data()), reply.size());
            // The header is "#", one digit and the length itself, so the length starts at index 2
            // and has header.size - 2 digits. For "#3128" the size is 5, and substr(2, 3) yields
            // "128".
            if (header.state == zemro::scpi::BlockHeader::State::Good) {
                // Binary data is no use on a terminal; say how much came.
                std::printf("(definite-length block of %s data bytes)\n", reply.substr(2, header.size - 2).c_str());
            } else {
                while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
                std::printf("%s\n", reply.c_str());
            }
            // Flushed before the error queue is read, since that step can throw; the reply then
            // comes out ahead of the error message even when standard output is a pipe.
            std::fflush(stdout);
        }
        // Reading the queue after every command ties an entry to the command that caused it,
        // including commands that send no reply.
        session.checkErrorQueue("'" + command + "'");
    }
    return 0;
}

}  // namespace zemro::tool
