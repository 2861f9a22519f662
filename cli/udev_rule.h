// The udev rule that gives the logged-in user access to every lamp the
// programs drive, written from the ids of the driver table discovery checks.
#pragma once

#include <string>

namespace tavirel::cli {

[[nodiscard]] std::string udevRule();

}  // namespace tavirel::cli
