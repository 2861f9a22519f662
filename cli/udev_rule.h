// The udev rule that gives access to every lamp the programs drive, written
// from the ids of the driver table discovery checks: to the user logged in at
// the seat, and to the members of the group kLampGroup for programs that run
// with nobody logged in.
#pragma once

#include <string>
#include <string_view>

namespace tavirel::cli {

// The system group the rule gives the lamps to; the lampctl package makes it
// (its postinst is written from this name by the build).
inline constexpr std::string_view kLampGroup = "tavirel";

[[nodiscard]] std::string udevRule();

}  // namespace tavirel::cli
