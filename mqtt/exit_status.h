// tavirel-mqtt's exit statuses, written once: the code returns them, --help
// prints this table, and a test holds the man page and docs/mqtt.md to it.
#pragma once

#include <array>

#include "options/exit_status.h"

namespace tavirel::mqtt {

inline constexpr int kExitStopped = 0;
inline constexpr int kExitFatal = 1;  // refused credentials, TLS failure, broker unusable
inline constexpr int kExitUsage = options::kExitUsage;

inline constexpr std::array<options::ExitStatus, 3> kExitStatuses{{
    {kExitStopped, "stopped by SIGTERM or SIGINT (offline published first), or --remove-discovery done"},
    {kExitFatal,
     "the broker refused the user name or password, the TLS handshake failed, a subscription or "
     "publication was refused at start, a --lamp matched no lamp, or --remove-discovery could not reach the "
     "broker"},
    {kExitUsage,
     "malformed command line (a value libmosquitto would refuse among them), or the password or its file "
     "refused"},
}};

}  // namespace tavirel::mqtt
