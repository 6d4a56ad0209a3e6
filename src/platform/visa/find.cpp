// SPDX-License-Identifier: MIT
#include "find.h"

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "discovery.h"
#include "resource_expression.h"
#include "usbtmc_transport.h"

namespace zemro::visa {
namespace {

using namespace std::chrono_literals;

// What the discoveries and identifications share.  Their threads are
// detached and hold it alive: a call that blocks past the deadline (a
// daemon that does not answer) then costs that thread, never the find.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    ResourceExpression expression;
    FindClock::time_point deadline;
    bool identify = false;
    bool closed = false;  // the find has returned: nothing more is taken
    int running = 0;      // threads not yet done
    std::vector<FoundResource> found;
    std::vector<std::string> notes;
};

// One "*IDN?" through this layer's own sessions, within what is left.
std::string identify(const std::string &resource, FindClock::time_point deadline)
{
    auto left = [&] {
        return static_cast<ViUInt32>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FindClock::now()).count()));
    };
    ViSession rm = VI_NULL, vi = VI_NULL;
    if (left() == 0 || viOpenDefaultRM(&rm) < VI_SUCCESS) return "";
    std::string reply;
    const ViUInt32 openTime = left();
    // 0 would mean the default connect time, far beyond what is left.
    if (openTime > 0 && viOpen(rm, resource.c_str(), VI_NULL, openTime, &vi) >= VI_SUCCESS) {
        viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        ViUInt32 count = 0;
        const char query[] = "*IDN?\n";
        if (viSetAttribute(vi, VI_ATTR_TMO_VALUE, left()) >= VI_SUCCESS &&
            viWrite(vi, reinterpret_cast<ViConstBuf>(query), sizeof query - 1, &count) >= VI_SUCCESS &&
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, left()) >= VI_SUCCESS) {
            ViByte buffer[512];
            if (viRead(vi, buffer, sizeof buffer, &count) >= VI_SUCCESS) reply.assign(reinterpret_cast<char *>(buffer), count);
        }
    }
    viClose(rm);  // closes the session with it
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == ' ')) reply.pop_back();
    return reply;
}

void startThread(const std::shared_ptr<Shared> &shared, std::function<void()> work)
{
    {
        std::lock_guard lock(shared->mutex);
        ++shared->running;
    }
    std::thread([shared, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // a discovery that fails finds nothing; the find goes on
        }
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->changed.notify_all();
    }).detach();
}

std::string joinedVia(const std::string &had, const std::string &now)
{
    if (had.empty() || had == now) return now;
    if (had.find(now) != std::string::npos) return had;
    return had < now ? had + "+" + now : now + "+" + had;
}

bool sameResource(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

void take(const std::shared_ptr<Shared> &shared, const Sighting &s)
{
    if (!shared->expression.matches(s.resource)) return;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
        for (FoundResource &r : shared->found) {
            if (sameResource(r.resource, s.resource)) {
                r.via = joinedVia(r.via, s.via);
                if (r.hostName.empty()) r.hostName = s.hostName;
                return;
            }
        }
        shared->found.push_back({s.resource, s.transport, s.address, s.hostName, s.via, ""});
    }
    if (!shared->identify) return;
    startThread(shared, [shared, resource = s.resource] {
        const std::string idn = identify(resource, shared->deadline);
        std::lock_guard lock(shared->mutex);
        for (FoundResource &r : shared->found)
            if (r.resource == resource) r.identification = idn;
    });
}

int transportRank(const std::string &t) { return t == "VXI-11" ? 0 : t == "HiSLIP" ? 1
                                                                                   : 2; }

bool before(const FoundResource &a, const FoundResource &b)
{
    in_addr x{}, y{};
    ::inet_pton(AF_INET, a.address.c_str(), &x);
    ::inet_pton(AF_INET, b.address.c_str(), &y);
    if (x.s_addr != y.s_addr) return ntohl(x.s_addr) < ntohl(y.s_addr);
    if (transportRank(a.transport) != transportRank(b.transport)) return transportRank(a.transport) < transportRank(b.transport);
    return a.resource < b.resource;
}

}  // namespace

ViStatus findResources(const char *expression, const FindOptions &options, FindOutcome &outcome)
{
    auto shared = std::make_shared<Shared>();
    if (const ViStatus s = ResourceExpression::compile(expression, shared->expression); s < VI_SUCCESS) return s;
    const FindClock::time_point start = FindClock::now();
    shared->deadline = start + std::max(options.timeout, std::chrono::milliseconds(0));
    shared->identify = options.identify;
    const SightingSink found = [shared](const Sighting &s) { take(shared, s); };
    const NoteSink note = [shared](const std::string &text) {
        std::lock_guard lock(shared->mutex);
        if (!shared->closed) shared->notes.push_back(text);
    };
    // USB-TMC devices are there or not: sysfs answers at once.
    for (const UsbtmcNode &n : listUsbtmcNodes(options.sysRoot)) take(shared, {n.resource, "USB-TMC", "", "", "usbtmc"});
    const FindNetworks networks = options.networks;
    startThread(shared, [shared, networks, found, note] { broadcastForVxi11(shared->deadline, networks, found, note); });
    startThread(shared, [shared, networks, found, note] { browseDnsSd(shared->deadline, networks, found, note); });

    // Every thread ends at the deadline by itself; the grace is for those
    // reporting just then, not for any that still waits on a peer.
    std::unique_lock lock(shared->mutex);
    shared->changed.wait_until(lock, shared->deadline + 30ms, [&] { return shared->running == 0; });
    shared->closed = true;
    outcome.resources = shared->found;
    outcome.notes = shared->notes;
    lock.unlock();
    std::sort(outcome.resources.begin(), outcome.resources.end(), before);
    // One host, one name: what DNS-SD called it also names what only the
    // broadcast saw there.
    for (FoundResource &r : outcome.resources) {
        if (!r.hostName.empty()) continue;
        for (const FoundResource &other : outcome.resources)
            if (other.address == r.address && !other.hostName.empty()) r.hostName = other.hostName;
    }
    return VI_SUCCESS;
}

}  // namespace zemro::visa
