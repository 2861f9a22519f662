#include "signals/webhook/http_head.h"

#include <algorithm>

#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 9110's token characters: a method and a field name.
bool isTokenChar(char c) {
    constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kExtra.find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "%41" as "A"; a '%' not followed by two hex digits stays as it is.
std::string decoded(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            const int high = hexValue(path[i + 1]);
            const int low = hexValue(path[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += path[i];
    }
    return out;
}

HeadRead refused(std::string error, unsigned status = 400) {
    return {std::nullopt, status, std::move(error)};
}

// The next line of text, without its "\r\n" or "\n".
std::string_view nextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::string_view> RequestHead::field(std::string_view lowerName) const {
    for (const auto& [name, value] : fields)
        if (name == lowerName) return std::string_view(value);
    return std::nullopt;
}

Head routesHead(const RequestHead& request) {
    Head head;
    head.method = request.method;
    head.path = request.path;
    head.authorization = request.field("authorization");
    head.contentType = request.field("content-type");
    head.contentLength = request.field("content-length");
    head.chunked = request.field("transfer-encoding").has_value();
    head.host = request.field("host");
    // field() gives the first of a header; every Content-Length is looked
    // at, so two that differ are seen.
    for (const auto& [name, value] : request.fields)
        if (name == "content-length" && value != *head.contentLength) head.lengthsDiffer = true;
    return head;
}

std::optional<std::size_t> endOfHead(std::string_view received) {
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i] != '\n') continue;
        if (i + 1 < received.size() && received[i + 1] == '\n') return i + 2;
        if (i + 2 < received.size() && received[i + 1] == '\r' && received[i + 2] == '\n') return i + 3;
    }
    return std::nullopt;
}

HeadRead readRequestHead(std::string_view text) {
    if (text.size() > kMaxHead)
        return refused("request head longer than " + std::to_string(kMaxHead) + " bytes");
    if (text.find('\0') != std::string_view::npos) return refused("a NUL in the request head");
    const std::string_view requestLine = nextLine(text);
    // METHOD SP TARGET SP HTTP/1.x, one space each.
    const std::size_t first = requestLine.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : requestLine.find(' ', first + 1);
    if (second == std::string_view::npos || requestLine.find(' ', second + 1) != std::string_view::npos)
        return refused("malformed request line");
    const std::string_view method = requestLine.substr(0, first);
    const std::string_view target = requestLine.substr(first + 1, second - first - 1);
    const std::string_view version = requestLine.substr(second + 1);
    if (!isToken(method)) return refused("malformed method");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        if (version.starts_with("HTTP/")) return refused("HTTP version not supported", 505);
        return refused("malformed request line");
    }
    if (target.empty() || target.front() != '/') return refused("the target is not a path");
    if (std::any_of(target.begin(), target.end(), [](char c) { return c < 0x21 || c == 0x7f; }))
        return refused("a control character in the target");

    RequestHead head;
    head.method = std::string(method);
    head.path = decoded(target.substr(0, target.find('?')));
    while (!text.empty()) {
        const std::string_view line = nextLine(text);
        if (line.empty()) break;
        // No folded lines (obsolete), no space before the colon (RFC 9112).
        if (line.front() == ' ' || line.front() == '\t') return refused("a folded header line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return refused("malformed header line");
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7f; }))
            return refused("a control character in a header");
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        head.fields.emplace_back(std::move(name), std::string(value));
    }
    return {std::move(head), 200, {}};
}

}  // namespace tavirel::webhook
