// SPDX-License-Identifier: MIT
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. Both spawns pass it on, so a variable that a test
// sets with setenv beforehand reaches the child.
extern char **environ;

namespace zemro::test {

namespace {

// The returned pointers point into `storage`, which must stay alive and unchanged until
// posix_spawn returns. All strings are added before any pointer is taken, because growth of the
// vector may move them.
std::vector<char *> argv(const std::string &program, const std::vector<std::string> &args, std::vector<std::string> &storage)
{
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    for (std::string &s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the child up to `limit`; -2 when it is still running.
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    // Polls every 5 ms, as waitpid has no time limit of its own. The child is checked before the
    // deadline, so one that has already ended is reported even with a limit of zero. Exit codes
    // are 0 to 255, which keeps -1 (signal or error) and -2 distinct.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// SIGKILL cannot be caught, so the wait without a limit is acceptable here; it also removes the
// zombie. The constant -1 lets callers use the result as the exit code of a killed child.
int killAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

std::string toolPath() { return ZEMRO_TOOL_BINARY; }

std::string makeTempDirectory()
{
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zemro-tool-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void removeTree(const std::string &path)
{
    // The error_code overload keeps a failed removal from throwing during cleanup.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode leaves
// the bytes as they were written.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ToolRun runTool(const std::vector<std::string> &args, std::chrono::seconds limit)
{
    return runProgram(toolPath(), args, limit);
}

ToolRun runProgram(const std::string &program, const std::vector<std::string> &args, std::chrono::seconds limit)
{
    // Output goes to files rather than pipes: nothing reads it until the child has ended, and a
    // full pipe would block the child.
    const std::string dir = makeTempDirectory();
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> storage;
    std::vector<char *> pointers = argv(program, args, storage);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    // posix_spawn returns its error number directly. The exit code keeps its default of -1 here.
    if (spawned != 0) {
        run.err = "cannot start " + program;
        removeTree(dir);
        return run;
    }
    run.exitCode = waitFor(pid, limit);
    // Turns "still running" into -1, so -2 never reaches the caller. Whatever the child wrote
    // before it was killed is still read below.
    if (run.exitCode == -2) run.exitCode = killAndReap(pid);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    removeTree(dir);
    return run;
}

BackgroundTool::BackgroundTool(const std::vector<std::string> &args, Stderr err, const std::string &errorFile)
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // WithOutput takes precedence, and errorFile is then ignored. With neither, the child keeps
    // the parent's standard error.
    if (err == Stderr::WithOutput) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    else if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the pipe's own descriptors are closed only
    // after the write end has been duplicated.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> storage;
    std::vector<char *> pointers = argv(toolPath(), args, storage);
    const int spawned = posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or reading would never see the end of the pipe after the
    // child exits.
    close(fds[1]);
    outFd_ = fds[0];
    // The pid is unspecified after a failed spawn; -1 keeps stop() and the destructor from
    // signalling some other process.
    if (spawned != 0) pid_ = -1;
}

BackgroundTool::~BackgroundTool()
{
    if (pid_ > 0) killAndReap(pid_);
    if (outFd_ >= 0) close(outFd_);
}

std::string BackgroundTool::firstLine(std::chrono::milliseconds limit)
{
    const std::vector<std::string> first = lines(1, limit);
    return first.empty() ? std::string() : first[0];
}

std::vector<std::string> BackgroundTool::lines(std::size_t n, std::chrono::milliseconds limit)
{
    // Lines are copied and not removed from the buffer, so a later call starts again from the
    // first line. A last line without its newline is left out: "a\nb" gives only "a".
    const auto whole = [&] {
        std::vector<std::string> out;
        for (std::size_t at = 0, lf; out.size() < n && (lf = buffered_.find('\n', at)) != std::string::npos; at = lf + 1)
            out.push_back(buffered_.substr(at, lf - at));
        return out;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (whole().size() < n && readSome(deadline)) {
    }
    return whole();
}

bool BackgroundTool::readSome(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || outFd_ < 0) return false;
    pollfd p{outFd_, POLLIN, 0};
    // A timeout or an interrupted poll returns true; the caller then calls again, and the deadline
    // check above decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
    char chunk[256];
    const ssize_t got = read(outFd_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

int BackgroundTool::terminate(std::chrono::milliseconds limit) { return stop(SIGTERM, limit); }

int BackgroundTool::stop(int signal, std::chrono::milliseconds limit)
{
    // kill() with -1 or 0 would signal many processes, so a child that never started or was
    // already reaped stops here.
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int code = waitFor(pid_, limit);
    if (code == -2) code = killAndReap(pid_);
    // The pid may be reused once the child is reaped, so it is forgotten. The pipe stays open, and
    // output() can still read what is left in it.
    pid_ = -1;
    return code;
}

std::string BackgroundTool::output(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (readSome(deadline)) {
    }
    // Includes what firstLine() and lines() have already read.
    return buffered_;
}

}  // namespace zemro::test
