#include "signals/webhook/webhook_server.h"

#include <microhttpd.h>

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "signals/webhook/token.h"
#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

// Slow or idle clients are dropped, so a few of them cannot hold the lamp's
// webhook from everyone else.
constexpr unsigned kConnectionLimit = 16;
constexpr unsigned kIdleSeconds = 10;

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

}  // namespace

struct WebhookServer::Impl {
    Impl(std::string token, SignalHost& host, std::function<void(std::string_view)> logLine)
        : routes(std::move(token), host), log(std::move(logLine)) {}

    Routes routes;
    std::function<void(std::string_view)> log;
    std::unique_ptr<MHD_Daemon, StopDaemon> daemon;

    void logLine(const std::string& line) const {
        if (log) log(line);
    }

    Head headOf(MHD_Connection* connection, const char* url, const char* method) const {
        Head head;
        head.method = method;
        head.path = url;
        head.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
        head.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        head.contentLength = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        head.chunked = header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).has_value();
        return head;
    }

    MHD_Result send(MHD_Connection* connection, const Head& head, const Answer& answer) const {
        std::unique_ptr<MHD_Response, DestroyResponse> response(MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY));
        if (!response) return MHD_NO;
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
        if (answer.status == MHD_HTTP_UNAUTHORIZED) {
            MHD_add_response_header(response.get(), MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
        }
        if (!answer.allow.empty()) {
            MHD_add_response_header(response.get(), MHD_HTTP_HEADER_ALLOW, answer.allow.c_str());
        }
        logLine(text::forLog(head.method) + " " + text::forLog(head.path) + " " +
                std::to_string(answer.status));
        return MHD_queue_response(connection, answer.status, response.get());
    }

    MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                      std::size_t* uploadSize, void** state) {
        const Head head = headOf(connection, url, method);
        if (*state == nullptr) {
            auto pending = std::make_unique<Pending>();
            const std::optional<Answer> refusal = routes.refuseHead(head);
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

void onServerError(void* cls, const char* format, va_list arguments) {
    const auto& impl = *static_cast<const WebhookServer::Impl*>(cls);
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    impl.logLine("webhook: " + text::forLog(text));
}

}  // namespace

WebhookServer::Started WebhookServer::start(const WebhookSettings& settings, SignalHost& host) {
    const ReadListen listen = listenAddressOf(settings.address, settings.port);
    if (!listen.listen) return {nullptr, listen.error};
    ReadToken token = readTokenFile(settings.tokenFile);
    if (!token.token) return {nullptr, token.error};

    auto impl = std::make_unique<Impl>(std::move(*token.token), host, settings.log);
    unsigned flags = MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
    if (listen.listen->ipv6) flags |= MHD_USE_IPv6;
    // The logger first: libmicrohttpd complains of any option read before it.
    impl->daemon.reset(MHD_start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, impl.get(), MHD_OPTION_EXTERNAL_LOGGER, &onServerError,
        impl.get(), MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&listen.listen->address),
        MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END));
    if (!impl->daemon) {
        return {nullptr, "cannot listen on " + text::forLog(settings.address) + " port " +
                             std::to_string(settings.port) + " (in use, or not this machine's address)"};
    }
    return {std::make_unique<WebhookServer>(std::move(impl)), {}};
}

WebhookServer::WebhookServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebhookServer::~WebhookServer() = default;

std::uint16_t WebhookServer::port() const {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

}  // namespace tavirel::webhook
