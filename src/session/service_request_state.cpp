// SPDX-License-Identifier: MIT
#include "session/service_request_state.h"

#include <map>
#include <mutex>

namespace zemro {
namespace {

std::mutex &stateMutex()
{
    static std::mutex m;
    return m;
}
std::map<ViSession, ServiceRequestState> &states()
{
    static std::map<ViSession, ServiceRequestState> s;
    return s;
}

}  // namespace

ServiceRequestState serviceRequestState(ViSession vi, ViSession io)
{
    std::lock_guard lock(stateMutex());
    auto it = states().find(vi);
    // An entry kept for another I/O session counts as absent, so its flags and handler do not
    // carry over to the new one.
    if (it != states().end() && it->second.io == io) return it->second;
    ServiceRequestState fresh;
    fresh.io = io;
    return fresh;
}

void storeServiceRequestState(ViSession vi, const ServiceRequestState &state)
{
    std::lock_guard lock(stateMutex());
    states()[vi] = state;
}

void noteEventStatus(ViSession vi, ViInt32 esr)
{
    // Bit 0 is operation complete: 0x21 goes on, while 0x20, an error alone, returns before the
    // lock is taken.
    if ((esr & 0x01) == 0) return;
    std::lock_guard lock(stateMutex());
    auto it = states().find(vi);
    // Looked up with find, so a session without an entry gains none, and a completion without a
    // started sweep is ignored.
    if (it != states().end() && it->second.armed) it->second.operationComplete = true;
}

void forgetServiceRequests(ViSession vi)
{
    std::lock_guard lock(stateMutex());
    states().erase(vi);
}

bool serviceRequestHandler(ViSession vi, ViSession io, ZEMRO_ServiceRequestHandler &handler, ViAddr &userData)
{
    std::lock_guard lock(stateMutex());
    auto it = states().find(vi);
    if (it == states().end() || it->second.io != io || it->second.handler == nullptr) return false;
    // Copied out under the lock, so the caller can run the handler after it is released. On false
    // both outputs stay untouched.
    handler = it->second.handler;
    userData = it->second.userData;
    return true;
}

}  // namespace zemro
