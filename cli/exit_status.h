// lampctl's exit statuses, written once: the code returns them, --help
// prints this table, and a build test holds the man page and docs/lampctl.md
// to it.
#pragma once

#include <array>
#include <string_view>

namespace tavirel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitLampFailure = 1;  // no lamp found, or a write failed
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoAccess = 3;  // a lamp is there, but this user may not open it

struct ExitStatus {
    int code;
    std::string_view meaning;
};

inline constexpr std::array<ExitStatus, 4> kExitStatuses{{
    {kExitDone, "done"},
    {kExitLampFailure, "no lamp found, the --device path is no lamp, or a write failed (lamp pulled out)"},
    {kExitUsage, "malformed command line; no device was opened"},
    {kExitNoAccess, "a lamp is there but this user may not open it (install the udev rule)"},
}};

}  // namespace tavirel::cli
