// What the lamp shows for a feed's projects: one command and the reason the
// tray tip and lampctl status give for it.
//
// Precedence: a failed build outshines one that is building, which outshines
// passing ones. A failed project that is building again still counts as
// failed: its last result is a failure until the new build says otherwise,
// and a build light that turns yellow the moment someone pushes would hide a
// broken build.
#pragma once

#include "lamp/command_words.h"
#include "signals/cctray/cctray_feed.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavirel::sources {

// A feed's settings for its verdict; the defaults are the build light's usual
// colours.
struct FeedRules {
    std::vector<std::string> projects;  // the projects followed; empty: all
    LampCommand failure{Operation::RedOn, true};
    LampCommand building{Operation::YellowBlink, true};
    LampCommand success{Operation::GreenOn, true};

    friend bool operator==(const FeedRules&, const FeedRules&) = default;
};

// How many project names a reason lists before "+N more": a tray tip is short.
inline constexpr std::size_t kNamesInReason = 3;

struct FeedVerdict {
    // None: nothing to show, when no followed project is in the feed or none
    // has a result yet (Unknown); the reason says which.
    std::optional<LampCommand> command;
    std::string reason;  // "build failed: api", "building: api, web", "builds passing"
    // Names in rules.projects the feed does not list (a typo, a renamed
    // job), in the order given, for a warning.
    std::vector<std::string> missingProjects;
    // Followed projects the feed describes outside the format's words, each
    // value once with the first project that has it: they count as having
    // no result, and a host warns of each value once.
    struct OddValue {
        std::string value;    // Project::oddValue, escaped
        std::string project;  // escaped
        friend bool operator==(const OddValue&, const OddValue&) = default;
    };
    std::vector<OddValue> oddValues;

    friend bool operator==(const FeedVerdict&, const FeedVerdict&) = default;
};

// Failure and Exception count as failed; Building as building;
// CheckingModifications and Pending as idle. Projects with an Unknown status
// or an odd value are left out unless no followed project has a result.
[[nodiscard]] FeedVerdict feedVerdict(std::span<const Project> projects, const FeedRules& rules);

}  // namespace tavirel::sources
