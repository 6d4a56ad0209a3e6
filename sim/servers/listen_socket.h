// SPDX-License-Identifier: MIT
// A socket bound to a numeric address (IPv4 or IPv6) and port, for the
// emulator's servers.
#pragma once

#include <cstdint>
#include <string>

namespace zemro::sim {

// SOCK_STREAM sockets also listen.  -1 when the address is not numeric or
// the port cannot be bound (errno says why).  `bound`, when given, gets the
// port actually bound (port 0 picks an ephemeral one).
int bindSocket(const std::string &address, std::uint16_t port, int type, std::uint16_t *bound = nullptr);

// "cannot listen on <address> port <port>: <strerror(error)>", the message
// of a server that could not bind.
std::string listenFailure(const std::string &address, std::uint16_t port, int error);

// For an accepted connection: a client on this host is sent to unpaced
// (see the definition); other peers keep the host's congestion control.
void sendUnpacedToLoopback(int fd);

// After the threads of connections that ended were joined: the memory they
// freed goes back to the system, so that the emulator's resident size
// returns to its idle figure when clients leave (the allocator would keep
// it for threads that never come back).
void giveBackFreedMemory();

}  // namespace zemro::sim
