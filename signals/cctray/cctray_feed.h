// The cctray feed most CI servers publish (Jenkins, GitLab through an
// adapter, GoCD, TeamCity, Buildkite...):
//
//   <Projects>
//     <Project name="api" activity="Sleeping" lastBuildStatus="Success" .../>
//   </Projects>
//
// Read into projects with nothing else kept: the other attributes (labels,
// times, web addresses) say nothing the lamp shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::sources {

// A feed of a few thousand projects is well under this; a larger answer is
// more likely a wrong address (a log, a download) than a feed.
inline constexpr std::size_t kMaxFeedBytes = 4 * 1024 * 1024;

enum class Activity { Sleeping, Building, CheckingModifications };
enum class BuildStatus { Success, Failure, Exception, Unknown };

struct Project {
    std::string name;
    Activity activity = Activity::Sleeping;
    BuildStatus lastBuildStatus = BuildStatus::Unknown;

    friend bool operator==(const Project&, const Project&) = default;
};

struct CctrayParse {
    std::optional<std::vector<Project>> projects;  // in the feed's order
    std::string error;  // one line when projects is empty; outside text in it is escaped
};

// Refuses input larger than kMaxFeedBytes, text that is not XML, a root that
// is not <Projects>, and a <Project> without a name or with an activity or
// status outside the format's words ("Pending", which some servers send for a
// project never built, reads as Unknown).
[[nodiscard]] CctrayParse parseCctray(std::string_view text);

}  // namespace tavirel::sources
