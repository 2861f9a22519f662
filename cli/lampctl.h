// Carries out one parsed lampctl invocation on a HID platform. The lamp logic
// is the core's; this only chooses the call and words the outcome.
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "lamp/hid_platform.h"

namespace tavirel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitLampFailure = 1;  // no lamp found, or a write failed
inline constexpr int kExitUsage = 2;

[[nodiscard]] int runInvocation(const Invocation& invocation, HidPlatform& platform, std::ostream& out,
                                std::ostream& err);

}  // namespace tavirel::cli
