// How the PipeWire watch reads what the registry announces, apart from
// PipeWire itself so that it can be tried on any text: which nodes are
// sources of a watched kind, and which node a link leaves.
#pragma once

#include "lamp/on_air.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavirel::qt {

// The device a node of this media class is, exactly: "Audio/Source" and
// "Audio/Source/Virtual" are microphones, "Video/Source" and
// "Video/Source/Virtual" cameras; anything else none - "Audio/Sink" (whose
// monitor a recorder of the desktop's sound reads), "Stream/Output/Video" (a
// screen shared through the portal), "Video/Sources".
[[nodiscard]] std::optional<WatchedDevice> sourceKind(std::string_view mediaClass);

// An object id as PipeWire writes it in a property: decimal digits only, no
// sign or space, within 32 bits.
[[nodiscard]] std::optional<std::uint32_t> objectId(std::string_view text);

}  // namespace tavirel::qt
