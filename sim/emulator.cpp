// SPDX-License-Identifier: MIT
#include "emulator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "servers/framed_servers.h"
#include "servers/socket_server.h"
#include "model/instrument_model.h"
#include "scpi/command_table.h"
#include "replay/replayed_instrument.h"

namespace zemro::sim {

namespace {

ModelOptions modelOptions(const EmulatorOptions &options)
{
    return {options.identification, options.tones, options.seed, options.maxSweepDuration};
}

SocketServerOptions socketOptions(const EmulatorOptions &options)
{
    return {options.bindAddress, options.port, options.unterminatedQueryGrace};
}

}  // namespace

// The facade: the model and the history are the emulator's own; the raw
// socket and the framed servers answer from them, and the framed servers
// reach the rest through this FramedHost.
struct Emulator::Impl final : FramedHost {
    explicit Impl(EmulatorOptions o)
        : options(std::move(o)), model(modelOptions(options), defaultValue),
          clients(std::make_shared<ClientSlot::Count>(options.maxClients)),
          socket(socketOptions(options),
                 Instrument{modelMutex, model, [this](std::string_view data) { record(data); }, [this] { statusMayChange(); },
                            options.replay ? replayHook(options.replay, modelMutex, model) : ReplayHook{}},
                 clients)
    {
        watcher = std::thread([this] { watchServiceRequests(); });
    }

    ~Impl() override
    {
        {
            std::lock_guard lock(srqMutex);
            srqStop = true;
        }
        srqCv.notify_all();
        watcher.join();
    }

    EmulatorOptions options;

    mutable std::mutex modelMutex;
    InstrumentModel model;

    mutable std::mutex logMutex;
    mutable std::condition_variable logCv;
    std::string log;            // the recent history, whole messages
    std::size_t lineFeeds = 0;  // since clearLog, also those the history dropped
    std::size_t partBytes = 0;  // received of the message after the last line feed
    bool recording = true;

    // ---- service requests ----------------------------------------------------------
    // One thread looks at the status byte after every command and when an
    // armed *OPC's sweep ends, and tells the framed servers when the request
    // rises: the instrument's own SRQ line, not a poll of the clients'.
    std::mutex srqMutex;
    std::condition_variable srqCv;
    bool srqStop = false;
    bool srqRequesting = false;  // RQS as last seen
    int srqPending = 0;          // rises not yet told to the servers
    int srqPendingStb = 0;
    std::chrono::steady_clock::time_point srqNextCheck = std::chrono::steady_clock::time_point::max();
    std::vector<std::pair<std::size_t, ServiceRequestListener>> srqListeners;
    std::size_t nextListener = 1;
    std::atomic<bool> srqWithheld{false};
    std::uint64_t srqCount = 0;                 // rounds of the watcher begun (one per request told)
    std::uint64_t srqTold = 0;                  // and ended
    std::atomic<std::uint64_t> srqMidReply{0};  // requestServiceDuringNextReply's size; 0: off
    std::chrono::steady_clock::time_point srqLast{};
    std::thread watcher;

    // Looks at the status byte now, in the thread of the command that may
    // have changed it, so that a fall and a rise within one message (*CLS
    // then an error) still count as a new request.
    void statusMayChange()
    {
        {
            std::lock_guard lock(srqMutex);
            sampleLocked();
        }
        srqCv.notify_all();
    }

    // Under srqMutex (taken before modelMutex, never after).
    void sampleLocked()
    {
        int stb;
        {
            std::lock_guard lock(modelMutex);
            stb = model.statusByte();
            srqNextCheck = model.nextStatusChange();
        }
        const bool now = (stb & 0x40) != 0;
        if (now && !srqRequesting && !srqWithheld.load()) {
            ++srqPending;
            srqPendingStb = stb;
        }
        srqRequesting = now;
    }

    void watchServiceRequests()
    {
        std::unique_lock lock(srqMutex);
        while (!srqStop) {
            if (srqPending > 0) {
                srqPending = 0;
                const int stb = srqPendingStb;
                ++srqCount;
                srqLast = std::chrono::steady_clock::now();
                const auto listeners = srqListeners;
                // Taken before srqMutex is let go (so stopListening waits for
                // this round) and given back before it is taken again: the
                // order is always srqMutex, then srqRound.
                std::unique_lock round(srqRound);
                lock.unlock();
                for (const auto &[id, listener] : listeners) listener(stb);
                round.unlock();
                lock.lock();
                ++srqTold;
                srqCv.notify_all();  // requestServiceNow waits for this
                continue;
            }
            // Woken by every command (the time to look again may have moved
            // with it), or at that time.
            if (srqNextCheck == std::chrono::steady_clock::time_point::max()) srqCv.wait(lock);
            else srqCv.wait_until(lock, srqNextCheck);
            if (std::chrono::steady_clock::now() >= srqNextCheck) sampleLocked();  // the sweep an *OPC waits for has ended
        }
    }

    const std::shared_ptr<ClientSlot::Count> clients;
    SocketServer socket;

    std::mutex runMutex;
    bool running = false;
    // One per framed protocol served: options.protocol's first.  Changed
    // by start() and stop() only, under both mutexes.
    mutable std::mutex framedMutex;
    std::vector<std::pair<Protocol, std::unique_ptr<FramedServer>>> framed;
    std::string failure;  // of the last start()

    void record(std::string_view data)
    {
        {
            std::lock_guard lock(logMutex);
            if (!recording) return;
            while (!data.empty()) {
                const std::size_t lf = data.find('\n');
                const std::size_t body = lf == std::string_view::npos ? data.size() : lf;
                // Like the instrument, the history keeps only the first
                // kMaxMessageBytes of a message.
                const std::size_t room = kMaxMessageBytes - std::min(partBytes, kMaxMessageBytes);
                log.append(data.substr(0, std::min(body, room)));
                partBytes += body;
                if (lf == std::string_view::npos) break;
                log.push_back('\n');
                partBytes = 0;
                ++lineFeeds;
                data.remove_prefix(lf + 1);
            }
            // Trimmed only at twice the bound, so that trimming costs a
            // constant per byte; what stays starts with a whole message.
            const std::size_t keep = std::max<std::size_t>(options.historyBytes, 1);
            if (log.size() > 2 * keep) {
                const std::size_t cut = log.rfind('\n', log.size() - keep - 1);
                if (cut != std::string::npos) log.erase(0, cut + 1);
            }
        }
        logCv.notify_all();
    }

    // ---- FramedHost ------------------------------------------------------------
    using FramedHost::attachFramed;
    std::unique_ptr<FramedConnection> attachFramed(int fd, OwnedReplySink sink) override
    {
        return socket.attachFramed(fd, std::move(sink));
    }
    ClientSlot admitClient() override { return ClientSlot(clients); }
    int statusByte() const override
    {
        std::lock_guard lock(modelMutex);
        return model.statusByte();
    }
    std::size_t listenForServiceRequests(ServiceRequestListener listener) override
    {
        std::lock_guard lock(srqMutex);
        srqListeners.emplace_back(nextListener, std::move(listener));
        return nextListener++;
    }
    bool takeServiceRequestDuringReply(std::uint64_t replyBytes) override
    {
        std::uint64_t armed = srqMidReply.load();
        return armed != 0 && replyBytes >= armed && srqMidReply.compare_exchange_strong(armed, 0);
    }
    void requestServiceNow() override
    {
        std::unique_lock lock(srqMutex);
        {
            std::lock_guard model_(modelMutex);
            model.userRequest();
        }
        const int pendingBefore = srqPending;
        sampleLocked();
        if (srqPending == pendingBefore) return;  // no new request
        // Told by the watcher's next round (a round under way took the
        // requests before this one).
        const std::uint64_t round = srqCount + 1;
        srqCv.notify_all();
        srqCv.wait_for(lock, std::chrono::seconds(1), [&] { return srqTold >= round || srqStop; });
    }
    void stopListening(std::size_t id) override
    {
        // Under the mutex the watcher holds except while it calls the
        // listeners it copied: wait for such a round to end.
        std::unique_lock lock(srqMutex);
        std::erase_if(srqListeners, [&](const auto &l) { return l.first == id; });
        lock.unlock();
        waitForRound();
    }
    // Returns once no listener is being called (the watcher's round is over).
    void waitForRound()
    {
        std::lock_guard lock(srqRound);
    }
    std::mutex srqRound;
    const std::string &bindAddress() const override { return options.bindAddress; }
    std::uint16_t hislipPort() const override { return options.hislipPort; }
    std::size_t maxClients() const override { return options.maxClients; }
    InstrumentLock &instrumentLock() override { return locks; }
    InstrumentLock locks;
    const HislipTlsOptions &hislipTls() const override { return options.hislipTls; }
};

std::unique_ptr<FramedConnection> Emulator::attachFramed(int fd, ReplySink sink)
{
    return impl_->attachFramed(fd, std::move(sink));
}

std::unique_ptr<FramedConnection> Emulator::attachFramed(int fd, OwnedReplySink sink)
{
    return impl_->attachFramed(fd, std::move(sink));
}

Emulator::Emulator(EmulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Emulator::~Emulator() { stop(); }

bool Emulator::start()
{
    Impl &d = *impl_;
    std::lock_guard lock(d.runMutex);
    if (d.running) return true;
    d.failure.clear();
    if (!d.socket.start()) {
        d.failure = d.socket.startFailure();
        return false;
    }
    d.running = true;
    std::vector<Protocol> protocols{d.options.protocol};
    protocols.insert(protocols.end(), d.options.alsoServe.begin(), d.options.alsoServe.end());
    for (Protocol p : protocols) {
        if (p == Protocol::Socket || framedServer(p) != nullptr) continue;  // served already
        std::unique_ptr<FramedServer> server = makeFramedServer(d, p);
        const bool started = server && server->start();
        if (!started) d.failure = server ? server->startFailure() : "no server for this protocol";
        if (server) {
            std::lock_guard framedLock(d.framedMutex);
            d.framed.emplace_back(p, std::move(server));
        }
        if (!started) {
            stopLocked();
            return false;
        }
    }
    return true;
}

std::string Emulator::startFailure() const
{
    std::lock_guard lock(impl_->runMutex);
    return impl_->failure;
}

void Emulator::stop()
{
    std::lock_guard lock(impl_->runMutex);
    stopLocked();
}

void Emulator::stopLocked()
{
    Impl &d = *impl_;
    if (!d.running) return;
    d.socket.beginStop();
    // The framed servers first: their connections may be in the middle of a
    // message, which the wake-up above ends.
    std::vector<std::pair<Protocol, std::unique_ptr<FramedServer>>> framed;
    {
        std::lock_guard framedLock(d.framedMutex);
        framed.swap(d.framed);
    }
    for (auto &[protocol, server] : framed) server->stop();
    framed.clear();
    d.socket.stop();
    d.running = false;
}

std::uint16_t Emulator::port() const { return impl_->socket.port(); }

std::string Emulator::resource() const
{
    if (FramedServer *server = framedServer()) return server->resource();
    return socketResource();
}

std::vector<std::string> Emulator::resources() const
{
    std::vector<std::string> out;
    {
        std::lock_guard lock(impl_->framedMutex);
        for (const auto &[protocol, server] : impl_->framed) out.push_back(server->resource());
    }
    out.push_back(socketResource());
    return out;
}

const EmulatorOptions &Emulator::options() const { return impl_->options; }

FramedServer *Emulator::framedServer() const { return framedServer(impl_->options.protocol); }

FramedServer *Emulator::framedServer(Protocol protocol) const
{
    std::lock_guard lock(impl_->framedMutex);
    for (const auto &[p, server] : impl_->framed)
        if (p == protocol) return server.get();
    return nullptr;
}

ClientSlot Emulator::admitClient() { return impl_->admitClient(); }

std::size_t Emulator::clientCount() const { return impl_->clients->held.load(); }

std::string Emulator::socketResource() const { return impl_->socket.resource(); }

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

int Emulator::statusByte() const
{
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.statusByte();
}

void Emulator::pushError(int code, const std::string &message)
{
    {
        std::lock_guard lock(impl_->modelMutex);
        impl_->model.pushError(code, message);
    }
    impl_->statusMayChange();
}

void Emulator::setServiceRequestsWithheld(bool on) { impl_->srqWithheld = on; }

void Emulator::requestServiceDuringNextReply(std::size_t minBytes)
{
    impl_->srqMidReply = std::max<std::uint64_t>(minBytes, 1);
}

std::uint64_t Emulator::serviceRequestCount() const
{
    std::lock_guard lock(impl_->srqMutex);
    return impl_->srqCount;
}

std::chrono::steady_clock::time_point Emulator::lastServiceRequest() const
{
    std::lock_guard lock(impl_->srqMutex);
    return impl_->srqLast;
}

std::string Emulator::setting(const std::string &header) const
{
    const std::string key = normaliseHeaderText(header, false);
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.stored(key);
}

std::string Emulator::value(const std::string &header) const
{
    const std::string key = normaliseHeaderText(header, false);
    std::lock_guard lock(impl_->modelMutex);
    return impl_->model.valueOf(key);
}

std::string Emulator::normaliseHeader(const std::string &header)
{
    return normaliseHeaderText(header, true);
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
    const Samples &values = impl_->model.currentTraces()[static_cast<std::size_t>(n - 1)].values();
    return {values.begin(), values.end()};
}

void Emulator::overrideReply(const std::string &header, const std::string &reply, int times)
{
    impl_->socket.overrideReply(header, reply, times);
}

void Emulator::clearOverrides() { impl_->socket.clearOverrides(); }

void Emulator::setReplyDelay(std::chrono::milliseconds delay) { impl_->socket.setReplyDelay(delay); }

void Emulator::setByteByByte(bool on) { impl_->socket.setByteByByte(on); }

void Emulator::cutNextReply(std::size_t keepBytes) { impl_->socket.cutNextReply(keepBytes); }

void Emulator::setSilent(bool on) { impl_->socket.setSilent(on); }

void Emulator::closeOnQuery(const std::string &header) { impl_->socket.closeOnQuery(header); }

void Emulator::setUnterminatedQueryGrace(std::chrono::milliseconds grace)
{
    impl_->socket.setUnterminatedQueryGrace(grace);
}

void Emulator::closeConnections() { impl_->socket.closeConnections(); }

std::size_t Emulator::connectionCount() const { return impl_->socket.connectionCount(); }

void Emulator::sendUnsolicited(const std::string &bytes) { impl_->socket.sendUnsolicited(bytes); }

}  // namespace zemro::sim
