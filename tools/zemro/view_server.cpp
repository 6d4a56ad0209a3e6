// SPDX-License-Identifier: MIT
#include "view_server.h"

#include <sys/random.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>

#include "view_assets.h"

namespace zemro::tool {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Text messages (state, replies) a client may have waiting; a client that
// lets more pile up is not reading and is let go.
constexpr std::size_t kMostWaitingTexts = 256;
// A request line from the page is a setting and its value.
constexpr std::size_t kLongestRequest = 512;

// The value of one parameter of a request target's query ("/ws?token=ab").
std::string queryParameter(std::string_view target, std::string_view name)
{
    // Finds the parameter without percent-decoding it. For "/ws?token=ab&x=1" and "token", the
    // query is "token=ab&x=1", the first pair is "token=ab", and "ab" comes back. The first pair
    // with the name wins. A missing parameter and one without a value both give "", which
    // tokenMatches() refuses.
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return "";
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return "";
}

// Only a view of the same characters: the request that holds the text must outlive the result.
std::string_view sv(beast::string_view text) { return {text.data(), text.size()}; }

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// "127.0.0.1:8080", "[::1]:8080", "localhost:8080": the host part names this machine.
bool loopbackHost(std::string_view host)
{
    std::string name;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(host.substr(1, close - 1));
    } else {
        name = std::string(host.substr(0, host.find(':')));
    }
    if (name == "localhost") return true;
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(name, error);
    return !error && address.is_loopback();
}

}  // namespace

// The state shared by all connections and the handlers that drive them. A connection goes from
// accept() to serveHttp() to answer(), then either back to serveHttp() for the next request or on
// to a Client once it is upgraded. Handlers keep a plain pointer to the Impl, which works because
// they run only inside io, one of its own members.
struct ViewServer::Impl {
    class Client;

    ViewServerOptions options;
    RequestHandler onRequest;
    DownloadHandler onDownload;
    // The hint of 1 says that a single thread runs this context. The members marked "io thread
    // only" have no lock, so calling run() from a second thread would make them race; other
    // threads get in through asio::post.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    // The signals are caught from construction on. One that arrives before run() is kept until the
    // wait there picks it up.
    asio::signal_set signals{io, SIGINT, SIGTERM};
    std::set<std::shared_ptr<Client>> clients;  // io thread only
    std::string state;                          // io thread only
    // Counted per client, not per sweep: one sweep received by three browsers adds three to sent.
    // They are atomic because they are written on the io thread and read from outside it.
    std::atomic<std::uint64_t> skipped{0}, sent{0};

    // Whether a request may have data or settings: the token when one is
    // set; otherwise a Host (and Origin, when the browser sends one) that
    // names this machine, so that a page of another site, or one reached
    // through a name rebound to 127.0.0.1, gets nothing.
    bool admitted(const http::request<http::string_body> &request) const
    {
        // With a token set, it alone decides; Host and Origin are not looked at.
        if (!options.token.empty()) return tokenMatches(queryParameter(sv(request.target()), "token"), options.token);
        if (!loopbackHost(sv(request[http::field::host]))) return false;
        const auto origin = request.find(http::field::origin);
        // A client that sends no Origin, as command-line tools usually do, is judged by Host
        // alone.
        if (origin == request.end()) return true;
        return sv(origin->value()) == "http://" + std::string(sv(request[http::field::host]));
    }

    void accept();
    void serveHttp(std::shared_ptr<beast::tcp_stream> stream);
    void answer(std::shared_ptr<beast::tcp_stream> stream, http::request<http::string_body> &request,
                std::shared_ptr<beast::flat_buffer> buffer);
};

// One browser's WebSocket.  Every member is used on the io thread only.
class ViewServer::Impl::Client : public std::enable_shared_from_this<Client> {
public:
    Client(Impl *server, tcp::socket socket) : server_(server), ws_(std::move(socket)) {}

    void start(http::request<http::string_body> request)
    {
        // Set before the handshake so that it is timed too. The suggested server settings also
        // ping an idle peer, so a browser that vanished ends in a failed read, and that closes the
        // client.
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A longer message makes the pending read fail, which closes the client.
        ws_.read_message_max(kLongestRequest);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (error) return;
            // Joining the set and queueing the current state happen in one handler, so no
            // publishState() can run between them: the client neither misses a state nor gets an
            // older one after a newer one. If the handshake fails, the client was never in the set
            // and goes with its last handler.
            self->server_->clients.insert(self);
            if (!self->server_->state.empty()) self->sendText(self->server_->state);
            self->read();
        });
    }

    void sendText(std::string text)
    {
        // The text being written has already left texts_, so 256 may wait behind it; the next one
        // closes the client instead of being queued.
        if (texts_.size() >= kMostWaitingTexts) return close();
        texts_.push_back(std::make_shared<std::string>(std::move(text)));
        write();
    }

    void sendSweep(std::shared_ptr<const std::string> message)
    {
        // A sweep still waiting here was never started. If sweep 1 is being written and 2 waits,
        // the arrival of 3 drops 2 and counts one skip.
        if (waitingSweep_) server_->skipped.fetch_add(1, std::memory_order_relaxed);
        waitingSweep_ = std::move(message);
        write();
    }

    void close()
    {
        // Several paths can end here for one client, such as a failed read and a failed write;
        // only the first does anything. The shutdown makes operations still pending finish with an
        // error, and their handlers then release the last references to the client.
        if (closed_) return;
        closed_ = true;
        server_->clients.erase(shared_from_this());
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

private:
    void read()
    {
        // A single read is pending at a time: the next starts only after this line has been handed
        // on and in_ emptied, as otherwise the following message would be appended to the old one.
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            if (!self->ws_.got_text()) return self->close();
            std::string line = beast::buffers_to_string(self->in_.data());
            self->in_.consume(self->in_.size());
            self->request(std::move(line));
            self->read();
        });
    }

    // "<id> <request>": the answer goes back as {"reply": id, ...}.
    void request(std::string line)
    {
        const std::size_t space = line.find(' ');
        const std::string id = line.substr(0, space);
        // The id is pasted unquoted into the JSON reply, so nothing but one to nine digits may
        // pass. "7 set start 1G" gives id "7" and request "set start 1G"; "12" alone has no space
        // and is malformed.
        bool numeric = !id.empty() && id.size() <= 9;
        for (char c : id) numeric = numeric && c >= '0' && c <= '9';
        if (!numeric || space == std::string::npos) return sendText("{\"reply\": null, \"error\": \"malformed request\"}");
        // The reply may come after the browser has gone. A weak pointer keeps a slow answer from
        // holding the client alive, and a late one is dropped.
        std::weak_ptr<Client> weak = weak_from_this();
        asio::io_context &io = server_->io;
        // Called on the io thread, so a handler that blocks holds up every client. The answer must
        // be the inside of a JSON object, without braces, as it is placed after the reply id. The
        // reply function refers to io directly, so it must not be called once the server is
        // destroyed.
        server_->onRequest(line.substr(space + 1), [weak, &io, id](std::string answer) {
            asio::post(io, [weak, id, answer = std::move(answer)] {
                if (auto self = weak.lock()) self->sendText("{\"reply\": " + id + ", " + answer + "}");
            });
        });
    }

    // One message at a time; text before sweeps, so a reply never waits
    // behind more than the sweep already on its way.
    void write()
    {
        // A WebSocket stream allows one write at a time. Whatever arrives meanwhile stays queued,
        // and the completion handler calls write() again to fetch it.
        if (writing_ || closed_) return;
        std::shared_ptr<const std::string> message;
        bool binary = false;
        if (!texts_.empty()) {
            message = texts_.front();
            texts_.pop_front();
        } else if (waitingSweep_) {
            message = std::move(waitingSweep_);
            waitingSweep_.reset();
            binary = true;
        } else {
            return;
        }
        writing_ = true;
        // Text or binary is a setting of the stream that applies to the next message, so it is set
        // anew before each write.
        ws_.binary(binary);
        // The buffer only points at the message; the handler's copy of the shared pointer keeps
        // the bytes alive until the write is done.
        ws_.async_write(asio::buffer(*message),
                        [self = shared_from_this(), message, binary](beast::error_code error, std::size_t) {
                            self->writing_ = false;
                            if (error) return self->close();
                            if (binary) self->server_->sent.fetch_add(1, std::memory_order_relaxed);
                            self->write();
                        });
    }

    Impl *server_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::deque<std::shared_ptr<const std::string>> texts_;
    std::shared_ptr<const std::string> waitingSweep_;
    bool writing_ = false;
    bool closed_ = false;
};

void ViewServer::Impl::accept()
{
    acceptor.async_accept(io, [self = this](beast::error_code error, tcp::socket socket) {
        // A cancelled accept ends the loop. After other errors the next accept is still started,
        // so one failed connection does not stop the server from listening.
        if (error == asio::error::operation_aborted) return;
        if (!error) self->serveHttp(std::make_shared<beast::tcp_stream>(std::move(socket)));
        self->accept();
    });
}

// Reads one request and hands it to answer(). Buffer and parser are made afresh each time, since a
// parser serves a single message, and the handler owns them while the read runs.
void ViewServer::Impl::serveHttp(std::shared_ptr<beast::tcp_stream> stream)
{
    auto buffer = std::make_shared<beast::flat_buffer>();
    auto parser = std::make_shared<http::request_parser<http::string_body>>();
    parser->body_limit(4096);
    // One deadline covers reading the request and writing its response; each further request on
    // the connection sets it again. An idle connection therefore ends after 30 seconds.
    stream->expires_after(std::chrono::seconds(30));
    http::async_read(*stream, *buffer, *parser,
                     [self = this, stream, buffer, parser](beast::error_code error, std::size_t) {
                         if (error) return;
                         http::request<http::string_body> request = parser->release();
                         self->answer(stream, request, buffer);
                     });
}

void ViewServer::Impl::answer(std::shared_ptr<beast::tcp_stream> stream, http::request<http::string_body> &request,
                              std::shared_ptr<beast::flat_buffer> buffer)
{
    // Without the query, so "/save.csv?token=ab" is matched as "/save.csv".
    const std::string path(pathOf(sv(request.target())));
    if (path == "/ws" && websocket::is_upgrade(request)) {
        if (admitted(request)) {
            // From here the connection belongs to the Client, which sets WebSocket timeouts of its
            // own in start(). An upgrade that is not admitted falls through and gets the 403
            // below.
            stream->expires_never();
            auto client = std::make_shared<Client>(this, stream->release_socket());
            client->start(std::move(request));
            return;
        }
    }
    auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, request.version());
    response->set(http::field::server, "zemro view");
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    // The page may not be framed by another site's.
    response->set("Content-Security-Policy", "default-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    response->keep_alive(request.keep_alive());
    bool found = false;
    if (request.method() == http::verb::get || request.method() == http::verb::head) {
        // Assets are served without asking admitted(); only the downloads and /ws do.
        for (std::size_t i = 0; i < kViewAssetCount && !found; ++i) {
            if (path != kViewAssets[i].path) continue;
            response->set(http::field::content_type, kViewAssets[i].contentType);
            response->body() = std::string(kViewAssets[i].body());
            found = true;
        }
        if (!found && path == "/favicon.ico") {
            // The page has no icon; say so without a "not found" in the browser's console.
            response->result(http::status::no_content);
            found = true;
        }
        if (!found && (path == "/save.csv" || path == "/save.png" || path == "/ws")) {
            found = true;
            std::optional<ViewDownload> download;
            if (!admitted(request)) {
                response->result(http::status::forbidden);
                response->set(http::field::content_type, "text/plain");
                response->body() = "no valid access token\n";
            } else if (path != "/ws" && (download = onDownload(path.substr(6)))) {
                response->set(http::field::content_type, download->contentType);
                response->set(http::field::content_disposition, "attachment; filename=\"" + download->fileName + "\"");
                response->body() = std::move(download->body);
            } else {
                response->result(path == "/ws" ? http::status::bad_request : http::status::service_unavailable);
                response->set(http::field::content_type, "text/plain");
                response->body() = path == "/ws" ? "a WebSocket upgrade is expected here\n" : "no sweep yet\n";
            }
        }
    }
    if (!found) {
        response->result(http::status::not_found);
        response->set(http::field::content_type, "text/plain");
        response->body() = "not found\n";
    }
    // Has to follow every branch above, because it derives the length headers from the body as it
    // stands now.
    response->prepare_payload();
    http::async_write(*stream, *response,
                      [self = this, stream, response, buffer](beast::error_code error, std::size_t) {
                          if (error || !response->keep_alive()) {
                              beast::error_code ignored;
                              stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
                              return;
                          }
                          self->serveHttp(stream);
                      });
}

ViewServer::ViewServer(ViewServerOptions options, RequestHandler onRequest, DownloadHandler onDownload)
    : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
    impl_->onRequest = std::move(onRequest);
    impl_->onDownload = std::move(onDownload);
    // Each step runs only if the one before it succeeded, so the message thrown at the end gives
    // the first failure. A host name such as "localhost" is refused, as only numeric addresses
    // parse.
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(impl_->options.address, error);
    if (error) throw std::runtime_error("'" + impl_->options.address + "' is no IP address");
    if (impl_->options.token.empty() && (impl_->options.requireToken || !address.is_loopback()))
        impl_->options.token = newAccessToken();
    const tcp::endpoint endpoint(address, impl_->options.port);
    impl_->acceptor.open(endpoint.protocol(), error);
    if (!error) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl_->acceptor.bind(endpoint, error);
    // Connections are queued by the system from here on, but none is answered until run() starts
    // accepting.
    if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + impl_->options.address + " port " +
                                 std::to_string(impl_->options.port) + ": " + error.message());
}

// The io_context goes last of the Impl's members, and with it the handlers
// still queued and the clients they hold.
ViewServer::~ViewServer() = default;

// Asks the socket rather than the options, so that port 0 yields the port the system chose.
std::uint16_t ViewServer::port() const { return impl_->acceptor.local_endpoint().port(); }
const std::string &ViewServer::token() const { return impl_->options.token; }

void ViewServer::publishSweep(std::shared_ptr<const std::string> message)
{
    // All clients write from the same message, so its contents must not change after publishing.
    // It is not kept for later: a browser that connects afterwards waits for the next sweep,
    // whereas the state is stored for it.
    asio::post(impl_->io, [impl = impl_.get(), message = std::move(message)] {
        // A copy: a client that fails to write leaves the set.
        const auto clients = impl->clients;
        for (const auto &client : clients) client->sendSweep(message);
    });
}

void ViewServer::publishState(std::string json)
{
    asio::post(impl_->io, [impl = impl_.get(), json = std::move(json)] {
        impl->state = json;
        // sendText() may close a client whose queue is full, and that erases it from the set at
        // once; the copy keeps this loop's iterators valid.
        const auto clients = impl->clients;
        for (const auto &client : clients) client->sendText(json);
    });
}

// Blocks the calling thread, which becomes the io thread. Nothing restarts the context, so after a
// stop(), even one that came first, run() returns at once.
void ViewServer::run()
{
    impl_->signals.async_wait([impl = impl_.get()](beast::error_code error, int) {
        if (!error) impl->io.stop();
    });
    impl_->accept();
    impl_->io.run();
}

// Does not wait for queued messages to be delivered; handlers that have not run are destroyed with
// the context.
void ViewServer::stop() { impl_->io.stop(); }

std::uint64_t ViewServer::sweepsSkipped() const { return impl_->skipped.load(); }
std::uint64_t ViewServer::sweepsSent() const { return impl_->sent.load(); }

std::string newAccessToken()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom() may return fewer bytes than asked for, so the loop goes on behind those already
    // there.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes for the access token");
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    // High digit first, always two per byte: 0x0a becomes "0a", which keeps the length at 32.
    for (unsigned char b : bytes) token += {kHex[b >> 4], kHex[b & 15]};
    return token;
}

bool tokenMatches(const std::string &presented, const std::string &token)
{
    // The loop always covers the whole token and gathers differences instead of leaving early. The
    // length check is needed for a presented value that is too long: "abc" against "ab" shows no
    // differing character, and only the initial 1 refuses it. An empty token matches nothing.
    unsigned char difference = presented.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i] ^ (i < presented.size() ? presented[i] : 0));
    return difference == 0 && !token.empty();
}

}  // namespace zemro::tool
