// A feed's bytes as the UTF-8 text the XML reader takes. XML is UTF-8 or
// UTF-16; servers on Windows (CruiseControl.NET behind IIS, say) send
// UTF-16 with a byte order mark, others UTF-8 with one or without.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::sources {

struct FeedText {
    std::optional<std::string> text;  // UTF-8, with no byte order mark
    std::string error;                // one line when text is empty
};

// UTF-16 is told by its byte order mark, or without one by a first '<' in
// either order (as XML's own rule for telling an encoding does); anything
// else passes as it is, a UTF-8 byte order mark dropped. UTF-16 with an odd
// length or an unpaired surrogate is refused.
[[nodiscard]] FeedText feedTextAsUtf8(std::string_view bytes);

}  // namespace tavirel::sources
