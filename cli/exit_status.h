// lampctl's exit statuses, written once: the code returns them, --help
// prints this table, and a build test holds the man page and docs/lampctl.md
// to it.
#pragma once

#include <array>
#include <span>

#include "options/exit_status.h"

namespace tavirel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitLampFailure = 1;  // no lamp found, or a write failed
inline constexpr int kExitUsage = options::kExitUsage;
inline constexpr int kExitNoAccess = 3;  // a lamp is there, but this user may not open it

inline constexpr std::array<options::ExitStatus, 4> kEveryExitStatus{{
    {kExitDone, "done"},
    {kExitLampFailure,
     "no lamp found, a lamp chosen is not there or no lamp, or a write failed (lamp pulled out)"},
    {kExitUsage, "malformed command line; no device was opened"},
    {kExitNoAccess, "a lamp is there but this user may not open it (install the udev rule)"},
}};
static_assert(kEveryExitStatus.back().code == kExitNoAccess);

// Windows never says a lamp is there but closed to this user (another
// program holding an interface is no permission to grant): no status 3.
#ifdef _WIN32
inline constexpr std::span<const options::ExitStatus> kExitStatuses{kEveryExitStatus.data(),
                                                                    kEveryExitStatus.size() - 1};
#else
inline constexpr std::span<const options::ExitStatus> kExitStatuses{kEveryExitStatus};
#endif

}  // namespace tavirel::cli
