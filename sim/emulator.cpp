#include "emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "instrument_model.h"
#include "scpi_parser.h"

namespace zemro::sim {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// How often waits re-check a condition that nobody signals (a sweep's end).
constexpr std::chrono::milliseconds kOperationPoll{5};

struct Override {
    std::shared_ptr<const std::string> reply;
    int times;  // < 0: for good
};

struct Connection {
    explicit Connection(int f) : fd(f) {}
    ~Connection() { ::close(fd); }
    const int fd;  // closed only when the last owner lets go, after its thread ended
    std::thread thread;
    std::mutex sendMutex;  // replies and unsolicited bytes never interleave
    std::atomic<bool> finished{false};
};

// One piece of a response message: text built by the instrument, or a test's
// override sent verbatim (shared, so an 8 MB reply is never copied).
struct Piece {
    std::shared_ptr<const std::string> verbatim;
    std::string text;
    std::shared_ptr<const std::string> bulk;  // the instrument's own reply, line feed included
};

bool isV6(const std::string &address) { return address.find(':') != std::string::npos; }

}  // namespace

struct Emulator::Impl {
    explicit Impl(EmulatorOptions o) : options(std::move(o)), model(options), grace(options.unterminatedQueryGrace) {}

    EmulatorOptions options;

    mutable std::mutex modelMutex;
    InstrumentModel model;

    mutable std::mutex logMutex;
    mutable std::condition_variable logCv;
    std::string log;
    std::size_t lineFeeds = 0;
    bool recording = true;

    std::mutex knobMutex;
    std::map<std::string, Override> overrides;
    std::chrono::milliseconds delay{0};
    bool byteByByte = false;
    std::optional<std::size_t> cut;
    bool silent = false;
    std::optional<std::string> closeOn;
    std::chrono::milliseconds grace;

    std::mutex runMutex;
    bool running = false;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex connsMutex;
    std::vector<std::shared_ptr<Connection>> conns;

    void record(const char *data, std::size_t n)
    {
        {
            std::lock_guard lock(logMutex);
            if (!recording) return;
            log.append(data, n);
            lineFeeds += static_cast<std::size_t>(std::count(data, data + n, '\n'));
        }
        logCv.notify_all();
    }

    // Sleeps up to `d`; false when the emulator stops or the connection was
    // closed meanwhile.
    bool pause(const Connection &c, std::chrono::milliseconds d)
    {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {c.fd, 0, 0}};
        const int r = ::poll(fds, 2, static_cast<int>(d.count()));
        if (r == 0) return true;
        return !(stopping.load() || (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
    }

    bool sendAll(const Connection &c, const char *data, std::size_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(c.fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                data += sent;
                n -= static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd fds[2] = {{c.fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
                if (stopping.load() || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
                continue;
            }
            return false;
        }
        return true;
    }

    void sendReply(Connection &c, const char *data, std::size_t n)
    {
        std::chrono::milliseconds wait;
        bool oneByOne;
        {
            std::lock_guard lock(knobMutex);
            if (silent) return;
            wait = delay;
            oneByOne = byteByByte;
            if (cut) {
                n = std::min(n, *cut);
                cut.reset();
            }
        }
        if (wait.count() > 0 && !pause(c, wait)) return;
        std::lock_guard lock(c.sendMutex);
        if (!oneByOne) {
            sendAll(c, data, n);
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!sendAll(c, data + i, 1)) return;
    }

    bool waitForOperations(Connection &c)
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            std::chrono::steady_clock::duration left;
            {
                std::lock_guard lock(modelMutex);
                if (!model.operationsPending()) return true;
                left = model.operationsEnd - std::chrono::steady_clock::now();
            }
            const auto slice = std::min<std::chrono::milliseconds>(
                kOperationPoll, std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1));
            if (!pause(c, slice)) return false;
        }
        return true;
    }

    // Runs one program message; false when the connection is to close.
    bool executeMessage(Connection &c, std::string_view message)
    {
        if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
        std::vector<Piece> pieces;
        std::vector<HeaderNode> path;  // the current node of SCPI's relative headers
        for (std::string_view text : splitUnits(message)) {
            ProgramUnit unit;
            if (const int error = parseUnit(text, unit)) {
                // Like an instrument, drop the rest of a message that failed to parse.
                std::lock_guard lock(modelMutex);
                model.pushError(error);
                break;
            }
            if (unit.nodes.empty()) continue;
            if (!unit.common) {
                if (!unit.absolute) unit.nodes.insert(unit.nodes.begin(), path.begin(), path.end());
                path.assign(unit.nodes.begin(), unit.nodes.end() - 1);
            }
            bool intercepted = false;
            if (unit.query) {
                std::lock_guard lock(knobMutex);
                intercepted = closeOn.has_value() || !overrides.empty();
            }
            if (intercepted) {
                const std::string key = InstrumentModel::normalisedHeader(unit) + "?";
                bool close = false;
                std::shared_ptr<const std::string> replacement;
                {
                    std::lock_guard lock(knobMutex);
                    if (closeOn && (closeOn->empty() || *closeOn == key)) {
                        closeOn.reset();
                        close = true;
                    } else if (auto it = overrides.find(key); it != overrides.end()) {
                        replacement = it->second.reply;
                        if (it->second.times > 0 && --it->second.times == 0) overrides.erase(it);
                    }
                }
                if (close) {
                    ::shutdown(c.fd, SHUT_RDWR);
                    return false;
                }
                if (replacement) {
                    pieces.push_back({std::move(replacement), {}, nullptr});
                    continue;
                }
            }
            Outcome outcome;
            {
                std::lock_guard lock(modelMutex);
                outcome = model.execute(unit);
            }
            if (outcome.waitForOperations && !waitForOperations(c)) return false;
            if (outcome.replied) pieces.push_back({nullptr, std::move(outcome.reply), std::move(outcome.bulk)});
        }
        if (pieces.empty()) return true;
        // A lone block (or override) goes out as built, in one send.
        if (pieces.size() == 1 && (pieces[0].verbatim || pieces[0].bulk)) {
            const std::string &whole = pieces[0].verbatim ? *pieces[0].verbatim : *pieces[0].bulk;
            sendReply(c, whole.data(), whole.size());
            return true;
        }
        for (Piece &p : pieces)
            if (p.bulk) p.text.assign(*p.bulk, 0, p.bulk->empty() ? 0 : p.bulk->size() - 1);
        // Replies to several queries of one message form one response
        // message: joined by semicolons, one line feed at the end.
        std::string response;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0 && !pieces[i - 1].verbatim && !pieces[i].verbatim) response += ';';
            response += pieces[i].verbatim ? *pieces[i].verbatim : pieces[i].text;
        }
        if (!pieces.back().verbatim) response += '\n';
        sendReply(c, response.data(), response.size());
        return true;
    }

    void serve(Connection &c)
    {
        std::vector<char> chunk(kReadChunk);
        std::string input;
        while (!stopping.load()) {
            int timeout = -1;
            if (!input.empty() && input.find('?') != std::string::npos) {
                std::lock_guard lock(knobMutex);
                if (grace.count() > 0) timeout = static_cast<int>(grace.count());
            }
            pollfd fds[2] = {{c.fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int r = ::poll(fds, 2, timeout);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (stopping.load() || fds[1].revents != 0) break;
            if (r == 0) {
                // The input went quiet after a query without a line feed.
                const std::string message = std::move(input);
                input.clear();
                if (!executeMessage(c, message)) break;
                continue;
            }
            const ssize_t n = ::recv(c.fd, chunk.data(), chunk.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) break;
            record(chunk.data(), static_cast<std::size_t>(n));
            input.append(chunk.data(), static_cast<std::size_t>(n));
            std::size_t start = 0;
            bool open = true;
            for (std::size_t lf; open && (lf = input.find('\n', start)) != std::string::npos; start = lf + 1)
                open = executeMessage(c, std::string_view(input).substr(start, lf - start));
            if (!open) break;
            input.erase(0, start);
        }
        ::shutdown(c.fd, SHUT_RDWR);
        c.finished.store(true);
    }

    void reapFinished()
    {
        std::lock_guard lock(connsMutex);
        for (auto it = conns.begin(); it != conns.end();) {
            if ((*it)->finished.load()) {
                (*it)->thread.join();
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int r = ::poll(fds, 2, 100);
            if (stopping.load() || (r > 0 && fds[1].revents != 0)) break;
            if (r > 0 && (fds[0].revents & POLLIN) != 0) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    auto conn = std::make_shared<Connection>(fd);
                    std::lock_guard lock(connsMutex);
                    conns.push_back(conn);
                    conn->thread = std::thread([this, raw = conn.get()] { serve(*raw); });
                }
            }
            reapFinished();
        }
    }
};

Emulator::Emulator(EmulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Emulator::~Emulator() { stop(); }

bool Emulator::start()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.runMutex);
    if (d.running) return true;
    const bool v6 = isV6(d.options.bindAddress);
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(d.options.port);
        if (::inet_pton(AF_INET6, d.options.bindAddress.c_str(), &a->sin6_addr) != 1) return ::close(fd), false;
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(d.options.port);
        if (::inet_pton(AF_INET, d.options.bindAddress.c_str(), &a->sin_addr) != 1) return ::close(fd), false;
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    d.port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    if (::pipe2(d.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    d.listenFd = fd;
    d.stopping = false;
    d.running = true;
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
    return true;
}

void Emulator::stop()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.runMutex);
    if (!d.running) return;
    d.stopping = true;
    const char byte = 'x';
    [[maybe_unused]] const ssize_t w = ::write(d.wake[1], &byte, 1);
    d.acceptor.join();
    std::vector<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard connsLock(d.connsMutex);
        conns.swap(d.conns);
    }
    for (auto &c : conns) ::shutdown(c->fd, SHUT_RDWR);
    for (auto &c : conns) c->thread.join();
    conns.clear();
    ::close(d.listenFd);
    ::close(d.wake[0]);
    ::close(d.wake[1]);
    d.listenFd = d.wake[0] = d.wake[1] = -1;
    d.running = false;
}

std::uint16_t Emulator::port() const { return impl_->port.load(); }

std::string Emulator::resource() const
{
    const std::string &host = impl_->options.bindAddress;
    return "TCPIP::" + (isV6(host) ? "[" + host + "]" : host) + "::" + std::to_string(port()) + "::SOCKET";
}

std::string Emulator::received() const
{
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

std::vector<std::string> Emulator::messages() const
{
    std::lock_guard lock(impl_->logMutex);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t lf; (lf = impl_->log.find('\n', start)) != std::string::npos; start = lf + 1)
        out.push_back(impl_->log.substr(start, lf + 1 - start));
    return out;
}

std::string Emulator::pending() const
{
    std::lock_guard lock(impl_->logMutex);
    const std::size_t lf = impl_->log.rfind('\n');
    return lf == std::string::npos ? impl_->log : impl_->log.substr(lf + 1);
}

void Emulator::clearLog()
{
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
    impl_->lineFeeds = 0;
}

void Emulator::setRecording(bool on)
{
    std::lock_guard lock(impl_->logMutex);
    impl_->recording = on;
}

bool Emulator::waitForMessages(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->logMutex);
    return impl_->logCv.wait_for(lock, timeout, [&] { return impl_->lineFeeds >= n; });
}

void Emulator::setIdentification(const std::string &idn)
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.identification = idn;
}

void Emulator::pushError(int code, const std::string &message)
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.pushError(code, message);
}

std::string Emulator::setting(const std::string &header) const
{
    const std::string key = InstrumentModel::normaliseHeaderText(header, false);
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.stored(key);
}

std::string Emulator::value(const std::string &header) const
{
    const std::string key = InstrumentModel::normaliseHeaderText(header, false);
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.valueOf(key);
}

std::string Emulator::normaliseHeader(const std::string &header)
{
    return InstrumentModel::normaliseHeaderText(header, true);
}

void Emulator::setTones(const std::vector<Tone> &tones)
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.tones = tones;
}

void Emulator::setMaxSweepDuration(std::chrono::milliseconds cap)
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.maxSweepDuration = cap;
}

std::uint64_t Emulator::sweepCount() const
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.settleSweeps();
    return impl_->model.sweepCount();
}

bool Emulator::sweeping() const
{
    std::lock_guard lock(impl_->modelMutex);
    impl_->model.settleSweeps();
    return impl_->model.sweepPending();
}

std::vector<double> Emulator::traceData(int n) const
{
    if (n < 1 || n > InstrumentModel::kTraceCount) return {};
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.currentTraces()[static_cast<std::size_t>(n - 1)].values;
}

void Emulator::overrideReply(const std::string &header, const std::string &reply, int times)
{
    const std::string key = normaliseHeader(header);
    std::lock_guard lock(impl_->knobMutex);
    if (times == 0) {
        impl_->overrides.erase(key);
        return;
    }
    impl_->overrides[key] = Override{std::make_shared<const std::string>(reply), times};
}

void Emulator::clearOverrides()
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->overrides.clear();
}

void Emulator::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->delay = delay;
}

void Emulator::setByteByByte(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->byteByByte = on;
}

void Emulator::cutNextReply(std::size_t keepBytes)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->cut = keepBytes;
}

void Emulator::setSilent(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->silent = on;
}

void Emulator::closeOnQuery(const std::string &header)
{
    const std::string key = header.empty() ? std::string() : normaliseHeader(header);
    std::lock_guard lock(impl_->knobMutex);
    impl_->closeOn = key;
}

void Emulator::setUnterminatedQueryGrace(std::chrono::milliseconds grace)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->grace = grace;
}

void Emulator::closeConnections()
{
    std::lock_guard lock(impl_->connsMutex);
    for (auto &c : impl_->conns) ::shutdown(c->fd, SHUT_RDWR);
}

std::size_t Emulator::connectionCount() const
{
    std::lock_guard lock(impl_->connsMutex);
    return static_cast<std::size_t>(
        std::count_if(impl_->conns.begin(), impl_->conns.end(), [](const auto &c) { return !c->finished.load(); }));
}

void Emulator::sendUnsolicited(const std::string &bytes)
{
    std::vector<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard lock(impl_->connsMutex);
        conns = impl_->conns;
    }
    for (auto &c : conns) {
        if (c->finished.load()) continue;
        std::lock_guard lock(c->sendMutex);
        impl_->sendAll(*c, bytes.data(), bytes.size());
    }
}

}  // namespace zemro::sim
