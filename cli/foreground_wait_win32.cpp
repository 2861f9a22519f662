#include "cli/foreground_wait.h"

namespace tavirel::cli {

// lampctl.exe keeps no time of its own yet: a console's Ctrl-C and close
// events would need SetConsoleCtrlHandler, and the put-back its own thread.
std::unique_ptr<ForegroundWait> ForegroundWait::begin() {
    return nullptr;
}

}  // namespace tavirel::cli
