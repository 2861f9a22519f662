// Text that comes from outside a program (command lines, broker messages,
// device paths) before it is trusted, logged or written as JSON. Shared by
// lampctl and tavirel-mqtt; pure computation, no platform calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavirel::text {

// How much of one piece of outside text a log line shows: enough to recognise
// it, never enough to flood a journal.
inline constexpr std::size_t kLoggedBytes = 64;

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short.
[[nodiscard]] bool isUtf8(std::string_view text);

// A C0 control character (NUL, TAB, newline, ESC, ...) or DEL.
[[nodiscard]] bool hasControlCharacter(std::string_view text);

// For a log line: the first kLoggedBytes bytes with printable ASCII kept and
// every other byte, and the backslash, written \xNN; "..." marks a cut. The
// result is printable ASCII, so it can neither move a terminal's cursor nor
// split a journal line.
[[nodiscard]] std::string forLog(std::string_view text);

// How much of one piece of outside text a message line echoes back: a long
// device path whole, never a flood.
inline constexpr std::size_t kShownBytes = 256;

// For a line on a terminal or in a log that a person reads (errors, status
// lines, replies of other programs): the first kShownBytes bytes, with
// well-formed UTF-8 and the backslash of a Windows path kept, and every
// control character (C0, DEL, C1), every Unicode noncharacter and line or
// paragraph separator, every byte not part of a well-formed sequence, written
// \xNN; "..." marks a cut, which never splits a character.
// Cannot move a cursor, ring a bell or split the line.
[[nodiscard]] std::string shown(std::string_view text);

// shown(text) between single quotes: a word echoed back in an error line
// ("unknown colour 'blu'").
[[nodiscard]] std::string quoted(std::string_view text);

// For JSON: text as it is when it is UTF-8; otherwise each byte that is not
// part of a UTF-8 sequence becomes the four characters \xNN. Always valid
// UTF-8, so a JSON writer takes it.
[[nodiscard]] std::string utf8OrEscaped(std::string_view text);

}  // namespace tavirel::text
