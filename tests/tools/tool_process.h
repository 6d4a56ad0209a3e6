// SPDX-License-Identifier: MIT
// Runs the built `zemro` program as a child process, bounded in time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zemro::test {

struct ToolRun {
    int exitCode = -1;  // -1: killed (time limit) or ended by a signal
    std::string out;
    std::string err;
};

// Runs `zemro ARGS...` to its end (killed after `limit`), in `directory` when given.
ToolRun runTool(const std::vector<std::string> &args, std::chrono::seconds limit = std::chrono::seconds(60));
// The same for another program of the build (zemro-sim).
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args,
                   std::chrono::seconds limit = std::chrono::seconds(60));

// A `zemro` that keeps running (zemro sim): its first output line is read,
// and it is stopped with SIGTERM (SIGKILL when that does not end it).
class BackgroundTool {
public:
    // Its standard error goes to `errorFile` when given (else it is inherited).
    explicit BackgroundTool(const std::vector<std::string> &args, const std::string &errorFile = {});
    ~BackgroundTool();  // kills and reaps the child if still running
    BackgroundTool(const BackgroundTool &) = delete;
    BackgroundTool &operator=(const BackgroundTool &) = delete;

    // The first line of standard output ("" when none came within `limit`).
    std::string firstLine(std::chrono::milliseconds limit);
    // The first n lines (fewer when they did not all come within `limit`).
    std::vector<std::string> lines(std::size_t n, std::chrono::milliseconds limit);
    // Sends SIGTERM and waits; returns the exit code, or -1.
    int terminate(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string buffered_;
};

std::string toolPath();
// A fresh directory under the temporary directory, removed by the caller.
std::string makeTempDirectory();
void removeTree(const std::string &path);
std::string readFile(const std::string &path);

}  // namespace zemro::test
