// One HTTP(S) GET through WinHTTP, as a feed needs it (http_get.h): the same
// answers as the libcurl one, in the same words. WinHTTP follows redirects
// itself (at most kMostRedirects, never from https to http) and checks a
// server's certificate against the Windows certificate store.
#include "signals/feed/http_get.h"

#include "lamp/duration.h"
#include "signals/feed/redirect_rule.h"
#include "text/outside_text.h"
#include "text/wide_text.h"

#include <shlwapi.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace tavirel::sources {
namespace {

struct CloseInternet {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

// Validators longer than this are not sent back: no server needs more, and
// a header we send stays small.
constexpr std::size_t kLongestValidator = 256;

std::wstring wide(std::string_view text) {
    return text::wideText(text);
}

// A validator is echoed into our next request: printable ASCII only, so no
// answer can add a header line to it.
std::string validator(std::wstring_view value) {
    while (!value.empty() && (value.front() == L' ' || value.front() == L'\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == L' ' || value.back() == L'\t')) value.remove_suffix(1);
    if (value.size() > kLongestValidator) return {};
    std::string out;
    for (const wchar_t c : value) {
        if (c < 0x20 || c > 0x7e) return {};
        out += static_cast<char>(c);
    }
    return out;
}

std::string header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return validator(value);
}

// WinHTTP's own text for its errors lives in winhttp.dll.
std::string errorText(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
    const DWORD length = ::FormatMessageW(flags, ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                                          reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length > 0) {
        text = text::utf8Text(std::wstring_view(message, length));
        ::LocalFree(message);
    }
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "WinHTTP error " + std::to_string(error);
    return text::forLog(text);
}

HttpAnswer failed(std::string error, long status = 0) {
    HttpAnswer answer;
    answer.status = status;
    answer.error = std::move(error);
    return answer;
}

HttpAnswer failedWith(DWORD error, const HttpRequest& request, long status = 0) {
    const std::string detail = errorText(error);
    switch (error) {
        case ERROR_WINHTTP_OPERATION_CANCELLED: return failed("stopped");
        case ERROR_WINHTTP_TIMEOUT:
            return failed("no answer within " + formatDuration(request.timeout) + " (" + detail + ")",
                          status);
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR: return failed("unreachable: " + detail);
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return failed("TLS: " + detail);
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return failed("more than " + std::to_string(kMostRedirects) +
                              " redirects, or one to another scheme (" + detail + ")",
                          status);
        default: return failed(detail, status);
    }
}

bool cancelled(const HttpRequest& request) {
    return request.cancel != nullptr && request.cancel->load();
}

// An address as WinHTTP reads it: its parts, and its origin for the
// redirect rule.
struct Address {
    std::wstring host;
    std::wstring path;  // with the query
    INTERNET_PORT port = 0;
    bool secure = false;
    Origin origin;
};

std::optional<Address> addressOf(const std::string& url) {
    const std::wstring text = wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        DWORD(-1);
    if (text.empty() || !::WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
        return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    Address address;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.path.empty()) address.path = L"/";
    address.port = parts.nPort;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.origin.scheme = address.secure ? "https" : "http";
    for (const wchar_t c : address.host)
        address.origin.host += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c & 0x7f);
    address.origin.port = parts.nPort;
    return address;
}

// Where a redirect points, made whole against the address that answered
// ("/cc.xml" or "../x" are relative to it).
std::optional<std::string> locationOf(HINTERNET request, const std::string& base) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(),
                               &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    location.resize(size / sizeof(wchar_t));
    // Longer than any address a browser takes.
    constexpr DWORD kLongestAddress = 4096;
    wchar_t whole[kLongestAddress];
    DWORD length = kLongestAddress;
    if (::UrlCombineW(wide(base).c_str(), location.c_str(), whole, &length, URL_DONT_SIMPLIFY) != S_OK)
        return std::nullopt;
    std::string out;
    for (DWORD i = 0; i < length; ++i) {
        // An address is ASCII; anything else is not one we follow.
        if (whole[i] < 0x20 || whole[i] > 0x7e) return std::nullopt;
        out += static_cast<char>(whole[i]);
    }
    return out;
}

}  // namespace

HttpAnswer httpGet(const HttpRequest& request) {
    if (!request.caFile.empty())
        return failed("ca-file is not used on Windows: add the authority to the Windows certificate store");
    const std::optional<Address> feed = addressOf(request.url);
    if (!feed) return failed("not an http or https address: " + text::forLog(request.url));

    const Internet session(::WinHttpOpen(L"tavirel-feed/1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failedWith(::GetLastError(), request);
    const int connectMs = static_cast<int>(std::min(request.connectTimeout, request.timeout).count());
    const int wholeMs = static_cast<int>(request.timeout.count());
    ::WinHttpSetTimeouts(session.get(), connectMs, connectMs, wholeMs, wholeMs);

    // Two sets of headers: the conditional ones go everywhere, the login's
    // own only to the feed's origin.
    std::wstring plain;
    if (!request.etag.empty()) plain += L"If-None-Match: " + wide(request.etag) + L"\r\n";
    if (!request.lastModified.empty()) plain += L"If-Modified-Since: " + wide(request.lastModified) + L"\r\n";
    std::wstring withLogin = plain;
    for (const FeedLogin::Header& header : request.login.headers)
        withLogin += wide(header.name) + L": " + wide(header.value) + L"\r\n";
    if (!request.login.token.empty())
        withLogin += L"Authorization: Bearer " + wide(request.login.token) + L"\r\n";

    Address at = *feed;
    std::string url = request.url;
    bool login = true;
    // The whole chain of redirects shares one timeout, as one request would.
    const auto started = std::chrono::steady_clock::now();
    const auto overdue = [&] { return std::chrono::steady_clock::now() - started > request.timeout; };
    for (long hop = 0;; ++hop) {
        const Internet connection(::WinHttpConnect(session.get(), at.host.c_str(), at.port, 0));
        if (!connection) return failedWith(::GetLastError(), request);
        const Internet handle(::WinHttpOpenRequest(connection.get(), L"GET", at.path.c_str(), nullptr,
                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                   at.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!handle) return failedWith(::GetLastError(), request);
        HINTERNET requestHandle = handle.get();
        // Redirects are followed here, one at a time, so that each is judged
        // (redirect_rule.h) and the login goes only where it belongs.
        DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
        ::WinHttpSetOption(requestHandle, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
        if (login && !request.login.username.empty()) {
            // Basic, sent with the first request rather than after a challenge.
            if (!::WinHttpSetCredentials(requestHandle, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                                         wide(request.login.username).c_str(),
                                         wide(request.login.password).c_str(), nullptr))
                return failedWith(::GetLastError(), request);
        }
        const std::wstring& headers = login ? withLogin : plain;
        if (!::WinHttpSendRequest(requestHandle,
                                  headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                  static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !::WinHttpReceiveResponse(requestHandle, nullptr))
            return failedWith(::GetLastError(), request);

        HttpAnswer answer;
        DWORD status = 0;
        DWORD statusSize = sizeof status;
        ::WinHttpQueryHeaders(requestHandle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
        answer.status = static_cast<long>(status);
        if (answer.status >= 300 && answer.status <= 399 && answer.status != 304) {
            const std::optional<std::string> location = locationOf(requestHandle, url);
            if (location) {
                if (hop == kMostRedirects)
                    return failed("more than " + std::to_string(kMostRedirects) + " redirects",
                                  answer.status);
                const std::optional<Address> to = addressOf(*location);
                if (!to)
                    return failed("refused a redirect to " + text::quoted(*location) + ": not an address");
                const RedirectStep step = judgeRedirect(feed->origin, at.origin, to->origin, *location);
                if (step.kind == RedirectStep::Kind::Refuse) return failed(step.error, answer.status);
                // Once the login is left behind it stays behind, whatever follows.
                login = login && step.login;
                at = *to;
                url = *location;
                if (overdue())
                    return failed("no answer within " + formatDuration(request.timeout), answer.status);
                continue;
            }
        }
        answer.etag = header(requestHandle, WINHTTP_QUERY_ETAG);
        answer.lastModified = header(requestHandle, WINHTTP_QUERY_LAST_MODIFIED);
        if (answer.status == 304) {
            answer.kind = HttpAnswer::Kind::NotModified;
            return answer;
        }
        if (answer.status < 200 || answer.status > 299)
            return failed("HTTP " + std::to_string(answer.status), answer.status);

        char buffer[16384];
        for (;;) {
            if (cancelled(request)) return failed("stopped");
            if (overdue())
                return failed(
                    "no answer within " + formatDuration(request.timeout) + " (the body was still coming)",
                    answer.status);
            DWORD got = 0;
            if (!::WinHttpReadData(requestHandle, buffer, sizeof buffer, &got))
                return failedWith(::GetLastError(), request, answer.status);
            if (got == 0) break;
            if (answer.body.size() + got > request.maxBytes)
                return failed("answer larger than " + std::to_string(request.maxBytes) + " bytes",
                              answer.status);
            answer.body.append(buffer, got);
        }
        answer.kind = HttpAnswer::Kind::Body;
        return answer;
    }
}

}  // namespace tavirel::sources
