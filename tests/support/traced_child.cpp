// SPDX-License-Identifier: MIT
#include "traced_child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zemro::test {

// Runs the current executable again through fork and exec, waits for it, then reads the trace file
// and removes it. The variables are set after the fork, so the parent's environment stays as it
// was. A child that is killed by a signal or exits with anything but 0 counts as failed.
std::string runTracedChild(const char *filter, const char *childVariable)
{
    char path[] = "/tmp/zemro-trace-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "no trace file";
        return "";
    }
    ::close(fd);
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        std::remove(path);
        ADD_FAILURE() << "cannot find the test program";
        return "";
    }
    // readlink adds no terminator; the size passed above left room for it.
    self[len] = '\0';
    const std::string filterOption = std::string("--gtest_filter=") + filter;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("ZEMRO_IO_TRACE", path, 1);
        ::setenv(childVariable, "1", 1);
        ::execl(self, self, filterOption.c_str(), static_cast<char *>(nullptr));
        // Reached only when exec fails; ends the copy without running the parent's exit handlers.
        std::_Exit(127);
    }
    int status = 0;
    // Testing child first matters: after a failed fork, waitpid(-1) would wait for any child.
    const bool ran = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    if (!ran) {
        ADD_FAILURE() << filter << " failed in the child process";
        return "";
    }
    return ss.str();
}

}  // namespace zemro::test
