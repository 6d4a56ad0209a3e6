// SPDX-License-Identifier: MIT
// zemro view's web server: the page and its script from memory, a WebSocket
// per browser for the sweeps and the page's requests, and the downloads of
// the current sweep.  It knows nothing of the driver: the command hands it
// each sweep as one finished binary message and answers its requests.
//
// A browser that reads slower than the sweeps come gets the newest sweep
// when it is ready for one, never a queue: each client holds at most one
// message being written and one waiting, and a newer sweep takes the
// waiting one's place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zemro::tool {

struct ViewServerOptions {
    std::string address = "127.0.0.1";  // a numeric IPv4 or IPv6 address
    std::uint16_t port = 8080;          // 0: an ephemeral port
    // What a client must present (?token=...) for data, settings and
    // downloads; empty: none is asked for, which only a loopback address
    // allows (then the Host and Origin headers must name a loopback host, so
    // that no web site a local browser visits can reach the instrument).
    std::string token;
    // A token even on loopback (made up when `token` is empty); off
    // loopback one is always made up.
    bool requireToken = false;
};

// A file served to the browser.
struct ViewDownload {
    std::string contentType;
    std::string fileName;  // for Content-Disposition
    std::string body;
};

class ViewServer {
public:
    // A request line from a page ("set start 1G"); `reply` takes the one
    // line of answer and may be called from any thread, once.
    using RequestHandler = std::function<void(const std::string &request, std::function<void(std::string)> reply)>;
    // A download by its name ("csv", "png"); none when there is nothing to give.
    using DownloadHandler = std::function<std::optional<ViewDownload>(const std::string &name)>;

    // Binds the address (throws std::runtime_error naming it when it cannot).
    ViewServer(ViewServerOptions options, RequestHandler onRequest, DownloadHandler onDownload);
    ~ViewServer();
    ViewServer(const ViewServer &) = delete;
    ViewServer &operator=(const ViewServer &) = delete;

    std::uint16_t port() const;
    // The token clients must present; empty when none is asked for.
    const std::string &token() const;

    // Any thread.  A sweep, for every client: replaces a sweep that a client
    // has not started to receive.
    void publishSweep(std::shared_ptr<const std::string> message);
    // Any thread.  The settings in force (a text message), for every client
    // now and for each that connects later.
    void publishState(std::string json);

    // Serves until stop() (from any thread) or SIGINT/SIGTERM.
    void run();
    void stop();

    // For tests and the benchmark: sweeps skipped for slow clients so far,
    // and sweeps sent in full.
    std::uint64_t sweepsSkipped() const;
    std::uint64_t sweepsSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A random token of 128 bits, as 32 hex digits.
std::string newAccessToken();

// Whether `presented` equals `token`, in a time that does not depend on
// where they first differ.
bool tokenMatches(const std::string &presented, const std::string &token);

}  // namespace zemro::tool
