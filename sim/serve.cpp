#include "serve.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zemro::sim {

int serveUntilSignal(const EmulatorOptions &options, const char *program) {
    // The signals are taken synchronously by this thread; every server thread
    // inherits the mask and never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Emulator emulator(options);
    if (!emulator.start()) {
        std::fprintf(stderr, "%s: cannot listen on %s port %u: %s\n", program, options.bindAddress.c_str(),
                     static_cast<unsigned>(options.port), std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", emulator.resource().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    emulator.stop();
    return 0;
}

}  // namespace zemro::sim
