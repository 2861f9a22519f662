// The broker password from a file: checked before it is used, so that what
// the broker could only refuse again and again (an empty password, one longer
// than MQTT carries) or what would hang or flood start-up (a FIFO, a device,
// /dev/zero) is refused at once with one line that says why.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel::mqtt {

// MQTT carries a password as binary data with a two-byte length.
inline constexpr std::size_t kMaxPasswordBytes = 65535;

struct PasswordRead {
    std::optional<std::string> password;
    std::string problem;         // why the file is refused, when password is empty
    bool worldReadable = false;  // every user of the machine can read it
};

// The file's one line: a regular file of at most kMaxPasswordBytes and a line
// ending ("\n" or "\r\n"), holding no NUL and nothing after its first line.
[[nodiscard]] PasswordRead readPasswordFile(const std::string& path);

// Why a password (from the file or the environment) cannot be sent, or empty.
[[nodiscard]] std::string passwordProblem(std::string_view password);

}  // namespace tavirel::mqtt
