// One HTTP(S) GET as a feed needs it: timeouts, a bounded body, conditional
// headers, and an error in one line. Through libcurl (http_get.cpp), on
// Windows through WinHTTP (http_get_winhttp.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "signals/feed/feed_settings.h"

namespace tavirel::sources {

struct HttpRequest {
    std::string url;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds timeout{10000};
    std::string caFile;  // empty: the system's certificate authorities
    std::size_t maxBytes = 0;
    // From the last answer; sent back as If-None-Match and If-Modified-Since.
    std::string etag;
    std::string lastModified;
    // Sent to the address's own scheme, host and port only, never after a
    // redirect elsewhere (redirect_rule.h).
    FeedLogin login;
    // Set from another thread, it ends the transfer within about a second.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpAnswer {
    enum class Kind { Body, NotModified, Failed };
    Kind kind = Kind::Failed;
    long status = 0;  // the last HTTP status; 0 when none came
    std::string body;
    std::string etag;
    std::string lastModified;
    std::string error;  // one line when kind is Failed
};

// Follows up to five redirects, over http and https only, as
// redirect_rule.h judges each one (never from https to http). A status
// outside 2xx (but 304) is Failed with "HTTP <status>".
[[nodiscard]] HttpAnswer httpGet(const HttpRequest& request);

}  // namespace tavirel::sources
