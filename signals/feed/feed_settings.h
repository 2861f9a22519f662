// One build feed as the signals configuration describes it and the poller
// follows it. Plain data, no libcurl: the configuration reads it without
// linking the poller.
#pragma once

#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::sources {

// How a feed logs in: read from files by the configuration, held only in
// memory, never logged, and sent only to the feed's own scheme, host and
// port (redirect_rule.h).
struct FeedLogin {
    std::string username;  // with password: HTTP Basic
    std::string password;
    std::string token;  // Authorization: Bearer
    struct Header {
        std::string name;
        std::string value;
        friend bool operator==(const Header&, const Header&) = default;
    };
    std::vector<Header> headers;

    [[nodiscard]] bool empty() const { return username.empty() && token.empty() && headers.empty(); }
    friend bool operator==(const FeedLogin&, const FeedLogin&) = default;
};

struct FeedSettings {
    std::string name;  // "ci": names the signal and every line about it
    std::string url;   // http:// or https://
    std::chrono::milliseconds interval = std::chrono::seconds{60};
    std::chrono::milliseconds timeout = std::chrono::seconds{10};  // the whole request
    // Connecting takes at most this (or timeout when that is shorter): a
    // server that never answers a connection is reported before one that is
    // merely slow to send its feed.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds{5};
    FeedRules rules;
    // A feed not read well for this long stops claiming its last verdict
    // (its `unreachable` command shows, or its signal ends). None:
    // staleAfterOf() gives the default.
    std::optional<std::chrono::milliseconds> staleAfter;
    std::optional<LampCommand> unreachable;  // none: the feed's signal ends
    std::string caFile;                      // the certificate authorities to trust; empty: the system's
    std::size_t maxBytes = kMaxFeedBytes;
    FeedLogin login;

    friend bool operator==(const FeedSettings&, const FeedSettings&) = default;
};

// The shortest default time before a feed counts as unreachable: a CI server
// restarting for an update is not a lost feed.
inline constexpr std::chrono::milliseconds kShortestDefaultStale = std::chrono::minutes{1};

// Three intervals (three readings missed), at least kShortestDefaultStale,
// unless the feed says otherwise.
[[nodiscard]] inline std::chrono::milliseconds staleAfterOf(const FeedSettings& feed) {
    if (feed.staleAfter) return *feed.staleAfter;
    return std::max(feed.interval * 3, kShortestDefaultStale);
}

}  // namespace tavirel::sources
