#include "signals/webhook/webhook_server.h"

#include <microhttpd.h>
#include <strings.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "signals/secret/secret_file.h"
#include "signals/webhook/http_head.h"
#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "signals/webhook/token.h"
#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

// Slow or idle clients are dropped, so a few of them cannot hold the lamp's
// webhook from everyone else: at most kConnectionLimit are served at once,
// each must deliver its whole request within kRequestDeadline of opening,
// and when every slot is taken the oldest unanswered one gives way to the
// newcomer. libmicrohttpd's own limit is above ours, so that the newcomer is
// taken while the oldest closes.
constexpr unsigned kConnectionLimit = 16;
constexpr unsigned kServerConnectionLimit = 2 * kConnectionLimit;
constexpr unsigned kIdleSeconds = 10;
constexpr auto kRequestDeadline = std::chrono::seconds(kIdleSeconds);
// What libmicrohttpd keeps for one connection, the head among it (its own
// default, said here): a head up to kMaxHead, the Windows listener's bound,
// reaches the handler, which refuses one longer with JSON as that listener
// does. A head beyond this, or one libmicrohttpd cannot read at all (a
// malformed line, an HTTP version it does not speak, a Content-Length
// beyond 64 bits), it refuses itself: its status and a short HTML page,
// which no option of its replaces; its log line for that is rewritten below.
constexpr std::size_t kConnectionMemory = 32 * 1024;
static_assert(kConnectionMemory >= 2 * kMaxHead);

struct StopDaemon {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
struct DestroyResponse {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};

// What one request has brought so far, kept by MHD between calls.
struct Pending {
    std::string body;
    bool answered = false;  // refused from its head; the rest is discarded
    bool tooLong = false;   // more body than the limit arrived
};

std::optional<std::string_view> header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// The connections open now, for the deadline and for giving way. Called
// from libmicrohttpd's thread (open, answered, closed) and from the watch's.
class Doorkeeper {
public:
    using Clock = std::chrono::steady_clock;

    Doorkeeper() : watch_([this] { watch(); }) {}
    ~Doorkeeper() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watch_.join();
    }
    Doorkeeper(const Doorkeeper&) = delete;
    Doorkeeper& operator=(const Doorkeeper&) = delete;

    // A connection is about to be taken: when every slot is held, the
    // oldest that has not had its answer gives way.
    void makeRoom() {
        const std::lock_guard lock(mutex_);
        std::size_t waiting = 0;
        Open* oldest = nullptr;
        for (auto& [connection, open] : open_) {
            if (open.done) continue;
            ++waiting;
            if (oldest == nullptr || open.since < oldest->since) oldest = &open;
        }
        if (waiting >= kConnectionLimit && oldest != nullptr) close(*oldest);
    }
    void opened(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info == nullptr) return;
        {
            const std::lock_guard lock(mutex_);
            open_[connection] = {info->connect_fd, Clock::now(), false};
            ++openings_;
        }
        wake_.notify_all();  // the watch may be waiting without a deadline
    }
    // Its whole request came and its answer is queued: it closes by itself.
    void answered(MHD_Connection* connection) {
        const std::lock_guard lock(mutex_);
        if (const auto found = open_.find(connection); found != open_.end()) found->second.done = true;
    }
    // Before libmicrohttpd closes the socket: its number is free after this.
    void closed(MHD_Connection* connection) {
        const std::lock_guard lock(mutex_);
        open_.erase(connection);
    }

private:
    struct Open {
        MHD_socket fd;
        Clock::time_point since;
        bool done;  // answered, or made to give way
    };

    // Ends the connection under libmicrohttpd: it sees the end at once and
    // closes it as it closes any the client dropped.
    static void close(Open& open) {
        ::shutdown(open.fd, SHUT_RDWR);
        open.done = true;
    }

    // Wakes at the earliest deadline of the connections still waiting for
    // their request, and not at all while there are none: an idle webhook
    // costs the program no wake-up.
    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const auto now = Clock::now();
            std::optional<Clock::time_point> next;
            for (auto& [connection, open] : open_) {
                if (open.done) continue;
                if (now - open.since >= kRequestDeadline) {
                    close(open);
                } else if (!next || open.since + kRequestDeadline < *next) {
                    next = open.since + kRequestDeadline;
                }
            }
            // Woken by a stop or by a connection opened since (closing one
            // only makes the deadline later).
            const auto changed = [this, seen = openings_] { return stopping_ || openings_ != seen; };
            if (next) {
                wake_.wait_until(lock, *next, changed);
            } else {
                wake_.wait(lock, changed);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<MHD_Connection*, Open> open_;  // guarded by mutex_
    std::uint64_t openings_ = 0;            // guarded by mutex_: connections opened so far
    bool stopping_ = false;                 // guarded by mutex_
    std::thread watch_;                     // last: starts once the rest is ready
};

}  // namespace

struct WebhookServer::Impl {
    Impl(std::string token, SignalHost& host, std::function<void(std::string_view)> logLine)
        : routes(std::move(token), host), log(std::move(logLine)) {}

    Routes routes;
    std::function<void(std::string_view)> log;
    mutable Doorkeeper door;  // outlives the daemon, which calls it until it stops
    std::unique_ptr<MHD_Daemon, StopDaemon> daemon;

    void logLine(const std::string& line) const {
        if (log) log(line);
    }

    // headBytes: how long the head was (its query left out).
    Head headOf(MHD_Connection* connection, const char* url, const char* method,
                std::size_t& headBytes) const {
        Head head;
        head.method = method;
        head.path = url;
        head.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
        head.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        head.contentLength = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        head.chunked = header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).has_value();
        head.host = header(connection, MHD_HTTP_HEADER_HOST);
        // libmicrohttpd finds the first of a header; every Content-Length
        // is looked at, so two that differ are seen.
        // The head's size is counted on the way, as its lines came: the
        // request line, then "NAME: VALUE" and its line end for each field.
        struct Lengths {
            std::optional<std::string_view> first;
            bool differ = false;
            std::size_t headBytes = 0;
        } lengths{head.contentLength, false,
                  head.method.size() + head.path.size() + std::string_view(" HTTP/1.1\r\n").size()};
        MHD_get_connection_values(
            connection, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                auto& seen = *static_cast<Lengths*>(cls);
                if (key == nullptr) return MHD_YES;
                seen.headBytes += std::strlen(key) + std::string_view(": \r\n").size() +
                                  (value == nullptr ? 0 : std::strlen(value));
                if (value != nullptr && ::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0 &&
                    seen.first && *seen.first != value)
                    seen.differ = true;
                return MHD_YES;
            },
            &lengths);
        head.lengthsDiffer = lengths.differ;
        headBytes = lengths.headBytes;
        return head;
    }

    MHD_Result send(MHD_Connection* connection, const Head& head, const Answer& answer) const {
        std::unique_ptr<MHD_Response, DestroyResponse> response(MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY));
        if (!response) return MHD_NO;
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
        // Every connection ends with its answer: a client that keeps it open,
        // or half-closes it (nc -N), must not hold one of the few slots.
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONNECTION, "close");
        if (answer.status == MHD_HTTP_UNAUTHORIZED) {
            MHD_add_response_header(response.get(), MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
        }
        if (!answer.allow.empty()) {
            MHD_add_response_header(response.get(), MHD_HTTP_HEADER_ALLOW, answer.allow.c_str());
        }
        logLine(text::forLog(head.method) + " " + text::forLog(head.path) + " " +
                std::to_string(answer.status));
        door.answered(connection);
        return MHD_queue_response(connection, answer.status, response.get());
    }

    MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                      std::size_t* uploadSize, void** state) {
        std::size_t headBytes = 0;
        const Head head = headOf(connection, url, method, headBytes);
        if (*state == nullptr) {
            auto pending = std::make_unique<Pending>();
            std::optional<Answer> refusal;
            if (headBytes > kMaxHead)
                refusal = Answer{431, R"({"error":"request head too long"})", {}};
            else
                refusal = routes.refuseHead(head);
            pending->answered = refusal.has_value();
            *state = pending.release();  // back in a unique_ptr in completed()
            return refusal ? send(connection, head, *refusal) : MHD_YES;
        }
        auto& pending = *static_cast<Pending*>(*state);
        if (*uploadSize > 0) {
            // MHD gives no more than Content-Length, which refuseHead capped;
            // the check keeps memory bounded whatever reaches here.
            if (pending.body.size() + *uploadSize > kMaxBody) pending.tooLong = true;
            if (!pending.tooLong) pending.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (pending.answered) return MHD_YES;
        pending.answered = true;
        if (pending.tooLong) {
            return send(connection, head, {413, R"({"error":"body too long"})", {}});
        }
        return send(connection, head, routes.answer(head, pending.body));
    }
};

namespace {

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* /*version*/, const char* upload, std::size_t* uploadSize, void** state) {
    return static_cast<WebhookServer::Impl*>(cls)->handle(connection, url, method, upload, uploadSize, state);
}

void onCompleted(void* /*cls*/, MHD_Connection* /*connection*/, void** state,
                 MHD_RequestTerminationCode /*why*/) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(*state));
    *state = nullptr;
}

MHD_Result onAccept(void* cls, const sockaddr* /*address*/, socklen_t /*length*/) {
    static_cast<WebhookServer::Impl*>(cls)->door.makeRoom();
    return MHD_YES;
}

void onConnection(void* cls, MHD_Connection* connection, void** /*socketState*/,
                  MHD_ConnectionNotificationCode code) {
    auto& door = static_cast<WebhookServer::Impl*>(cls)->door;
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        door.opened(connection);
    else
        door.closed(connection);
}

// libmicrohttpd's line for a request it refused itself holds the HTML page
// it answers with; the log gets the status alone.
constexpr std::string_view kOwnRefusal = "Error processing request (HTTP response code is ";

void onServerError(void* cls, const char* format, va_list arguments) {
    const auto& impl = *static_cast<const WebhookServer::Impl*>(cls);
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.starts_with(kOwnRefusal)) {
        const std::string_view rest = std::string_view(text).substr(kOwnRefusal.size());
        const std::string status(
            rest.substr(0, std::min(rest.find_first_not_of("0123456789"), std::size_t{3})));
        impl.logLine("webhook: refused a request it could not read (" + (status.empty() ? "?" : status) +
                     "); the connection is closed");
        return;
    }
    impl.logLine("webhook: " + text::forLog(text));
}

}  // namespace

WebhookServer::Started WebhookServer::start(const WebhookSettings& settings, SignalHost& host) {
    const ReadListen listen = listenAddressOf(settings.address, settings.port);
    if (!listen.listen) return {nullptr, listen.error};
    ReadToken token = readTokenFile(settings.tokenFile);
    if (!token.token) return {nullptr, token.error};
    const bool tls = !settings.tlsCert.empty() || !settings.tlsKey.empty();
    const bool loopback = isLoopback(*listen.listen);
    if (!loopback && !tls && !settings.plainHttp)
        return {nullptr, "cannot listen on " + text::forLog(settings.address) +
                             " in plain HTTP: it is beyond loopback, where the token would cross the network "
                             "unencrypted (give tls-cert and tls-key, or plain-http = true)"};
    secrets::ReadSecret cert, key;
    if (tls) {
        if (settings.tlsCert.empty() || settings.tlsKey.empty())
            return {nullptr, "TLS needs both a certificate and its key (tls-cert and tls-key)"};
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            return {nullptr, "this libmicrohttpd has no TLS"};
        cert = secrets::readPemFile(settings.tlsCert, "certificate file", false);
        if (!cert.secret) return {nullptr, cert.error};
        key = secrets::readPemFile(settings.tlsKey, "key file", true);
        if (!key.secret) return {nullptr, key.error};
    }

    auto impl = std::make_unique<Impl>(std::move(*token.token), host, settings.log);
    unsigned flags = MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
    if (listen.listen->ipv6) flags |= MHD_USE_IPv6;
    if (tls) flags |= MHD_USE_TLS;
    // libmicrohttpd copies neither: they live in cert and key until the
    // daemon has read them, which it does before it returns.
    MHD_OptionItem tlsOptions[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, tls ? cert.secret->data() : nullptr},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, tls ? key.secret->data() : nullptr},
        {MHD_OPTION_END, 0, nullptr},
    };
    // The logger first: libmicrohttpd complains of any option read before it.
    impl->daemon.reset(MHD_start_daemon(
        flags, 0, &onAccept, impl.get(), &onRequest, impl.get(), MHD_OPTION_EXTERNAL_LOGGER, &onServerError,
        impl.get(), MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&listen.listen->address),
        MHD_OPTION_CONNECTION_LIMIT, kServerConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted,
        nullptr, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, impl.get(), MHD_OPTION_ARRAY, tlsOptions,
        MHD_OPTION_END));
    if (!impl->daemon) {
        return {nullptr, "cannot listen on " + text::forLog(settings.address) + " port " +
                             std::to_string(settings.port) + " (in use, or not this machine's address)"};
    }
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(impl->daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
    const std::uint16_t port = bound == nullptr ? settings.port : bound->port;
    impl->routes.acceptHosts({settings.address, port, tls});
    const std::string where = listen.listen->ipv6 ? "[" + settings.address + "]" : settings.address;
    impl->logLine("webhook: listening on " + std::string(tls ? "https://" : "http://") + where + ":" +
                  std::to_string(port) +
                  (tls        ? " (TLS)"
                   : loopback ? " (plain HTTP, this machine only)"
                              : " (plain HTTP beyond loopback, as plain-http = true says: the token crosses "
                                "the network unencrypted)"));
    return {std::make_unique<WebhookServer>(std::move(impl)), {}};
}

WebhookServer::WebhookServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebhookServer::~WebhookServer() = default;

std::uint16_t WebhookServer::port() const {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

}  // namespace tavirel::webhook
