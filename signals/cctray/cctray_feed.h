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

// Pending: queued, waiting for a build agent (CruiseControl.NET); its last
// result stands meanwhile, as for Sleeping.
enum class Activity { Sleeping, Building, CheckingModifications, Pending };
enum class BuildStatus { Success, Failure, Exception, Unknown };

struct Project {
    std::string name;
    Activity activity = Activity::Sleeping;
    BuildStatus lastBuildStatus = BuildStatus::Unknown;
    // Set when the project carried a value outside the format's words (or
    // none): "activity 'Queued'", "no lastBuildStatus". The project then has
    // no result (Unknown); the rest of the feed still counts. Escaped.
    std::string oddValue;

    friend bool operator==(const Project&, const Project&) = default;
};

struct CctrayParse {
    std::optional<std::vector<Project>> projects;  // in the feed's order
    std::string error;  // one line when projects is empty; outside text in it is escaped
};

// UTF-8 with or without a byte order mark, and UTF-16 either way round with
// one (or without, told by its first "<"), as XML allows.
// Refuses input larger than kMaxFeedBytes, text that is not XML, a root that
// is not <Projects>, and a <Project> without a name. An activity or a status
// outside the format's words makes that project's oddValue, never the whole
// feed: one project a server describes in its own words must not freeze the
// lamp on the others. ("Pending", which some servers send as the status of a
// project never built, reads as Unknown.)
[[nodiscard]] CctrayParse parseCctray(std::string_view text);

}  // namespace tavirel::sources
