// Where a feed's request may go after a redirect, and what it may take
// along: one rule for every HTTP client behind http_get.h (libcurl here,
// WinHTTP on Windows). The client parses each address into its origin; the
// rule says what to do with it.
#pragma once

#include <string>

namespace tavirel::sources {

inline constexpr long kMostRedirects = 5;

struct Origin {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case, as the client parsed it
    unsigned port = 0;   // the scheme's default when the address gives none

    friend bool operator==(const Origin&, const Origin&) = default;
};

struct RedirectStep {
    enum class Kind {
        Follow,  // with the feed's login when `login` is set
        Refuse,  // error says why
    };
    Kind kind = Kind::Refuse;
    bool login = false;  // send the login (credentials and headers) on this hop
    std::string error;   // for Refuse: "a redirect from https to http (...)"
};

// feed: the configured address's origin; from: the hop that answered with
// the redirect; to: where it points, shown (escaped) in an error as
// location. https never leads to http, and nothing but http and https is
// followed. The login goes only to the feed's own origin: a redirect to
// another host, port or scheme loses it, so a CI server's move cannot hand
// the user's password or token to someone else.
[[nodiscard]] RedirectStep judgeRedirect(const Origin& feed, const Origin& from, const Origin& to,
                                         const std::string& location);

}  // namespace tavirel::sources
