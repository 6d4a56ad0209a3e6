// SPDX-License-Identifier: MIT
// The emulator over VXI-11: the core channel of the published protocol
// (ONC RPC over TCP), so that any VXI-11 client reaches the same analyzer
// as the raw socket does.
//
// Clients find the core channel through the portmapper on port 111 of the
// emulator's address.  The server answers the portmapper itself there (TCP
// and UDP, GETPORT of version 2 and GETADDR of versions 3 and 4), so no
// daemon is needed: every emulator on its own loopback address (127.x.y.z)
// is a separate instrument, and tests run side by side.  Binding port 111
// needs root or CAP_NET_BIND_SERVICE; when the port is taken (a system
// rpcbind on the wildcard address) the server registers its port with that
// rpcbind instead, and takes the registration back when it stops.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framed.h"

namespace zemro::sim {

class Vxi11Server final : public FramedServer {
public:
    explicit Vxi11Server(FramedHost &emulator);
    ~Vxi11Server() override;

    bool start() override;
    void stop() override;
    // "TCPIP::<address>::inst0::INSTR"
    std::string resource() const override;
    std::string startFailure() const override;

    std::uint16_t corePort() const;
    // True when this server answers the portmapper itself, false when it
    // registered with the system's.
    bool ownPortmapper() const;

    // ---- misbehaviour on demand ---------------------------------------------
    // The portmapper answers port 0 (program not registered).
    void setNoPort(bool on);
    // create_link answers "device not accessible".
    void setRefuseLink(bool on);
    // device_read calls get no reply at all (for good, until switched off).
    void setSwallowReads(bool on);
    // device_write calls get no reply and their bytes are not taken (for
    // good, until switched off): an instrument that takes no more input.
    void setSwallowWrites(bool on);
    // The next device_read reply stops half way and the connection closes.
    void dropNextRead();
    // The next reply is a protocol error: `rpc` an RPC-level one (the call's
    // arguments refused as garbage), otherwise an XDR one (a body cut short).
    void spoilNextReply(bool rpc);
    // The next reply to a call of core procedure `procedure` (device_read
    // 12, ...) is `bytes` as they stand, record marks and all (with `ownXid`
    // the call's xid is written over bytes 4 to 7, so that a client reads
    // past its check), and then the connection closes: replies no protocol
    // allows, for fuzzing the client's reader.
    void replaceNextReply(std::uint32_t procedure, std::string bytes, bool ownXid);
    // create_intr_chan is answered "out of resources": an instrument that
    // cannot call the client back.
    void setRefuseInterruptChannel(bool on);
    // The largest data a device_write may carry (create_link tells the client).
    void setMaxRecvSize(std::uint32_t bytes);

    // ---- what arrived ----------------------------------------------------------
    struct WritePiece {
        std::size_t bytes;
        bool end;
    };
    // Every device_write since the last clearWrites(), in order.
    std::vector<WritePiece> writes() const;
    void clearWrites();
    // Links currently open.
    std::size_t linkCount() const;
    // Interrupt channels open (create_intr_chan, not yet destroyed) and the
    // links that enabled service requests on them (device_enable_srq).
    std::size_t interruptChannelCount() const;
    std::size_t serviceRequestLinkCount() const;
    // Connections (portmapper and core) whose threads are serving them:
    // 0 once every client has gone and its thread has freed what it held.
    std::size_t connectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zemro::sim
