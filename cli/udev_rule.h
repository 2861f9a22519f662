// The udev rule that gives the logged-in user access to the lamp, written
// from the identity constants the discovery code checks.
#pragma once

#include <string>

namespace tavirel::cli {

[[nodiscard]] std::string udevRule();

}  // namespace tavirel::cli
