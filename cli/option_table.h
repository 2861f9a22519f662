// lampctl's option table (CLI11): reads any line that is not command words
// alone (cli/command_line.h), and makes --help. On Linux lampctl has it in a
// part of its own, loaded only for such a line (cli/option_table_module.h),
// so that a plain lamp command pays nothing for the option library and the
// streams and locale it sets up; on Windows and in the tests it is linked in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace tavirel::cli {

// args excludes the program name; any line parseCommandLine takes.
[[nodiscard]] ParseResult parseOptionLine(std::span<const std::string_view> args);

}  // namespace tavirel::cli
