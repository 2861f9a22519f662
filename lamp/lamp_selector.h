// Which lamps a program drives: the one grammar every program reads from its
// command line (lampctl --lamp/--all, the trays, tavireld, tavirel-mqtt) and
// the one rule that turns it and the lamps attached into the lamps chosen.
//
//   N          the lamp at index N of the list (lampctl list), from 0
//   serial:S   the lamps whose serial is S
//   port:P     the lamp plugged in at port P ("3-1.4")
//   all        every lamp attached
//   PATH       the interface at PATH; anything else is taken for a path
// Several, comma-separated or given again, choose every lamp any of them
// names, each once, in the list's order.
#pragma once

#include "lamp/lamp_record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

struct LampSelector {
    enum class Kind { All, Index, Serial, Port, Path };
    Kind kind = Kind::All;
    std::size_t index = 0;  // Kind::Index
    std::string value;      // the serial, the port or the path
    std::string text;       // as written, for messages

    bool operator==(const LampSelector&) const = default;
};

// At most this many lamps by index: a longer number is a mistake.
inline constexpr std::size_t kMaxLampIndex = 9999;

struct SelectorParse {
    std::vector<LampSelector> selectors;  // empty when error is set
    std::string error;                    // one line, without the program's name
};

// One --lamp value: one selector or several, comma-separated.
[[nodiscard]] SelectorParse parseSelectors(std::string_view text);

// One value of a program's lamp option, as every program reads it (lampctl's
// --lamp, the trays' --lamp and /lamp:): its selectors, or the one line that
// says why it holds none, naming the option as its user wrote it ("--lamp").
[[nodiscard]] SelectorParse parseLampOption(std::string_view option, std::string_view value);

// One path as it stands, commas and all (--device PATH).
[[nodiscard]] LampSelector pathSelector(std::string path);

// What a selector matched among the records, or why none was chosen.
struct LampChoice {
    std::vector<LampRecord> lamps;  // in the list's order, each once
    // Set when nothing was chosen: one line naming the selector that matched
    // nothing (or saying no lamp is attached) and what is attached.
    std::string refusal;

    [[nodiscard]] bool refused() const { return !refusal.empty(); }
};

// The lamps selectors choose among records. No selectors: the first lamp.
// Every selector must match at least one lamp, else the choice is refused.
// A path that no record has is chosen as an unlisted record (it may be a
// link to a lamp's node), so that opening it tells.
[[nodiscard]] LampChoice chooseLamps(std::span<const LampRecord> records,
                                     std::span<const LampSelector> selectors);

// "0 serial:A1 (/dev/hidraw0), 1 port:3-2 (/dev/hidraw1)", or "none": what
// is attached, as a refusal names it.
[[nodiscard]] std::string attachedText(std::span<const LampRecord> records);

}  // namespace tavirel
