// SPDX-License-Identifier: MIT
// The mDNS half of a find, through the Avahi daemon's client library.  A
// host keeps one mDNS responder on port 5353: asking the daemon that owns
// it (rather than embedding a stack of our own, which would contend for
// that port with it) shares its cache and never answers in its name.
#include <string>

#include "discovery.h"

#ifdef ZEMRO_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <memory>
#include <vector>
#endif

namespace zemro::visa {

#ifndef ZEMRO_HAVE_AVAHI

// Finds instruments announced over DNS-SD by asking the Avahi daemon; a build without Avahi only
// leaves a note. browseDnsSd opens a client, starts a browser for each service type and runs the
// poll loop until the deadline. From that loop Avahi calls browsed for a service that appears,
// which starts a resolver, and resolved turns the answer into a Sighting for the sink. The
// callbacks share one Browse on browseDnsSd's stack, so the client has to be freed before that
// function returns.
void browseDnsSd(FindClock::time_point, FindNetworks, const SightingSink &, const NoteSink &note)
{
    note("mDNS: this build has no DNS-SD (built without Avahi's client library); only the VXI-11 broadcast ran");
}

#else

namespace {

struct ServiceType {
    const char *type;
    const char *transport;
};

// What each service type says is there.  _lxi._tcp names an LXI device's
// web page, and an LXI device answers VXI-11.
constexpr ServiceType kServiceTypes[] = {
    {"_lxi._tcp", "VXI-11"},
    {"_vxi-11._tcp", "VXI-11"},
    {"_hislip._tcp", "HiSLIP"},
    {"_scpi-raw._tcp", "socket"},
};

// The context pointer handed to the Avahi callbacks. It borrows the caller's sinks, and needs no
// lock because the callbacks run on the thread that drives the poll loop.
struct Browse {
    const SightingSink *found = nullptr;
    const NoteSink *note = nullptr;
    bool loopback = false;
    AvahiClient *client = nullptr;
    // Owned by the client and not freed from here; the list only tells whether any browser
    // started.
    std::vector<AvahiServiceBrowser *> browsers;
    // Keeps the note about failed browsing to one, though several browsers may fail together.
    bool failed = false;
};

std::string resourceFor(const std::string &type, const std::string &address, std::uint16_t port)
{
    if (type == "_hislip._tcp") return "TCPIP::" + address + "::hislip0," + std::to_string(port) + "::INSTR";
    if (type == "_scpi-raw._tcp") return "TCPIP::" + address + "::" + std::to_string(port) + "::SOCKET";
    return "TCPIP::" + address + "::inst0::INSTR";
}

void resolved(AvahiServiceResolver *r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char *, const char *type,
              const char *, const char *hostName, const AvahiAddress *address, uint16_t port, AvahiStringList *,
              AvahiLookupResultFlags, void *context)
{
    auto &browse = *static_cast<Browse *>(context);
    // A failed lookup or an address that is not IPv4 reports nothing, but still reaches the free
    // at the end.
    if (event == AVAHI_RESOLVER_FOUND && address != nullptr && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX] = "";
        avahi_address_snprint(text, sizeof text, address);
        const std::string dotted = text;
        const bool onLoopback = dotted.rfind("127.", 0) == 0;
        if (!onLoopback || browse.loopback) {
            const auto *kind = std::find_if(std::begin(kServiceTypes), std::end(kServiceTypes),
                                            [&](const ServiceType &t) { return std::string(t.type) == type; });
            if (kind != std::end(kServiceTypes))
                (*browse.found)({resourceFor(type, dotted, port), kind->transport, dotted, hostName ? hostName : "", "mDNS"});
        }
    }
    // A resolver keeps watching its service until freed. Freeing it on its first event, found or
    // failed, means it reports at most once.
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *context)
{
    auto &browse = *static_cast<Browse *>(context);
    // Interface and protocol are passed on so that the service is resolved where it was seen. One
    // seen on two interfaces gets two resolvers; the find merges sightings of the same resource.
    if (event == AVAHI_BROWSER_NEW) {
        // A resolver that cannot start costs that one service only.
        avahi_service_resolver_new(browse.client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                   AvahiLookupFlags(0), resolved, context);
    } else if (event == AVAHI_BROWSER_FAILURE && !browse.failed) {
        browse.failed = true;
        (*browse.note)(std::string("mDNS: browsing failed: ") + avahi_strerror(avahi_client_errno(browse.client)));
    }
}

void clientState(AvahiClient *, AvahiClientState, void *) {}

// The index of the loopback interface, AVAHI_IF_UNSPEC when there is none.
AvahiIfIndex loopbackInterface()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return AVAHI_IF_UNSPEC;
    AvahiIfIndex index = AVAHI_IF_UNSPEC;
    for (const ifaddrs *i = list; i != nullptr && index == AVAHI_IF_UNSPEC; i = i->ifa_next)
        if (i->ifa_flags & IFF_LOOPBACK) index = static_cast<AvahiIfIndex>(::if_nametoindex(i->ifa_name));
    ::freeifaddrs(list);
    return index;
}

struct PollDeleter {
    void operator()(AvahiSimplePoll *p) const { avahi_simple_poll_free(p); }
};

}  // namespace

void browseDnsSd(FindClock::time_point deadline, FindNetworks networks, const SightingSink &found, const NoteSink &note)
{
    // The client uses this poll object until it is freed, so the poll must go last: the explicit
    // avahi_client_free runs before this pointer's destructor.
    std::unique_ptr<AvahiSimplePoll, PollDeleter> poll(avahi_simple_poll_new());
    if (!poll) {
        note("mDNS: out of memory");
        return;
    }
    Browse browse;
    browse.found = &found;
    browse.note = &note;
    browse.loopback = networks != FindNetworks::External;
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    if (networks == FindNetworks::LoopbackOnly) {
        // AVAHI_IF_UNSPEC would make the browsers cover all interfaces, so a failed lookup must
        // end the browse here.
        interface = loopbackInterface();
        if (interface == AVAHI_IF_UNSPEC) return;  // nothing to browse without asking the network
    }
    int error = 0;
    // Without the AVAHI_CLIENT_NO_FAIL flag, creation fails at once when no daemon runs instead of
    // waiting for one, which is what leads to the note below.
    browse.client = avahi_client_new(avahi_simple_poll_get(poll.get()), AvahiClientFlags(0), clientState, &browse, &error);
    if (browse.client == nullptr) {
        note(error == AVAHI_ERR_NO_DAEMON
                 ? "mDNS: no Avahi daemon is running (start avahi-daemon to find DNS-SD services); only the VXI-11 "
                   "broadcast ran"
                 : std::string("mDNS: cannot reach the Avahi daemon: ") + avahi_strerror(error) +
                       "; only the VXI-11 broadcast ran");
        return;
    }
    for (const ServiceType &t : kServiceTypes) {
        AvahiServiceBrowser *b = avahi_service_browser_new(browse.client, interface, AVAHI_PROTO_INET, t.type,
                                                           nullptr, AvahiLookupFlags(0), browsed, &browse);
        // A type whose browser cannot start is skipped, and the others still run.
        if (b != nullptr) browse.browsers.push_back(b);
    }
    if (browse.browsers.empty())
        note(std::string("mDNS: the Avahi daemon refuses to browse: ") + avahi_strerror(avahi_client_errno(browse.client)));
    while (!browse.browsers.empty()) {
        // Rounded up, so that 0.4 ms left counts as 1 and does not end the loop early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - FindClock::now()).count();
        // Must come before the iterate call, which takes a negative time as waiting without limit.
        if (left <= 0) break;
        // Waits at most 50 ms a turn: with 120 ms left and no events, about 50, 50 and 20. A
        // nonzero result means the loop failed or was told to quit.
        if (avahi_simple_poll_iterate(poll.get(), static_cast<int>(std::min<long long>(left, 50))) != 0) break;
    }
    // Freeing the client frees its browsers and resolvers too.
    avahi_client_free(browse.client);
}

#endif

}  // namespace zemro::visa
