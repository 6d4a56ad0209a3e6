// SPDX-License-Identifier: MIT
#include "dns_sd_advertiser.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef ZEMRO_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#endif

namespace zemro::sim {

// Publishes the served transports as DNS-SD records through the Avahi daemon and publishes them
// again when the daemon returns. servicesOf derives service types and ports from resource strings;
// the constructor stores them with the TXT records and creates a client, whose callbacks do the
// publishing on Avahi's own thread. Each outcome goes through report() to waitEstablished() and
// problem(), which other threads may call. Built without ZEMRO_HAVE_AVAHI, the class publishes
// nothing and says so.
std::vector<AdvertisedService> servicesOf(const std::vector<std::string> &resources)
{
    std::vector<AdvertisedService> services;
    for (const std::string &r : resources) {
        const auto end = r.rfind("::");
        if (end == std::string::npos) continue;
        const auto start = r.rfind("::", end - 1);
        if (start == std::string::npos) continue;
        const std::string third = r.substr(start + 2, end - start - 2);
        if (r.compare(end, std::string::npos, "::SOCKET") == 0) {
            services.push_back({"_scpi-raw._tcp", static_cast<std::uint16_t>(std::stoul(third))});
        } else if (third.rfind("hislip", 0) == 0 && third.find(',') != std::string::npos) {
            // "hislip0,4880" gives port 4880. Without a comma no port is known, and the resource
            // yields no service.
            services.push_back({"_hislip._tcp", static_cast<std::uint16_t>(std::stoul(third.substr(third.find(',') + 1)))});
        } else if (third == "inst0") {
            services.push_back({"_vxi-11._tcp", 111});  // the portmapper, where a client starts
        }
    }
    return services;
}

namespace {

// IVI's TXT keys for an instrument, from "maker,model,serial,firmware".
std::vector<std::string> txtRecords(const std::string &identification)
{
    static const char *const kKeys[] = {"Manufacturer=", "Model=", "SerialNumber=", "FirmwareVersion="};
    std::vector<std::string> out;
    std::size_t from = 0;
    // Keys and fields pair up by position. "ZOLVEK,ZK9020" gives two records, as from is then 14,
    // past the size of 13; a fifth field would be dropped.
    for (const char *key : kKeys) {
        if (from > identification.size()) break;
        std::size_t comma = identification.find(',', from);
        if (comma == std::string::npos) comma = identification.size();
        out.push_back(key + identification.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

// The index of the interface that holds this IPv4 address; 0 (every
// interface) for the wildcard or one not found.
int interfaceOf(const std::string &address)
{
    in_addr wanted{};
    // Text that is not a dotted IPv4 address, such as "::1" or "localhost", also ends here with 0.
    if (::inet_pton(AF_INET, address.c_str(), &wanted) != 1 || wanted.s_addr == INADDR_ANY) return 0;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int index = 0;
    // Stops at the first match. Both addresses are in network byte order, so they compare without
    // conversion; an interface may have no address at all, hence the null test.
    for (const ifaddrs *i = list; i != nullptr && index == 0; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr == wanted.s_addr)
            index = static_cast<int>(::if_nametoindex(i->ifa_name));
    ::freeifaddrs(list);
    return index;
}

}  // namespace

#ifndef ZEMRO_HAVE_AVAHI

struct DnsSdAdvertiser::Impl {};
DnsSdAdvertiser::DnsSdAdvertiser(std::string, const std::string &, const std::string &, std::vector<AdvertisedService>) {}
DnsSdAdvertiser::~DnsSdAdvertiser() = default;
std::string DnsSdAdvertiser::problem() const { return "built without Avahi's client library"; }
bool DnsSdAdvertiser::waitEstablished(int) const { return false; }

#else

// Two locks divide this state. The poll's lock covers client, group and name, which the callbacks
// change; mutex covers established, noDaemon and problem, which waiting threads read.
struct DnsSdAdvertiser::Impl {
    std::string name;
    std::vector<std::string> txt;
    int interface = 0;
    std::vector<AdvertisedService> services;
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiEntryGroup *group = nullptr;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool established = false;
    bool noDaemon = false;  // waiting for one to start
    std::string problem;

    // Sets all three results under one lock, so a waiter never sees a mix of old and new, and a
    // success clears an earlier problem.
    void report(bool up, const std::string &why, bool waiting = false)
    {
        std::lock_guard lock(mutex);
        established = up;
        problem = why;
        noDaemon = waiting;
        changed.notify_all();
    }

    // Called with the poll's lock held (from its thread, or by the
    // constructor under avahi_threaded_poll_lock).
    void publish(AvahiClient *c)
    {
        if (group == nullptr) group = avahi_entry_group_new(c, groupChanged, this);
        if (group == nullptr) return report(false, avahi_strerror(avahi_client_errno(c)));
        // A filled group already holds the services; adding them twice would collide with itself.
        // A reset empties it, which is what lets a later call publish again.
        if (!avahi_entry_group_is_empty(group)) return;
        AvahiStringList *list = nullptr;
        for (const std::string &t : txt) list = avahi_string_list_add(list, t.c_str());
        for (const AdvertisedService &s : services) {
            // Avahi's "every interface" is AVAHI_IF_UNSPEC, not 0, so the 0 of interfaceOf has to
            // be translated.
            const int e = avahi_entry_group_add_service_strlst(group, interface ? interface : AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                               AvahiPublishFlags(0), name.c_str(), s.type.c_str(), nullptr,
                                                               nullptr, s.port, list);
            // rename() starts publish() over with an empty group, so all services end up under the
            // same new name. The list is freed first because the new run builds its own.
            if (e == AVAHI_ERR_COLLISION) {
                avahi_string_list_free(list);
                return rename();
            }
            if (e < 0) {
                avahi_string_list_free(list);
                return report(false, std::string("cannot publish ") + s.type + ": " + avahi_strerror(e));
            }
        }
        avahi_string_list_free(list);
        // A successful commit is not yet success: groupChanged reports that once the records are
        // established.
        if (const int e = avahi_entry_group_commit(group); e < 0) report(false, avahi_strerror(e));
    }

    // Avahi derives the next name from the current one, for instance by appending " #2". Without
    // the reset, publish() would find the group filled and return.
    void rename()
    {
        char *next = avahi_alternative_service_name(name.c_str());
        name = next;
        avahi_free(next);
        avahi_entry_group_reset(group);
        publish(client);
    }

    static void groupChanged(AvahiEntryGroup *, AvahiEntryGroupState state, void *context)
    {
        auto &d = *static_cast<Impl *>(context);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) d.report(true, "");
        if (state == AVAHI_ENTRY_GROUP_COLLISION) d.rename();
        if (state == AVAHI_ENTRY_GROUP_FAILURE) d.report(false, avahi_strerror(avahi_client_errno(d.client)));
    }

    static void clientChanged(AvahiClient *c, AvahiClientState state, void *context)
    {
        auto &d = *static_cast<Impl *>(context);
        d.client = c;  // the callback may come before avahi_client_new returns
        if (state == AVAHI_CLIENT_S_RUNNING) d.publish(c);
        // The host name is changing, so the records are withdrawn; the next RUNNING state finds
        // the group empty and publishes them again.
        if ((state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) && d.group)
            avahi_entry_group_reset(d.group);
        if (state == AVAHI_CLIENT_CONNECTING) d.report(false, "", true);
        if (state == AVAHI_CLIENT_FAILURE) {
            // The daemon went away: start again, to publish once it is back.
            d.group = nullptr;
            avahi_client_free(c);
            d.client = nullptr;
            int error = 0;
            d.client = avahi_client_new(avahi_threaded_poll_get(d.poll), AVAHI_CLIENT_NO_FAIL, clientChanged, &d, &error);
            if (d.client == nullptr) d.report(false, avahi_strerror(error));
        }
    }
};

DnsSdAdvertiser::DnsSdAdvertiser(std::string instanceName, const std::string &identification, const std::string &bindAddress,
                                 std::vector<AdvertisedService> services)
    : impl_(std::make_unique<Impl>())
{
    Impl &d = *impl_;
    d.name = std::move(instanceName);
    d.txt = txtRecords(identification);
    d.interface = interfaceOf(bindAddress);
    d.services = std::move(services);
    // The callback may already run inside avahi_client_new, so name, txt, interface and services
    // are filled in before this point.
    d.poll = avahi_threaded_poll_new();
    if (d.poll == nullptr) {
        d.problem = "out of memory";
        return;
    }
    avahi_threaded_poll_lock(d.poll);
    int error = 0;
    AvahiClient *c = avahi_client_new(avahi_threaded_poll_get(d.poll), AVAHI_CLIENT_NO_FAIL, Impl::clientChanged, &d, &error);
    // Even waiting for a daemon needs the system bus.
    if (c == nullptr) d.report(false, std::string("the Avahi daemon cannot be reached: ") + avahi_strerror(error));
    d.client = c;
    avahi_threaded_poll_unlock(d.poll);
    // Started last: the thread that dispatches the events finds the client in place.
    avahi_threaded_poll_start(d.poll);
}

DnsSdAdvertiser::~DnsSdAdvertiser()
{
    Impl &d = *impl_;
    if (d.poll == nullptr) return;
    // Once the thread has stopped no callback can run, so the client is freed without the lock. It
    // goes before the poll object it is attached to.
    avahi_threaded_poll_stop(d.poll);
    // Freeing the client withdraws the records (the daemon says goodbye).
    if (d.client) avahi_client_free(d.client);
    avahi_threaded_poll_free(d.poll);
}

std::string DnsSdAdvertiser::problem() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->problem;
}

bool DnsSdAdvertiser::waitEstablished(int ms) const
{
    std::unique_lock lock(impl_->mutex);
    // No daemon, or a failure: nothing to wait for.
    impl_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return impl_->established || impl_->noDaemon || !impl_->problem.empty(); });
    // Returns the flag, not the result of the wait, which is also true for a failure or an absent
    // daemon.
    return impl_->established;
}

#endif

}  // namespace zemro::sim
