// How long a signal lasts, read from the "for" field. Until the core's
// duration reader (lamp/duration.h) is in the tree this takes one number and
// one unit ("25m", "2s", "500ms", "1h", "1d"); the webhook calls only this.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::webhook {

struct ParsedLasting {
    std::optional<std::chrono::milliseconds> lasting;
    std::string error;  // one line when lasting is empty
};

[[nodiscard]] ParsedLasting parseLasting(std::string_view text);

}  // namespace tavirel::webhook
