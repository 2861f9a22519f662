// Percent-encoding, the one of every program: a text made safe for a file
// name or a field of a line, and read back exactly. Letters, digits and the
// bytes a caller keeps stay as they are; every other byte becomes %XX in
// upper-case hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::text {

// Letters and digits, and the bytes in keep, stay plain.
[[nodiscard]] std::string percentEncoded(std::string_view text, std::string_view keep);

// The text percentEncoded(text, keep) was made from; nullopt for anything it
// never writes: a byte outside the plain set and not %, a cut %X, lower-case
// hex, or a plain byte written as %XX. So one text has one spelling.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view encoded, std::string_view keep);

}  // namespace tavirel::text
