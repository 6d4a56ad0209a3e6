// SPDX-License-Identifier: MIT
#include "socket_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "listen_socket.h"
#include "socket_sender.h"
#include "model/instrument_model.h"
#include "model/scpi_errors.h"
#include "scpi/command_table.h"
#include "scpi/scpi_parser.h"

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
    explicit Connection(int f, OwnedReplySink s = {}) : fd(f), sink(std::move(s)) {}
    ~Connection()
    {
        if (!sink) ::close(fd);
    }
    const int fd;               // closed only when the last owner lets go, after its thread ended; a framed server's stays its own
    const OwnedReplySink sink;  // set for a framed connection: replies go there, not to fd
    ClientSlot slot;            // a raw-socket client's place, given back when it leaves
    std::thread thread;
    std::mutex sendMutex;  // replies and unsolicited bytes never interleave
    std::atomic<bool> finished{false};
};

// One piece of a response message: text built by the instrument, or a test's
// override sent verbatim (shared, so an 8 MB reply is never copied).
struct Piece {
    std::shared_ptr<const std::string> verbatim;
    std::string text;
    std::shared_ptr<const BulkReply> bulk;  // the instrument's own reply, line feed included
};

// What a connection has received of a message it has not run yet.
struct InputState {
    std::string input;
    bool dropping = false;  // inside a message past kMaxMessageBytes
};

std::string_view bytesOf(const TraceValues &values)
{
    if (!values) return {};
    return {reinterpret_cast<const char *>(values->data()), values->size() * sizeof(double)};
}

bool isV6(const std::string &address) { return address.find(':') != std::string::npos; }

}  // namespace

struct SocketServer::Impl {
    Impl(SocketServerOptions o, Instrument instrument, std::shared_ptr<ClientSlot::Count> c)
        : options(std::move(o)), modelMutex(instrument.lock), model(instrument.model),
          record(std::move(instrument.record)), changed(std::move(instrument.changed)),
          answer(std::move(instrument.answer)), grace(options.unterminatedQueryGrace), clients(std::move(c))
    {
    }

    const SocketServerOptions options;
    std::mutex &modelMutex;
    InstrumentModel &model;
    const std::function<void(std::string_view)> record;
    const std::function<void()> changed;
    const decltype(Instrument::answer) answer;

    std::mutex knobMutex;
    std::map<std::string, Override> overrides;
    std::chrono::milliseconds delay{0};
    bool byteByByte = false;
    std::optional<std::size_t> cut;
    bool silent = false;
    std::optional<std::string> closeOn;
    std::chrono::milliseconds grace;

    mutable std::mutex runMutex;
    bool running = false;
    bool woken = false;  // by beginStop(), in this run
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::string failure;  // of the last start()
    const std::shared_ptr<ClientSlot::Count> clients;

    mutable std::mutex connsMutex;
    std::vector<std::shared_ptr<Connection>> conns;

    // Sleeps up to `d`; false when the emulator stops or the connection was
    // closed meanwhile.
    bool pause(const Connection &c, std::chrono::nanoseconds d)
    {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {c.fd, 0, 0}};
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
        const timespec t{static_cast<time_t>(whole.count()), static_cast<long>((d - whole).count())};
        const int r = ::ppoll(fds, 2, &t, nullptr);
        if (r == 0) return true;
        return !(stopping.load() || (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
    }

    SocketSender senderOf(const Connection &c) const { return {c.fd, wake[0], stopping}; }

    // One reply, given in consecutive parts (a block's header, its data
    // where it lies, the line feed) so that it is never copied together.
    // `owner` keeps the parts' memory alive for a framed sink that holds on
    // to them.
    // `lendable`: the trace buffer that the second part lies in, which the
    // socket may send from by reference.
    void sendReply(Connection &c, std::initializer_list<std::string_view> parts, const ReplyOwner &owner,
                   const TraceValues *lendable = nullptr)
    {
        std::chrono::milliseconds wait;
        bool oneByOne;
        std::size_t budget = std::string_view::npos;
        {
            std::lock_guard lock(knobMutex);
            if (silent) return;
            wait = delay;
            oneByOne = byteByByte;
            if (cut) {
                budget = *cut;
                cut.reset();
            }
        }
        if (wait.count() > 0 && !pause(c, wait)) return;
        std::lock_guard lock(c.sendMutex);
        std::size_t left = 0;
        for (std::string_view part : parts) left += part.size();
        left = std::min(left, budget);
        if (c.sink) {
            // Frames carry the reply whole; only the cut applies.
            std::string_view kept[4];
            std::size_t n = 0;
            for (std::string_view part : parts) {
                if (n == std::size(kept)) break;
                part = part.substr(0, left);
                left -= part.size();
                if (!part.empty()) kept[n++] = part;
            }
            c.sink(std::span<const std::string_view>(kept, n), owner);
            return;
        }
        std::size_t index = 0;
        for (std::string_view part : parts) {
            part = part.substr(0, left);
            left -= part.size();
            const bool lent = index++ == 1 && lendable != nullptr && !oneByOne &&
                              part.size() >= SocketSender::kLentMinimum && TraceBuffers::lend(*lendable);
            if (oneByOne) {
                for (std::size_t i = 0; i < part.size(); ++i)
                    if (!senderOf(c).sendAll(part.data() + i, 1)) return;
            } else if (!(lent ? senderOf(c).sendLent(part.data(), part.size(), left > 0)
                              : senderOf(c).sendAll(part.data(), part.size(), left > 0))) {
                return;
            }
        }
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
            // To the sweep's end, not to the next whole millisecond past it:
            // a read of a short sweep waits for the sweep, not for a clock tick.
            const auto slice = std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0), kOperationPoll);
            if (!pause(c, slice)) return false;
        }
        return true;
    }

    // Runs one program message; false when the connection is to close.
    bool executeMessage(Connection &c, std::string_view message)
    {
        if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
        if (answer) {
            std::shared_ptr<const std::string> reply;
            if (answer(message, reply)) {
                if (changed) changed();
                if (reply && !reply->empty()) sendReply(c, {*reply}, reply);
                return true;
            }
        }
        std::vector<Piece> pieces;
        std::vector<HeaderNode> path;  // the current node of SCPI's relative headers
        for (std::string_view text : splitUnits(message)) {
            ProgramUnit unit;
            if (const int error = parseUnit(text, unit)) {
                // Like an instrument, drop the rest of a message that failed to parse.
                {
                    std::lock_guard lock(modelMutex);
                    model.pushError(error);
                }
                if (changed) changed();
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
                const std::string key = normalisedHeader(unit) + "?";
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
                outcome = execute(model, unit);
            }
            if (changed) changed();
            if (outcome.waitForOperations && !waitForOperations(c)) return false;
            if (outcome.replied) pieces.push_back({nullptr, std::move(outcome.reply), std::move(outcome.bulk)});
        }
        if (pieces.empty()) return true;
        // A lone block (or override) goes out as built, never copied.
        if (pieces.size() == 1 && pieces[0].verbatim) {
            sendReply(c, {*pieces[0].verbatim}, pieces[0].verbatim);
            return true;
        }
        if (pieces.size() == 1 && pieces[0].bulk) {
            const BulkReply &b = *pieces[0].bulk;
            sendReply(c, {b.text, bytesOf(b.values), b.end}, pieces[0].bulk, &b.values);
            return true;
        }
        for (Piece &p : pieces) {
            if (!p.bulk) continue;
            p.text.append(p.bulk->text).append(bytesOf(p.bulk->values)).append(p.bulk->end);
            if (!p.text.empty()) p.text.pop_back();  // its line feed: the response's own ends it
        }
        // Replies to several queries of one message form one response
        // message: joined by semicolons, one line feed at the end.
        std::string response;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0 && !pieces[i - 1].verbatim && !pieces[i].verbatim) response += ';';
            response += pieces[i].verbatim ? *pieces[i].verbatim : pieces[i].text;
        }
        if (!pieces.back().verbatim) response += '\n';
        auto owned = std::make_shared<const std::string>(std::move(response));
        sendReply(c, {*owned}, owned);
        return true;
    }

    void pushError(int code)
    {
        {
            std::lock_guard lock(modelMutex);
            model.pushError(code);
        }
        if (changed) changed();
    }

    // Takes received bytes and runs every message they complete; false when
    // the connection is to close.
    bool consume(Connection &c, InputState &in, std::string_view data)
    {
        record(data);
        if (in.dropping) {
            // The rest of an over-long message, up to its line feed.
            const std::size_t lf = data.find('\n');
            if (lf == std::string_view::npos) return true;
            data.remove_prefix(lf + 1);
            in.dropping = false;
        }
        std::string &input = in.input;
        input.append(data);
        std::size_t start = 0;
        bool open = true;
        for (std::size_t lf; open && (lf = input.find('\n', start)) != std::string::npos; start = lf + 1)
            open = executeMessage(c, std::string_view(input).substr(start, lf - start));
        if (!open) return false;
        input.erase(0, start);
        if (input.size() > kMaxMessageBytes) {
            pushError(kTooMuchData);
            input.clear();
            input.shrink_to_fit();
            in.dropping = true;
        }
        return true;
    }

    void serve(Connection &c)
    {
        std::vector<char> chunk(kReadChunk);
        InputState in;
        std::string &input = in.input;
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
            if (!consume(c, in, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) break;
        }
        ::shutdown(c.fd, SHUT_RDWR);
        c.slot.release();  // the client has gone: its place is free before the thread is reaped
        c.finished.store(true);
    }

    void reapFinished()
    {
        std::lock_guard lock(connsMutex);
        bool joined = false;
        for (auto it = conns.begin(); it != conns.end();) {
            if ((*it)->finished.load()) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = conns.erase(it);
                joined = true;
            } else {
                ++it;
            }
        }
        if (joined) giveBackFreedMemory();
    }

    void acceptLoop()
    {
        while (!stopping.load()) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int r = ::poll(fds, 2, 100);
            if (stopping.load() || (r > 0 && fds[1].revents != 0)) break;
            if (r > 0 && (fds[0].revents & POLLIN) != 0) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                ClientSlot slot = fd >= 0 ? ClientSlot(clients) : ClientSlot();
                if (fd >= 0 && !slot) {
                    // Every place is taken.  Before its first query a raw
                    // socket has no way to tell the client why: it is closed
                    // at once, which the client sees as a refused session.
                    ::close(fd);
                } else if (fd >= 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    sendUnpacedToLoopback(fd);
                    auto conn = std::make_shared<Connection>(fd);
                    conn->slot = std::move(slot);
                    std::lock_guard lock(connsMutex);
                    conns.push_back(conn);
                    conn->thread = std::thread([this, raw = conn.get()] { serve(*raw); });
                }
            }
            reapFinished();
        }
    }

    void wakeLocked()
    {
        if (!running || woken) return;
        woken = true;
        stopping = true;
        const char byte = 'x';
        [[maybe_unused]] const ssize_t w = ::write(wake[1], &byte, 1);
    }
};

// ---- framed connections ----------------------------------------------------------

struct FramedConnection::State {
    std::function<bool(std::string_view, bool)> deliver;
    std::function<void()> detach;
};

FramedConnection::FramedConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

FramedConnection::~FramedConnection() { state_->detach(); }

bool FramedConnection::deliver(std::string_view bytes, bool end) { return state_->deliver(bytes, end); }

std::unique_ptr<FramedConnection> SocketServer::attachFramed(int fd, OwnedReplySink sink)
{
    Impl &d = *impl_;
    auto conn = std::make_shared<Connection>(fd, std::move(sink));
    {
        std::lock_guard lock(d.connsMutex);
        d.conns.push_back(conn);
    }
    auto input = std::make_shared<InputState>();
    auto state = std::make_shared<FramedConnection::State>();
    state->deliver = [&d, conn, input](std::string_view bytes, bool end) {
        if (d.stopping.load() || conn->finished.load()) return false;
        bool open = d.consume(*conn, *input, bytes);
        if (open && end && !input->input.empty()) {
            // The end of a transfer ends the message, line feed or not.
            const std::string message = std::move(input->input);
            input->input.clear();
            open = d.executeMessage(*conn, message);
        }
        if (!open) conn->finished.store(true);
        return open;
    };
    state->detach = [&d, conn] {
        // Out of the list before the framed server closes its socket, so
        // that nobody shuts down a descriptor number that is reused later.
        conn->finished.store(true);
        std::lock_guard lock(d.connsMutex);
        d.conns.erase(std::remove(d.conns.begin(), d.conns.end(), conn), d.conns.end());
    };
    return std::make_unique<FramedConnection>(std::move(state));
}

// ---- the server ------------------------------------------------------------------

SocketServer::SocketServer(SocketServerOptions options, Instrument instrument, std::shared_ptr<ClientSlot::Count> clients)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(instrument), std::move(clients)))
{
}

SocketServer::~SocketServer() { stop(); }

bool SocketServer::start()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.runMutex);
    if (d.running) return true;
    d.failure.clear();
    std::uint16_t bound = 0;
    const int fd = bindSocket(d.options.bindAddress, d.options.port, SOCK_STREAM, &bound);
    if (fd < 0) {
        d.failure = listenFailure(d.options.bindAddress, d.options.port, errno);
        return false;
    }
    d.port = bound;
    if (::pipe2(d.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        d.failure = std::string("cannot start: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    d.listenFd = fd;
    d.stopping = false;
    d.woken = false;
    d.running = true;
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
    return true;
}

void SocketServer::beginStop()
{
    std::lock_guard lock(impl_->runMutex);
    impl_->wakeLocked();
}

void SocketServer::stop()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.runMutex);
    if (!d.running) return;
    d.wakeLocked();
    d.acceptor.join();
    std::vector<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard connsLock(d.connsMutex);
        conns.swap(d.conns);
    }
    for (auto &c : conns) ::shutdown(c->fd, SHUT_RDWR);
    for (auto &c : conns)
        if (c->thread.joinable()) c->thread.join();
    conns.clear();
    ::close(d.listenFd);
    ::close(d.wake[0]);
    ::close(d.wake[1]);
    d.listenFd = d.wake[0] = d.wake[1] = -1;
    d.running = false;
}

std::string SocketServer::startFailure() const
{
    std::lock_guard lock(impl_->runMutex);
    return impl_->failure;
}

std::uint16_t SocketServer::port() const { return impl_->port.load(); }

std::string SocketServer::resource() const
{
    const std::string &host = impl_->options.bindAddress;
    return "TCPIP::" + (isV6(host) ? "[" + host + "]" : host) + "::" + std::to_string(port()) + "::SOCKET";
}

// ---- misbehaviour on demand --------------------------------------------------------

void SocketServer::overrideReply(const std::string &header, const std::string &reply, int times)
{
    const std::string key = normaliseHeaderText(header, true);
    std::lock_guard lock(impl_->knobMutex);
    if (times == 0) {
        impl_->overrides.erase(key);
        return;
    }
    impl_->overrides[key] = Override{std::make_shared<const std::string>(reply), times};
}

void SocketServer::clearOverrides()
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->overrides.clear();
}

void SocketServer::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->delay = delay;
}

void SocketServer::setByteByByte(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->byteByByte = on;
}

void SocketServer::cutNextReply(std::size_t keepBytes)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->cut = keepBytes;
}

void SocketServer::setSilent(bool on)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->silent = on;
}

void SocketServer::closeOnQuery(const std::string &header)
{
    const std::string key = header.empty() ? std::string() : normaliseHeaderText(header, true);
    std::lock_guard lock(impl_->knobMutex);
    impl_->closeOn = key;
}

void SocketServer::setUnterminatedQueryGrace(std::chrono::milliseconds grace)
{
    std::lock_guard lock(impl_->knobMutex);
    impl_->grace = grace;
}

void SocketServer::closeConnections()
{
    std::lock_guard lock(impl_->connsMutex);
    for (auto &c : impl_->conns) ::shutdown(c->fd, SHUT_RDWR);
}

std::size_t SocketServer::connectionCount() const
{
    std::lock_guard lock(impl_->connsMutex);
    return static_cast<std::size_t>(
        std::count_if(impl_->conns.begin(), impl_->conns.end(), [](const auto &c) { return !c->finished.load(); }));
}

void SocketServer::sendUnsolicited(const std::string &bytes)
{
    std::vector<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard lock(impl_->connsMutex);
        conns = impl_->conns;
    }
    for (auto &c : conns) {
        if (c->finished.load()) continue;
        std::lock_guard lock(c->sendMutex);
        if (c->sink) {
            auto owned = std::make_shared<const std::string>(bytes);
            const std::string_view part(*owned);
            c->sink(std::span<const std::string_view>(&part, 1), owned);
            continue;
        }
        impl_->senderOf(*c).sendAll(bytes.data(), bytes.size());
    }
}

}  // namespace zemro::sim
