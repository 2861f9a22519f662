// UTF-8, the text of every program here, to and from the UTF-16 the Windows
// wide functions take, written once. Text that is not valid UTF-8 (or UTF-16)
// has its bad sequences replaced by U+FFFD, as the system converts them.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace tavirel::text {

[[nodiscard]] std::wstring wideText(std::string_view utf8);
[[nodiscard]] std::string utf8Text(std::wstring_view wide);

}  // namespace tavirel::text

#endif
