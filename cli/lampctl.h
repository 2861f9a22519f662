// Carries out one parsed lampctl invocation on a HID platform. The lamp logic
// is the core's; this only chooses the call and words the outcome.
#pragma once

#include <optional>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/standard_streams.h"
#include "lamp/hid_platform.h"

namespace tavirel::cli {

// Hands a lamp operation to the running tray program, so that its picture
// follows, and words the answer as a direct run would. nullopt when the
// invocation is not a lamp operation, asks for direct access, chooses lamps
// (runInvocation hands each the tray holds to it), or no tray runs: then
// the caller drives the lamp itself (runInvocation).
[[nodiscard]] std::optional<int> runThroughTray(const Invocation& invocation, LazyStream& err);

[[nodiscard]] int runInvocation(const Invocation& invocation, HidPlatform& platform, LazyStream& out,
                                LazyStream& err);

}  // namespace tavirel::cli
