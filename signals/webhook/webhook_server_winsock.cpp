// The local webhook on Windows: a Winsock listener on a thread of its own,
// one thread per connection (at most kConnectionLimit at once), the routes of
// routes.h called one at a time. Each connection carries one request and is
// closed after its answer ("Connection: close").
#include "signals/webhook/webhook_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <charconv>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "signals/webhook/http_head.h"
#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "signals/webhook/token.h"
#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

// Slow or idle clients are dropped, so a few of them cannot hold the lamp's
// webhook from everyone else (the limits libmicrohttpd is given on Linux).
constexpr unsigned kConnectionLimit = 16;
constexpr DWORD kIdleMilliseconds = 10'000;

struct Socket {
    SOCKET handle = INVALID_SOCKET;
    Socket() = default;
    explicit Socket(SOCKET s) : handle(s) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (handle != INVALID_SOCKET) ::closesocket(handle);
    }
};

struct WinsockUse {
    bool started = false;
    WinsockUse() {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUse() {
        if (started) ::WSACleanup();
    }
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
};

std::string_view reasonOf(unsigned status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 505: return "HTTP Version Not Supported";
        default: return "Internal Server Error";
    }
}

bool sendAll(SOCKET socket, std::string_view data) {
    while (!data.empty()) {
        const int sent =
            ::send(socket, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 65536)), 0);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string written(const Answer& answer) {
    std::string text =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reasonOf(answer.status)) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.body.size()) +
        "\r\nConnection: close\r\n";
    if (answer.status == 401) text += "WWW-Authenticate: Bearer\r\n";
    if (!answer.allow.empty()) text += "Allow: " + answer.allow + "\r\n";
    return text + "\r\n" + answer.body;
}

Answer refusal(unsigned status, std::string_view error) {
    return {status, nlohmann::json{{"error", std::string(error)}}.dump(), {}};
}

}  // namespace

struct WebhookServer::Impl {
    Impl(std::string token, SignalHost& host, std::function<void(std::string_view)> logLine)
        : routes(std::move(token), host), log(std::move(logLine)) {}

    WinsockUse winsock;
    Routes routes;
    std::mutex routesMutex;  // the host is called one request at a time
    std::function<void(std::string_view)> log;
    Socket listener;
    std::uint16_t port = 0;

    // One connection being served.
    struct Worker {
        std::unique_ptr<Socket> connection;  // closed once its thread is joined
        std::thread thread;
        bool done = false;  // guarded by mutex; its thread then only ends
    };
    std::mutex mutex;
    bool stopping = false;      // guarded by mutex
    std::list<Worker> workers;  // guarded by mutex; joined by the acceptor, and at the end
    std::thread acceptor;

    void logLine(const std::string& line) const {
        if (log) log(line);
    }

    void answer(SOCKET socket, std::string_view method, std::string_view path, const Answer& reply) const {
        logLine(text::forLog(method) + " " + text::forLog(path) + " " + std::to_string(reply.status));
        (void)sendAll(socket, written(reply));
    }

    // One request off one connection, and its answer.
    void serve(SOCKET socket) {
        std::string received;
        std::optional<std::size_t> headEnd;
        char buffer[4096];
        while (!(headEnd = endOfHead(received))) {
            if (received.size() > kMaxHead) {
                answer(socket, "-", "-", refusal(431, "request head too long"));
                return;
            }
            const int got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0) return;  // gone, idle too long, or the server stops
            received.append(buffer, static_cast<std::size_t>(got));
        }
        std::string_view headText(received.data(), *headEnd);
        while (headText.ends_with('\n') || headText.ends_with('\r')) headText.remove_suffix(1);
        const HeadRead read = readRequestHead(headText);
        if (!read.head) {
            answer(socket, "-", "-", refusal(read.status, read.error));
            return;
        }
        const RequestHead& request = *read.head;
        const Head head = routesHead(request);
        {
            const std::lock_guard lock(routesMutex);
            if (const std::optional<Answer> refused = routes.refuseHead(head)) {
                answer(socket, head.method, head.path, *refused);
                return;
            }
        }
        // refuseHead let only a Content-Length of at most kMaxBody through.
        std::size_t length = 0;
        if (head.contentLength)
            (void)std::from_chars(head.contentLength->data(),
                                  head.contentLength->data() + head.contentLength->size(), length);
        if (const auto expect = request.field("expect"); expect && length > 0) {
            if (!sendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n")) return;
        }
        std::string body = received.substr(*headEnd);
        while (body.size() < length) {
            const int got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            body.append(buffer, static_cast<std::size_t>(got));
        }
        if (body.size() > length) {
            // More than it said: a second request, which this connection
            // does not take, or a client that miscounted.
            answer(socket, head.method, head.path, refusal(400, "more body than the Content-Length"));
            return;
        }
        Answer reply;
        {
            const std::lock_guard lock(routesMutex);
            reply = routes.answer(head, body);
        }
        answer(socket, head.method, head.path, reply);
    }

    // Joins the workers that are done; under mutex. Their threads have
    // nothing left to do but end.
    void reap() {
        for (auto worker = workers.begin(); worker != workers.end();) {
            if (!worker->done) {
                ++worker;
                continue;
            }
            worker->thread.join();
            worker = workers.erase(worker);
        }
    }

    void startServing(std::unique_ptr<Socket> connection) {
        const std::lock_guard lock(mutex);
        reap();
        if (stopping || workers.size() >= kConnectionLimit) return;  // closed as connection goes
        const DWORD idleTime = kIdleMilliseconds;
        ::setsockopt(connection->handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&idleTime),
                     sizeof idleTime);
        ::setsockopt(connection->handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&idleTime),
                     sizeof idleTime);
        Worker& worker = workers.emplace_back(Worker{std::move(connection), {}, false});
        worker.thread = std::thread([this, &worker] {
            serve(worker.connection->handle);
            ::shutdown(worker.connection->handle, SD_SEND);
            const std::lock_guard done(mutex);
            worker.done = true;
        });
    }

    void acceptAll() {
        for (;;) {
            auto connection = std::make_unique<Socket>(::accept(listener.handle, nullptr, nullptr));
            if (connection->handle == INVALID_SOCKET) {
                const std::lock_guard lock(mutex);
                if (stopping) return;
                continue;  // a connection that went before it was taken
            }
            startServing(std::move(connection));
        }
    }

    ~Impl() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            // Wakes every recv and send under way: their threads then end.
            for (const Worker& worker : workers) ::shutdown(worker.connection->handle, SD_BOTH);
        }
        // Wakes the accept.
        if (listener.handle != INVALID_SOCKET) ::closesocket(std::exchange(listener.handle, INVALID_SOCKET));
        if (acceptor.joinable()) acceptor.join();
        // No worker starts now; each ends, and its socket closes with it.
        for (Worker& worker : workers) worker.thread.join();
    }
};

WebhookServer::Started WebhookServer::start(const WebhookSettings& settings, SignalHost& host) {
    const ReadListen listen = listenAddressOf(settings.address, settings.port);
    if (!listen.listen) return {nullptr, listen.error};
    ReadToken token = readTokenFile(settings.tokenFile);
    if (!token.token) return {nullptr, token.error};
    if (!settings.tlsCert.empty() || !settings.tlsKey.empty())
        return {nullptr, "the webhook has no TLS on Windows (tls-cert, tls-key)"};
    if (!isLoopback(*listen.listen) && !settings.plainHttp)
        return {nullptr, "cannot listen on " + text::forLog(settings.address) +
                             " in plain HTTP: it is beyond loopback, where the token would cross the network "
                             "unencrypted (plain-http = true says so out loud)"};

    auto impl = std::make_unique<Impl>(std::move(*token.token), host, settings.log);
    const std::string cannot = "cannot listen on " + text::forLog(settings.address) + " port " +
                               std::to_string(settings.port) + " (in use, or not this machine's address)";
    if (!impl->winsock.started) return {nullptr, "cannot listen: Winsock did not start"};
    const int family = listen.listen->ipv6 ? AF_INET6 : AF_INET;
    impl->listener.handle = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (impl->listener.handle == INVALID_SOCKET) return {nullptr, cannot};
    // No other program may bind the same port beside it and take its calls.
    const BOOL exclusive = TRUE;
    ::setsockopt(impl->listener.handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    const int size = listen.listen->ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::bind(impl->listener.handle, reinterpret_cast<const sockaddr*>(&listen.listen->address), size) !=
            0 ||
        ::listen(impl->listener.handle, SOMAXCONN) != 0)
        return {nullptr, cannot};
    sockaddr_storage bound{};
    int boundSize = sizeof bound;
    if (::getsockname(impl->listener.handle, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
        const auto port = family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(bound).sin_port;
        impl->port = ntohs(port);
    }
    // Before the first request: the Host each must name (routes.h).
    impl->routes.acceptHosts({settings.address, impl->port, false});
    Impl& served = *impl;
    impl->acceptor = std::thread([&served] { served.acceptAll(); });
    return {std::make_unique<WebhookServer>(std::move(impl)), {}};
}

WebhookServer::WebhookServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebhookServer::~WebhookServer() = default;

std::uint16_t WebhookServer::port() const {
    return impl_->port;
}

}  // namespace tavirel::webhook
