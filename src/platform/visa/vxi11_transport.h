// SPDX-License-Identifier: MIT
// VXI-11 transport (TCPIP::host[::device]::INSTR): the core channel of an
// instrument found through the portmapper, over ONC RPC.
#pragma once

#include <memory>

#include "resource_name.h"
#include "transport.h"

namespace zemro::visa {

// Asks the portmapper on port 111 of the host for the core channel, connects
// and makes a link to `name.device`, all before the deadline.  Fails with
// VI_ERROR_RSRC_NFOUND when the host, its portmapper or the program cannot be
// reached or the instrument refuses the link, VI_ERROR_RSRC_LOCKED when
// another link holds its lock.  `session` names the trace lines.
ViStatus openVxi11Transport(const ResourceName &name, ViSession session, const Deadline &deadline,
                            std::unique_ptr<Transport> &out);

}  // namespace zemro::visa
