// SPDX-License-Identifier: MIT
#include "test_transport.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zemro::testing {

zemro::sim::Protocol testProtocol()
{
    const char *name = std::getenv("ZEMRO_TEST_TRANSPORT");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "socket") == 0) return zemro::sim::Protocol::Socket;
    if (std::strcmp(name, "vxi11") == 0) return zemro::sim::Protocol::Vxi11;
    if (std::strcmp(name, "hislip") == 0) return zemro::sim::Protocol::Hislip;
    throw std::runtime_error(std::string("ZEMRO_TEST_TRANSPORT: unknown transport '") + name + "'");
}

zemro::sim::EmulatorOptions testEmulatorOptions(zemro::sim::EmulatorOptions options)
{
    options.protocol = testProtocol();
    if (options.protocol == zemro::sim::Protocol::Vxi11 && options.bindAddress == "127.0.0.1")
        options.bindAddress = uniqueLoopbackAddress();
    return options;
}

std::string uniqueLoopbackAddress()
{
    static std::atomic<unsigned> counter{0};
    // 18 bits of the process id and 6 of a counter: distinct among the
    // processes of one test run.
    const unsigned v = (static_cast<unsigned>(::getpid()) % 262144u) * 64u + counter.fetch_add(1) % 64u;
    char address[32];
    // Process id 1000 with the counter at 5 gives v = 64005 and so 127.1.250.5. Adding 1 after the
    // modulo keeps the second byte between 1 and 254.
    std::snprintf(address, sizeof address, "127.%u.%u.%u", 1 + (v >> 16) % 254, (v >> 8) & 0xff, v & 0xff);
    return address;
}

}  // namespace zemro::testing
