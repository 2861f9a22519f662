// The head of an HTTP/1.x request as the Windows listener reads it off its
// socket: the request line and the header fields up to the empty line,
// refused when it is not one. Pure, so the unit tests and the fuzz target
// reach every refusal without a socket. (libmicrohttpd does this on Linux;
// what it leaves of a request is what this leaves: the path without its
// query, percent-escapes decoded, a header's first value.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "signals/webhook/routes.h"

namespace tavirel::webhook {

// A head longer than this is refused unread (431): the longest useful one
// is a few hundred bytes.
inline constexpr std::size_t kMaxHead = 8192;

struct RequestHead {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;  // names in lower case, in order

    // The first value of the field named so (in lower case).
    [[nodiscard]] std::optional<std::string_view> field(std::string_view lowerName) const;
};

struct HeadRead {
    std::optional<RequestHead> head;
    unsigned status = 400;  // the answer to a refused head: 400, 505
    std::string error;      // one line, when head is empty
};

// text: the head without its closing empty line ("...\r\n\r\n" stops
// before the last "\r\n\r\n"). A bare "\n" ends a line as well.
[[nodiscard]] HeadRead readRequestHead(std::string_view text);

// What the routes look at of a head read: the first value of each field, and
// whether another Content-Length differs from the first. The views point
// into request, which must outlive them.
[[nodiscard]] Head routesHead(const RequestHead& request);

// Where the head ends in what arrived so far: the offset just past its empty
// line; none while it has not come.
[[nodiscard]] std::optional<std::size_t> endOfHead(std::string_view received);

}  // namespace tavirel::webhook
