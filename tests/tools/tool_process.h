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
    // Standard error is inherited, goes into the same pipe as standard
    // output (Stderr::WithOutput), or to `errorFile` when one is given.
    enum class Stderr { Inherited,
                        WithOutput };
    explicit BackgroundTool(const std::vector<std::string> &args, Stderr err = Stderr::Inherited,
                            const std::string &errorFile = {});
    BackgroundTool(const std::vector<std::string> &args, const std::string &errorFile)
        : BackgroundTool(args, Stderr::Inherited, errorFile)
    {
    }
    ~BackgroundTool();  // kills and reaps the child if still running
    BackgroundTool(const BackgroundTool &) = delete;
    BackgroundTool &operator=(const BackgroundTool &) = delete;

    // The first line of standard output ("" when none came within `limit`).
    std::string firstLine(std::chrono::milliseconds limit);
    // The first n lines (fewer when they did not all come within `limit`).
    std::vector<std::string> lines(std::size_t n, std::chrono::milliseconds limit);
    // Sends SIGTERM and waits; returns the exit code, or -1.
    int terminate(std::chrono::milliseconds limit);
    // Sends `signal` and waits; returns the exit code, or -1 (ended by the signal, or killed after `limit`).
    int stop(int signal, std::chrono::milliseconds limit);
    // All the output from the start up to the end of the pipe (or `limit`).
    std::string output(std::chrono::milliseconds limit);

private:
    // One wait on the pipe (up to `deadline`) and what one read of it gives;
    // false once there is nothing left to wait for: time up, or the pipe ended.
    bool readSome(std::chrono::steady_clock::time_point deadline);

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
