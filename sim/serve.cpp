// SPDX-License-Identifier: MIT
#include "serve.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arguments.h"
#include "engineering_units.h"
#include "replay/replay.h"
#include "servers/dns_sd_advertiser.h"

namespace zemro::sim {

using tool::Option;
using tool::UsageError;

// Turns a command line into EmulatorOptions and runs the emulator in the foreground until a signal
// ends it. parseServeOptions reads the arguments against kServeOptions and throws UsageError for a
// combination that cannot work, so a bad command line fails before anything is served.
// serveUntilSignal then blocks the signals, starts the emulator, publishes its DNS-SD records,
// prints the resource strings and waits. The replay object created while parsing is shared through
// the options, which lets the exit status depend on what the clients asked.
std::vector<Tone> defaultTones() { return {{1e9, -20.0}, {2.4e9, -40.0}}; }

namespace {

// The second field says that the option takes a value, the third that it may be repeated, as
// --tone does. A new option needs an entry here, its reading in parseServeOptions and its text in
// serveHelp.
constexpr Option kServeOptions[] = {
    {"port", true},
    {"bind", true},
    {"tone", true, true},
    {"seed", true},
    {"idn", true},
    {"sweep-cap", true},
    {"hislip", true},
    {"help", false},
    {"vxi11", false},
    {"max-clients", true},
    {"replay", true},
    {"replay-end", true},
    {"advertise", false},
    {"no-advertise", false},
    {"tls-cert", true},
    {"tls-key", true},
    {"tls-required", false},
    {"tls-client-ca", true},
};

}  // namespace

// The defaults named in this text are set elsewhere, the tones in defaultTones, the address and
// the replay end in parseServeOptions, so a change there has to be repeated here by hand.
std::string serveHelp(const std::string &program)
{
    return "usage: " + program +
           " [--port N] [--bind ADDRESS] [--tone HZ:DBM]... [--seed N] [--idn TEXT] [--sweep-cap MS]\n"
           "       [--hislip PORT [--tls-cert FILE --tls-key FILE [--tls-required] [--tls-client-ca FILE]]]\n"
           "       [--vxi11] [--max-clients N] [--replay FILE [--replay-end fail|cycle]]\n"
           "       [--advertise | --no-advertise]\n"
           "Serves the emulated analyzer, prints the resource string of every transport it serves,\n"
           "one a line (HiSLIP, VXI-11, then the raw socket, which is always served), and runs\n"
           "until SIGINT (Ctrl-C) or SIGTERM.\n"
           "  --port N         TCP port, 0 (the default) for an ephemeral one\n"
           "  --bind ADDRESS   address to listen on (default 127.0.0.1)\n"
           "  --tone HZ:DBM    a tone of the spectrum, e.g. 1.5G:-30 (repeatable; default 1G:-20\n"
           "                   and 2.4G:-40)\n"
           "  --seed N         seed of the noise (default 1)\n"
           "  --idn TEXT       the reply to *IDN? (default ZOLVEK,ZK9020,100042,2.01.05)\n"
           "  --sweep-cap MS   the longest a sweep really takes (default 200)\n"
           "  --hislip PORT    also serve HiSLIP on this port (0 for an ephemeral one)\n"
           "  --tls-cert FILE  offer HiSLIP 2.0's secure connection (TLS 1.2 and 1.3) with this\n"
           "                   certificate (PEM; with --tls-key, its unencrypted PEM key)\n"
           "  --tls-key FILE   the key of --tls-cert\n"
           "  --tls-required   refuse clients that do not encrypt (FatalError 5)\n"
           "  --tls-client-ca FILE  ask every client for a certificate signed by a CA of FILE\n"
           "  --vxi11          also serve VXI-11 (portmapper on port 111 of the address)\n"
           "  --max-clients N  clients served at once over all transports (default 32, 0 for no\n"
           "                   limit); the next is refused at once: the raw socket closed, VXI-11's\n"
           "                   create_link answered \"out of resources\", HiSLIP's Initialize with\n"
           "                   FatalError\n"
           "  --replay FILE    answer with the dialogue recorded in FILE instead of the model: an I/O\n"
           "                   trace written with ZEMRO_IO_TRACE and ZEMRO_IO_TRACE_FULL=1, or the\n"
           "                   text 'zemro replay-extract' makes of one; each message gets its\n"
           "                   recorded replies in order, one not recorded gets -113 and is listed\n"
           "                   on standard error at exit (status 3 then)\n"
           "  --replay-end fail|cycle  a message asked more often than recorded: -113 and listed\n"
           "                   (fail, the default), or its replies again from the first (cycle)\n"
           "  --advertise      publish DNS-SD records of every transport served (_hislip._tcp,\n"
           "                   _vxi-11._tcp, _scpi-raw._tcp) through the Avahi daemon, also on a\n"
           "                   loopback address; the default does so unless --bind is loopback\n"
           "  --no-advertise   publish none\n"
           "Numbers take the suffixes T G M k (1e12..1e3) and m u n (1e-3..1e-9).\n";
}

// An option that is not given leaves the default of EmulatorOptions alone; only the bind address
// and the tones get theirs here. --help is merely noted in the result, and nothing is printed.
ServeCommandLine parseServeOptions(const std::vector<std::string> &args, const std::string &context)
{
    const tool::ParsedArguments parsed = tool::parseArguments(args, kServeOptions, context);
    ServeCommandLine line;
    line.help = parsed.has("help");
    if (!parsed.positional().empty()) throw UsageError(context + ": unexpected argument '" + parsed.positional()[0] + "'");
    EmulatorOptions &options = line.options;
    options.bindAddress = "127.0.0.1";
    // The bounds 0 and 65535 are those of uint16_t, so the cast loses nothing from a count within
    // them.
    if (parsed.has("port")) options.port = static_cast<std::uint16_t>(tool::countOption(parsed, "port", 0, 65535, context));
    if (const auto bind = parsed.value("bind")) {
        if (bind->empty()) throw UsageError(context + ": --bind is empty");
        options.bindAddress = *bind;
    }
    if (parsed.has("seed")) options.seed = static_cast<std::uint64_t>(tool::countOption(parsed, "seed", 0, 1LL << 53, context));
    if (const auto idn = parsed.value("idn")) options.identification = *idn;
    // The upper bound, 86400000 ms, is 24 hours.
    if (parsed.has("sweep-cap"))
        options.maxSweepDuration = std::chrono::milliseconds(tool::countOption(parsed, "sweep-cap", 0, 86400000, context));
    if (parsed.has("max-clients"))
        options.maxClients = static_cast<std::size_t>(tool::countOption(parsed, "max-clients", 0, 100000, context));
    // Every transport asked for is served; the first resource printed is
    // HiSLIP's, then VXI-11's.
    std::vector<Protocol> framed;
    if (parsed.has("hislip")) {
        framed.push_back(Protocol::Hislip);
        options.hislipPort = static_cast<std::uint16_t>(tool::countOption(parsed, "hislip", 0, 65535, context));
    }
    // A reference into options: what is assigned to tls below is already part of the result.
    HislipTlsOptions &tls = options.hislipTls;
    tls.certFile = parsed.value("tls-cert").value_or("");
    tls.keyFile = parsed.value("tls-key").value_or("");
    tls.clientCaFile = parsed.value("tls-client-ca").value_or("");
    tls.required = parsed.has("tls-required");
    // Asks whether the options were given, not whether their values hold text. An empty --tls-cert
    // value therefore still counts as a wish for TLS and is refused below, instead of leaving the
    // connection silently unencrypted.
    const bool anyTls = parsed.has("tls-cert") || parsed.has("tls-key") || tls.required || parsed.has("tls-client-ca");
    if (anyTls && !parsed.has("hislip")) throw UsageError(context + ": the --tls options need --hislip");
    // --tls-required or --tls-client-ca alone ends here too, since neither works without a
    // certificate and its key.
    if (anyTls && (tls.certFile.empty() || tls.keyFile.empty()))
        throw UsageError(context + ": TLS needs both --tls-cert and --tls-key");
    if (parsed.has("vxi11")) framed.push_back(Protocol::Vxi11);
    // The order of the push_back calls decides which protocol is primary. --hislip with --vxi11
    // gives protocol Hislip and alsoServe {Vxi11}; --vxi11 alone gives Vxi11 and an empty
    // alsoServe. With neither, front() would have no element to return, and protocol keeps its
    // default.
    if (!framed.empty()) {
        options.protocol = framed.front();
        options.alsoServe.assign(framed.begin() + 1, framed.end());
    }
    if (parsed.has("replay-end") && !parsed.has("replay")) throw UsageError(context + ": --replay-end needs --replay");
    if (const auto file = parsed.value("replay")) {
        const std::string end = parsed.value("replay-end").value_or("fail");
        if (end != "fail" && end != "cycle")
            throw UsageError(context + ": --replay-end: '" + end + "' is neither fail nor cycle");
        // The recording is read while parsing, so a DialogueError reaches the user as a usage
        // error that names the option, before an emulator exists.
        try {
            options.replay = std::make_shared<Replay>(readDialogueFile(*file), end == "cycle" ? ReplayEnd::Cycle : ReplayEnd::Fail);
        } catch (const DialogueError &error) {
            throw UsageError(context + ": --replay: " + error.what());
        }
    }
    // With neither flag, line.advertise stays WhenReachable.
    if (parsed.has("advertise") && parsed.has("no-advertise"))
        throw UsageError(context + ": --advertise and --no-advertise exclude each other");
    if (parsed.has("advertise")) line.advertise = Advertise::Always;
    if (parsed.has("no-advertise")) line.advertise = Advertise::Never;
    for (const std::string &text : parsed.values("tone")) options.tones.push_back(parseTone(text, context));
    // The default tones are a replacement, not a base: one --tone 1G:-10 gives a spectrum with
    // that single tone.
    if (!parsed.has("tone")) options.tones = defaultTones();
    return line;
}

// Splits at the first colon: "1.5G:-30" has it at index 4, so "1.5G" becomes 1.5e9 Hz and "-30" a
// level of -30 dBm.
Tone parseTone(const std::string &text, const std::string &context)
{
    const std::size_t colon = text.find(':');
    std::optional<double> frequency, level;
    if (colon != std::string::npos) {
        frequency = tool::parseEngineering(std::string_view(text).substr(0, colon));
        level = tool::parseEngineering(std::string_view(text).substr(colon + 1));
    }
    // Without a colon both optionals are still empty, so that case gets the same message as an
    // unreadable number. A negative level is normal, a negative frequency is not.
    if (!frequency || !level || *frequency < 0)
        throw UsageError(context + ": --tone: '" + text + "' is not HZ:DBM (e.g. 1.5G:-30)");
    return {*frequency, *level};
}

namespace {

bool isLoopback(const std::string &address) { return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost"; }

// "ZOLVEK ZK9020 100042": maker, model and serial, which tell instruments
// of one kind apart on a network.
std::string instanceName(const std::string &identification)
{
    std::string name;
    std::size_t from = 0;
    // "ZOLVEK,ZK9020,100042,2.01.05" has its commas at 6, 13 and 20, so the fields start at 0, 7
    // and 14 and the firmware is never read. After a last field without a comma, from is one past
    // the size, which ends the loop; substr would throw from there.
    for (int field = 0; field < 3 && from <= identification.size(); ++field) {
        std::size_t comma = identification.find(',', from);
        if (comma == std::string::npos) comma = identification.size();
        // The space is added only once there is text, so an empty maker leaves no leading blank.
        if (!name.empty()) name += ' ';
        name += identification.substr(from, comma - from);
        from = comma + 1;
    }
    if (name.size() > 63) name.resize(63);  // a DNS label's limit
    // An identification that is empty, or holds nothing but commas, would give a service without a
    // name.
    return name.empty() ? "zemro-sim" : name;
}

}  // namespace

// The order of the steps matters: signals blocked before threads exist, the emulator started
// before its resources are read, and the resources printed after the wait for the records.
int serveUntilSignal(const EmulatorOptions &options, const char *program, Advertise advertise)
{
    // The signals are taken synchronously by this thread; every server thread
    // inherits the mask and never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A signal that arrives during start-up stays pending until sigwait takes it, so the program
    // still goes through the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A thread per client would otherwise get a heap of its own, which the
    // allocator keeps after the client has gone: the program's resident
    // size then stays at its peak.  With two heaps shared by every thread,
    // what a client freed is given back when its thread is joined.
    ::mallopt(M_ARENA_MAX, 2);

    Emulator emulator(options);
    // Nobody can look at the history of what a program received; kept, it
    // would grow with every message up to its bound.
    emulator.setRecording(false);
    if (!emulator.start()) {
        std::fprintf(stderr, "%s: %s\n", program, emulator.startFailure().c_str());
        return 1;
    }
    // Declared after the emulator, so it is destroyed before it on any way out of the function.
    std::unique_ptr<DnsSdAdvertiser> advertiser;
    if (advertise == Advertise::Always || (advertise == Advertise::WhenReachable && !isLoopback(options.bindAddress))) {
        advertiser = std::make_unique<DnsSdAdvertiser>(instanceName(options.identification), options.identification,
                                                       options.bindAddress, servicesOf(emulator.resources()));
        // Printed resources then mean "discoverable", which scripts wait for.
        if (!advertiser->waitEstablished(5000) && advertise == Advertise::Always) {
            const std::string why = advertiser->problem();
            // The text is empty while the client merely waits for a daemon; a failure fills it.
            if (why.empty())
                std::fprintf(stderr, "%s: --advertise: no Avahi daemon answers yet; the DNS-SD records follow once one runs\n",
                             program);
            else
                std::fprintf(stderr, "%s: --advertise: no DNS-SD records: %s\n", program, why.c_str());
        }
    }
    for (const std::string &resource : emulator.resources()) std::printf("%s\n", resource.c_str());
    // Standard output is fully buffered when it is a pipe or a file, and sigwait blocks next:
    // without the flush, a script reading the resources would wait until the program ends.
    std::fflush(stdout);

    int received = 0;
    // Either signal ends the wait, and which one it was makes no difference.
    sigwait(&signals, &received);
    advertiser.reset();  // the records go before the services do
    // Serving ends before the replay is asked for its misses, so the report covers the whole run.
    emulator.stop();
    if (options.replay) {
        // What the clients asked that the recording did not hold: where a
        // test drifted from the run that was recorded.
        const std::string report = options.replay->missReport();
        if (!report.empty()) {
            std::fprintf(stderr, "%s: the replay could not answer these messages:\n%s", program, report.c_str());
            return 3;
        }
    }
    return 0;
}

}  // namespace zemro::sim
