// Finds and loads the signals part (signals_module.h): installed at
// TAVIREL_SIGNALS_MODULE, a path from the program's own directory, in the
// build tree as beside the installed program, so that each program loads the
// part of its own build and tree.
#pragma once

#include "signals/session/signals_module.h"

#include <string>

namespace tavirel::sources {

// The part, loaded on the first call and kept for the life of the process
// (jobs it posted may wait in the program's queue after its host has gone).
// Null when it cannot be loaded; error then says why, in one line.
[[nodiscard]] const SignalsModule* signalsModule(std::string& error);

}  // namespace tavirel::sources
