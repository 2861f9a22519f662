// What a lamp with one light of any colour shows after an operation: the one
// rule for what such a lamp cannot show.
//
// The command words name three lights; such a lamp shows one colour at a
// time. The newest On or Blink wins and the other lights go out, with or
// without auto-off (two lit at once cannot be shown, and the newest command
// is the one its user meant). An Off puts the lamp out when it shows that
// light or when what it shows is unknown, and leaves another colour it is
// known to show alone. All Off is dark. A lamp that cannot flash by itself
// and has no program to time its flashing shows a Blink steady.
#pragma once

#include "lamp/drivers/driver.h"
#include "lamp/lights.h"
#include "lamp/operations.h"

namespace tavirel {

[[nodiscard]] drivers::OneLightState nextOneLight(const Lights& now, Operation operation, bool canBlink);

// The lights such a lamp shows in a state: the one colour on or blinking,
// the others off.
[[nodiscard]] Lights lightsShowing(const drivers::OneLightState& state);

}  // namespace tavirel
