// The option table as a part loaded at run time (cli/option_table.h): one
// entry, of C linkage, returning the table's two functions. The part and the
// program come from one build (the version is checked), so C++ types cross.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace tavirel::cli {

struct OptionTableModule {
    const char* version;
    ParseResult (*parse)(std::span<const std::string_view> args);
    std::string (*help)();
};

using OptionTableModuleEntry = const OptionTableModule* (*)();
inline constexpr const char* kOptionTableModuleEntry = "tavirel_lampctl_option_table";

}  // namespace tavirel::cli
