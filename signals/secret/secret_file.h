// A secret read from a file the user names — the webhook's token, a feed's
// password, bearer token or header value: one check for them all. Read
// once, held only in memory, never logged; an error names the file, never
// what is in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::secrets {

// A secret file holds one line; anything bigger is not one.
inline constexpr std::size_t kMaxSecretFile = 1024;

struct SecretShape {
    std::size_t shortest = 1;
    bool spaces = false;  // a password may hold spaces; a token may not
};

struct ReadSecret {
    std::optional<std::string> secret;
    std::string error;  // one line naming the file, never its contents
};

// what names the file in errors ("token file"). The file must be a regular
// file (opened without blocking, so a FIFO in its place cannot hang the
// program), that others can neither read nor write, of one line of
// printable ASCII (a final newline is allowed) at least shape.shortest long.
[[nodiscard]] ReadSecret readSecretFile(const std::filesystem::path& path, std::string_view what,
                                        SecretShape shape);

// A PEM file (a TLS certificate or its key) is longer than a line.
inline constexpr std::size_t kMaxPemFile = 64 * 1024;

// A PEM file: a regular file (opened without blocking) of at most
// kMaxPemFile bytes holding "-----BEGIN "; with secret (a private key),
// one that others can neither read nor write.
[[nodiscard]] ReadSecret readPemFile(const std::filesystem::path& path, std::string_view what, bool secret);

}  // namespace tavirel::secrets
