// File paths as UTF-8 text, the way a configuration file writes them and a
// log line shows them, joined and split without std::filesystem::path: on
// Windows that type's every use brings the C++ library's whole locale
// machinery (about 1 MB of a program that otherwise needs none of it) and
// reads narrow text in the ANSI code page rather than as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavirel::text {

// The system's separator: '/', or '\' on Windows (which takes '/' as well).
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// "/x", or on Windows "C:\x", "C:/x", "\\server\x" (and "\x", "/x": from the
// current drive's root).
[[nodiscard]] bool isAbsolutePath(std::string_view path);
// name in directory; an absolute name is itself.
[[nodiscard]] std::string joinedPath(std::string_view directory, std::string_view name);
// What holds path ("" for a bare name).
[[nodiscard]] std::string parentPath(std::string_view path);

#ifdef _WIN32
// For the wide file functions.
[[nodiscard]] std::wstring widePath(std::string_view path);
#endif

}  // namespace tavirel::text
