#include "signals/feed/http_get.h"

#include "lamp/duration.h"
#include "signals/feed/redirect_rule.h"
#include "text/outside_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace tavirel::sources {
namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// Validators longer than this are not sent back: no server needs more, and
// a header we send stays small.
constexpr std::size_t kLongestValidator = 256;

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// The scheme, host and port of an absolute address, as libcurl reads it;
// none when it cannot.
std::optional<Origin> originOf(const std::string& address) {
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
        std::string value = text;
        curl_free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    Origin origin{*scheme, *host, 0};
    for (std::string* text : {&origin.scheme, &origin.host})
        std::transform(text->begin(), text->end(), text->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    origin.port = static_cast<unsigned>(std::strtoul(port->c_str(), nullptr, 10));
    return origin;
}

// libcurl's global set-up is not safe to race with a first handle on every
// platform it supports; once per process, before any thread's first request.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    HttpAnswer* answer;
    std::size_t maxBytes;
    bool tooLarge = false;
    const std::atomic<bool>* cancel;
};

std::size_t takeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.answer->body.size() + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.answer->body.append(data, bytes);
    return bytes;
}

// A validator is echoed into our next request: printable ASCII only, so no
// answer can add a header line to it.
std::string validator(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    if (value.size() > kLongestValidator) return {};
    for (const char c : value)
        if (c < 0x20 || c > 0x7e) return {};
    return std::string(value);
}

// A header of the last answer of the transfer (after any redirect), as
// libcurl parsed it; the first when it came more than once; "" without it.
std::string lastAnswerHeader(CURL* handle, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};
    return validator(header->value);
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<Transfer*>(user)->cancel;
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

long milliseconds(std::chrono::milliseconds duration) {
    return static_cast<long>(duration.count());
}

HttpAnswer failed(std::string error, long status = 0) {
    HttpAnswer answer;
    answer.status = status;
    answer.error = std::move(error);
    return answer;
}

}  // namespace

HttpAnswer httpGet(const HttpRequest& request) {
    initialiseCurlOnce();
    const Easy easy(curl_easy_init());
    if (!easy) return failed("libcurl could not start a request");
    HttpAnswer answer;
    Transfer transfer{&answer, request.maxBytes, false, request.cancel};
    char curlError[CURL_ERROR_SIZE] = {};

    // Two lists: the conditional headers go everywhere, the login's own
    // headers only to the feed's origin.
    const auto listOf = [](const std::vector<std::string>& lines) {
        HeaderList list;
        for (const std::string& line : lines) {
            curl_slist* longer = curl_slist_append(list.get(), line.c_str());
            if (longer != nullptr) {
                (void)list.release();  // now part of longer
                list.reset(longer);
            }
        }
        return list;
    };
    std::vector<std::string> plainLines;
    if (!request.etag.empty()) plainLines.push_back("If-None-Match: " + request.etag);
    if (!request.lastModified.empty()) plainLines.push_back("If-Modified-Since: " + request.lastModified);
    std::vector<std::string> loginLines = plainLines;
    for (const FeedLogin::Header& header : request.login.headers)
        loginLines.push_back(header.name + ": " + header.value);
    const HeaderList plainHeaders = listOf(plainLines);
    const HeaderList loginHeaders = listOf(loginLines);

    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one at a time, so that each is judged
    // (redirect_rule.h) and the login goes only where it belongs.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
    // A thread of a program that has its own signal handlers: no SIGALRM.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(std::min(request.connectTimeout, request.timeout)));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "tavirel-feed/1");
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (!request.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.c_str());

    const std::optional<Origin> feed = originOf(request.url);
    if (!feed) return failed("not an address libcurl can read");
    Origin at = *feed;
    std::string url = request.url;
    bool login = true;
    // The whole chain of redirects shares one timeout, as one request would.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    CURLcode result = CURLE_OK;
    for (long hop = 0;; ++hop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                         milliseconds(std::max(left, std::chrono::milliseconds(1))));
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        const bool basic = login && !request.login.username.empty();
        const bool bearer = login && !request.login.token.empty();
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, bearer ? CURLAUTH_BEARER : CURLAUTH_BASIC);
        curl_easy_setopt(handle, CURLOPT_USERNAME, basic ? request.login.username.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_PASSWORD, basic ? request.login.password.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_XOAUTH2_BEARER, bearer ? request.login.token.c_str() : nullptr);
        curl_slist* headers = login ? loginHeaders.get() : plainHeaders.get();
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        answer.body.clear();
        result = curl_easy_perform(handle);
        if (result != CURLE_OK) break;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
        const char* next = nullptr;
        if (answer.status < 300 || answer.status > 399 || answer.status == 304 ||
            curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
            break;
        if (hop == kMostRedirects)
            return failed("more than " + std::to_string(kMostRedirects) + " redirects", answer.status);
        const std::string location = next;
        const std::optional<Origin> to = originOf(location);
        if (!to) return failed("refused a redirect to " + text::quoted(location) + ": not an address");
        const RedirectStep step = judgeRedirect(*feed, at, *to, location);
        if (step.kind == RedirectStep::Kind::Refuse) return failed(step.error, answer.status);
        // Once the login is left behind it stays behind, whatever follows.
        login = login && step.login;
        at = *to;
        url = location;
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.etag = lastAnswerHeader(handle, "ETag");
    answer.lastModified = lastAnswerHeader(handle, "Last-Modified");
    std::string detail = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
    // libcurl's text may quote what a server sent (a malformed reply):
    // escaped then, so the line stays one printable line.
    if (text::hasControlCharacter(detail) || !text::isUtf8(detail)) detail = text::forLog(detail);
    switch (result) {
        case CURLE_OK: break;
        case CURLE_WRITE_ERROR:
            if (transfer.tooLarge)
                return failed("answer larger than " + std::to_string(request.maxBytes) + " bytes",
                              answer.status);
            return failed(detail, answer.status);
        case CURLE_ABORTED_BY_CALLBACK: return failed("stopped");
        case CURLE_OPERATION_TIMEDOUT:
            return failed("no answer within " + formatDuration(request.timeout) + " (" + detail + ")",
                          answer.status);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return failed("unreachable: " + detail);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return failed("TLS: " + detail);
        default: return failed(detail, answer.status);
    }
    if (answer.status == 304) {
        answer.kind = HttpAnswer::Kind::NotModified;
        answer.body.clear();
        return answer;
    }
    if (answer.status < 200 || answer.status > 299)
        return failed("HTTP " + std::to_string(answer.status), answer.status);
    answer.kind = HttpAnswer::Kind::Body;
    return answer;
}

}  // namespace tavirel::sources
