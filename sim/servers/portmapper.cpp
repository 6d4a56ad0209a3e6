// SPDX-License-Identifier: MIT
#include "portmapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
// after rpc.h, which they need
#include <rpc/pmap_clnt.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_prot.h>
#include <sys/socket.h>

#include <cstring>

#include "onc_rpc.h"
#include "vxi11.h"

namespace zemro::sim {

using rpc::Accept;
using rpc::buildReply;
using rpc::Call;
using rpc::decodeCall;
using rpc::withArgs;

namespace {

// An address as rpcbind writes it: the host, then the port's two bytes.
std::string universalAddress(const sockaddr_storage &addr, std::uint16_t port)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(addr).sin6_addr, text, sizeof text);
    else
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(addr).sin_addr, text, sizeof text);
    return std::string(text) + "." + std::to_string(port >> 8) + "." + std::to_string(port & 0xff);
}

}  // namespace

// Program, version and procedure are tested in that order, and arguments are decoded only once all
// three fit. A refusal is an answer too, so the result is true whenever the header could be
// decoded.
bool portmapperReply(const char *data, std::size_t n, const CoreChannel &core, std::string &reply)
{
    XDR x;
    // Decoding only reads the buffer, so casting const away changes nothing in the caller's data.
    xdrmem_create(&x, const_cast<char *>(data), static_cast<u_int>(n), XDR_DECODE);
    Call call;
    bool ok = decodeCall(&x, call);
    if (ok) {
        const rpcvers_t vers = call.msg.rm_call.cb_vers;
        const rpcproc_t procedure = call.msg.rm_call.cb_proc;
        if (call.msg.rm_call.cb_prog != PMAPPROG) {
            buildReply(reply, call.xid, Accept::ProgUnavail, 0, [](XDR *) {});
        } else if (vers < 2 || vers > 4) {
            // buildReply names versions 2 to 4 in this reply, so its bounds and the test above
            // must change together.
            buildReply(reply, call.xid, Accept::ProgMismatch, 0, [](XDR *) {});
        } else if (procedure == PMAPPROC_NULL) {
            buildReply(reply, call.xid, Accept::Success, 0, [](XDR *) {});
        } else if (vers == 2 && procedure == PMAPPROC_GETPORT) {
            // A pmap is four plain numbers, so decoding allocates nothing and no xdr_free is
            // needed, unlike GETADDR below.
            pmap q{};
            if (!xdr_pmap(&x, &q)) {
                buildReply(reply, call.xid, Accept::GarbageArgs, 0, [](XDR *) {});
            } else {
                u_long answer = q.pm_prog == DEVICE_CORE && q.pm_vers == DEVICE_CORE_VERSION &&
                                        q.pm_prot == IPPROTO_TCP && !core.hidden
                                    ? core.port
                                    : 0;
                buildReply(reply, call.xid, Accept::Success, 8, [&](XDR *out) { xdr_u_long(out, &answer); });
            }
        } else if (vers >= 3 && procedure == RPCBPROC_GETADDR) {
            // GETPORT and GETADDR share a procedure number, so the version decides which arguments
            // follow. The strings in q are freed when withArgs returns, so the reply is built
            // inside the handler.
            ok = withArgs(&x, xdr_rpcb, [&](rpcb &q) {
                std::string uaddr;
                const bool tcp = q.r_netid && (std::strcmp(q.r_netid, "tcp") == 0 || std::strcmp(q.r_netid, "tcp6") == 0);
                if (q.r_prog == DEVICE_CORE && q.r_vers == DEVICE_CORE_VERSION && tcp && !core.hidden) {
                    sockaddr_storage a{};
                    socklen_t len = sizeof a;
                    ::getsockname(core.listenFd, reinterpret_cast<sockaddr *>(&a), &len);
                    uaddr = universalAddress(a, core.port);
                }
                // An unmatched query leaves uaddr empty, which is encoded as a string of length 0.
                // The 8 spare bytes cover the length word and up to 3 of padding: 15 characters
                // take 4 + 15 + 1 = 20 of 23.
                char *text = uaddr.data();
                buildReply(reply, call.xid, Accept::Success, uaddr.size() + 8,
                           [&](XDR *out) { xdr_wrapstring(out, &text); });
            });
            // The header was readable, so the caller must still send this refusal: ok goes back to
            // true.
            if (!ok) buildReply(reply, call.xid, Accept::GarbageArgs, 0, [](XDR *) {});
            ok = true;
        } else if (vers == 2 && procedure == PMAPPROC_DUMP) {
            bool_t more = FALSE;  // an empty list: nothing is registered but the instrument
            buildReply(reply, call.xid, Accept::Success, 4, [&](XDR *out) { xdr_bool(out, &more); });
        } else {
            // Calls that would change registrations, such as SET and UNSET, end here as well.
            buildReply(reply, call.xid, Accept::ProcUnavail, 0, [](XDR *) {});
        }
    }
    xdr_destroy(&x);
    return ok;
}

bool registerWithSystem(std::uint16_t corePort)
{
    // pmap_set refuses a program and version already mapped to another port, so the old mapping
    // goes first. Finding none is no failure, hence the ignored result.
    pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
    return pmap_set(DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, corePort) != 0;
}

void unregisterFromSystem() { pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION); }

}  // namespace zemro::sim
