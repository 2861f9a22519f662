#include "signals/webhook/routes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <string>

#include "signals/webhook/request_body.h"
#include "signals/webhook/token.h"
#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

using nlohmann::json;

constexpr std::string_view kSignalsPath = "/signals";
constexpr std::string_view kSignalPrefix = "/signals/";
constexpr std::string_view kStatePath = "/state";

enum class Place { State, Signals, Signal };

struct Route {
    Place place;
    std::string_view allow;  // the methods it takes
    std::string_view name;   // for Place::Signal
};

std::optional<Route> routeOf(std::string_view path) {
    if (path == kStatePath) return Route{Place::State, "GET", {}};
    if (path == kSignalsPath) return Route{Place::Signals, "GET", {}};
    if (path.starts_with(kSignalPrefix))
        return Route{Place::Signal, "PUT, DELETE", path.substr(kSignalPrefix.size())};
    return std::nullopt;
}

bool takes(const Route& route, std::string_view method) {
    if (route.place != Place::Signal) return method == "GET";
    return method == "PUT" || method == "DELETE";
}

// Invalid UTF-8 in a host's state is written as U+FFFD rather than failing
// the whole answer.
std::string written(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Answer refusal(unsigned status, std::string error) {
    return {status, written(json{{"error", text::utf8OrEscaped(error)}}), {}};
}

Answer success(const json& body) {
    return {200, written(body), {}};
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "application/json", in any case, with parameters ("; charset=utf-8") or not.
bool isJson(std::string_view type) {
    constexpr std::string_view kJson = "application/json";
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return type.size() == kJson.size() &&
           std::equal(type.begin(), type.end(), kJson.begin(), [](char a, char b) { return lower(a) == b; });
}

std::optional<std::size_t> lengthOf(std::string_view header) {
    std::size_t length = 0;
    const auto [end, problem] = std::from_chars(header.data(), header.data() + header.size(), length);
    if (problem != std::errc{} || end != header.data() + header.size() || header.empty()) return std::nullopt;
    return length;
}

std::optional<Answer> refuseBody(const Head& head) {
    const bool wantsBody = head.method == "PUT";
    const std::optional<std::size_t> length =
        head.contentLength ? lengthOf(*head.contentLength) : std::optional<std::size_t>(0);
    if (!wantsBody) {
        if (head.chunked || length != std::size_t{0}) {
            return refusal(400, std::string(head.method) + " takes no body");
        }
        return std::nullopt;
    }
    if (head.chunked || !head.contentLength) return refusal(411, "a PUT needs a Content-Length");
    if (!length) return refusal(400, "bad Content-Length");
    if (*length > kMaxBody) return refusal(413, "body longer than " + std::to_string(kMaxBody) + " bytes");
    if (!head.contentType || !isJson(*head.contentType)) {
        return refusal(415, "the body must be JSON (Content-Type: application/json)");
    }
    return std::nullopt;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (!isDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool isIpv6(std::string_view text) {
    return text.find(':') != std::string_view::npos && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.';
           });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

Answer answerOf(const HostReply& reply, std::string_view name) {
    switch (reply.outcome) {
        case HostReply::Outcome::Done: return success(reply.state);
        case HostReply::Outcome::NoSuchSignal: return refusal(404, "no active signal " + text::quoted(name));
        case HostReply::Outcome::NoSuchLamp: return refusal(404, reply.error);
        case HostReply::Outcome::Refused: return refusal(409, reply.error);
    }
    return refusal(500, "unknown reply from the lamp's session");
}

}  // namespace

bool hostAccepted(std::string_view host, const HostRule& rule) {
    std::string_view name = host;
    std::string_view port;
    bool bracketed = false;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return false;
        port = rest.empty() ? rest : rest.substr(1);
        bracketed = true;
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    // The port as a client writes it: digits, no leading zero, at most 65535.
    unsigned given = rule.tls ? 443 : 80;
    if (!port.empty()) {
        if (!isDigits(port) || port.size() > 5 || port.front() == '0') return false;
        given = static_cast<unsigned>(std::stoul(std::string(port)));
    }
    if (given != rule.port || (bracketed ? !isIpv6(name) : name.find(':') != std::string_view::npos))
        return false;
    const std::string wanted = lowered(name);
    if (wanted == "localhost" || wanted == "127.0.0.1" || wanted == "::1" || wanted == lowered(rule.address))
        return true;
    const bool everywhere = rule.address == "0.0.0.0" || rule.address == "::";
    return everywhere && (bracketed ? isIpv6(wanted) : isIpv4(wanted));
}

Routes::Routes(std::string token, SignalHost& host) : token_(std::move(token)), host_(host) {}

std::optional<Answer> Routes::refuseHead(const Head& head) const {
    if (hosts_ && (!head.host || !hostAccepted(*head.host, *hosts_))) {
        return refusal(421, "this server does not answer to host " + text::quoted(head.host.value_or("")) +
                                " (localhost, 127.0.0.1, [::1] or the address it listens on, with the port)");
    }
    // Where the body ends must be beyond doubt, or a request can hide in it.
    if (head.lengthsDiffer) return refusal(400, "two Content-Lengths that differ");
    if (head.chunked && head.contentLength)
        return refusal(400, "both a Content-Length and a Transfer-Encoding");
    if (!head.authorization || !bearerMatches(*head.authorization, token_)) {
        return refusal(401, "missing or wrong token");
    }
    const std::optional<Route> route = routeOf(head.path);
    if (!route)
        return refusal(404,
                       "unknown route " + text::quoted(head.path) + " (/state, /signals, /signals/NAME)");
    if (!takes(*route, head.method)) {
        Answer answer = refusal(405, "method " + text::quoted(head.method) + " not allowed here (" +
                                         std::string(route->allow) + ")");
        answer.allow = route->allow;
        return answer;
    }
    if (route->place == Place::Signal) {
        if (std::string problem = signalNameProblem(route->name); !problem.empty()) {
            return refusal(400, std::move(problem));
        }
    }
    return refuseBody(head);
}

Answer Routes::answer(const Head& head, std::string_view body) {
    const std::optional<Route> route = routeOf(head.path);
    if (!route) return refusal(404, "unknown route " + text::quoted(head.path));
    // A host that fails must not take the server with it; what it said is
    // no business of the caller's.
    try {
        switch (route->place) {
            case Place::State: return success(host_.state());
            case Place::Signals: {
                const json state = host_.state();
                return success(json{{"signals", state.value("signals", json::array())}});
            }
            case Place::Signal: break;
        }
        if (head.method == "DELETE") return answerOf(host_.end(std::string(route->name)), route->name);
        ReadRequest read = readSignalRequest(route->name, body);
        if (!read.request) return refusal(400, std::move(read.error));
        return answerOf(host_.set(*read.request), route->name);
    } catch (const std::exception&) {
        return refusal(500, "the lamp's session failed to answer");
    }
}

}  // namespace tavirel::webhook
