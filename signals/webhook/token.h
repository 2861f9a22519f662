// The webhook's shared secret: read once from a file the user names, held
// only in memory, never logged, compared in constant time.
#pragma once

#include "signals/secret/secret_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::webhook {

// A token file holds one line; anything bigger is not one.
inline constexpr std::size_t kMaxTokenFile = secrets::kMaxSecretFile;
// Short enough to type, long enough not to guess.
inline constexpr std::size_t kMinTokenLength = 16;

struct ReadToken {
    std::optional<std::string> token;
    std::string error;  // one line naming the file, never its contents
};

// The token in path: a regular file that others cannot read, one line of
// printable ASCII without spaces (a final newline is allowed). Who "others"
// are is the system's: on POSIX the file's mode gives nothing to others; on
// Windows its access list lets no one read or change it but its owner, the
// user running the program, SYSTEM and the Administrators.
[[nodiscard]] ReadToken readTokenFile(const std::string& path);  // UTF-8

// The checks of the text itself, once the file was read (at most
// kMaxTokenFile + 1 bytes of it); named names the file in every error.
[[nodiscard]] ReadToken tokenFrom(const std::string& named, std::string content);

// True when the Authorization header's value is "Bearer <token>". The time it
// takes depends on the lengths only, never on where the texts differ.
[[nodiscard]] bool bearerMatches(std::string_view authorization, std::string_view token);

}  // namespace tavirel::webhook
