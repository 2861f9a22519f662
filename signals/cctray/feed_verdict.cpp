#include "signals/cctray/feed_verdict.h"

#include "text/outside_text.h"

#include <algorithm>

namespace tavirel::sources {
namespace {

bool isFollowed(const Project& project, const FeedRules& rules) {
    return rules.projects.empty() ||
           std::find(rules.projects.begin(), rules.projects.end(), project.name) != rules.projects.end();
}

bool hasFailed(const Project& project) {
    return project.lastBuildStatus == BuildStatus::Failure ||
           project.lastBuildStatus == BuildStatus::Exception;
}

// Project names come from the feed: escaped, so a tray tip or a log line
// shows them as text and nothing else.
std::string namesOf(const std::vector<const Project*>& projects) {
    std::string names;
    for (std::size_t i = 0; i < projects.size() && i < kNamesInReason; ++i) {
        if (i > 0) names += ", ";
        names += text::forLog(projects[i]->name);
    }
    if (projects.size() > kNamesInReason)
        names += ", +" + std::to_string(projects.size() - kNamesInReason) + " more";
    return names;
}

}  // namespace

FeedVerdict feedVerdict(std::span<const Project> projects, const FeedRules& rules) {
    FeedVerdict verdict;
    for (const std::string& wanted : rules.projects) {
        const bool listed = std::any_of(projects.begin(), projects.end(),
                                        [&](const Project& project) { return project.name == wanted; });
        const bool noted = std::find(verdict.missingProjects.begin(), verdict.missingProjects.end(),
                                     wanted) != verdict.missingProjects.end();
        if (!listed && !noted) verdict.missingProjects.push_back(wanted);
    }

    std::vector<const Project*> failed, building, unknown;
    std::size_t followed = 0;
    for (const Project& project : projects) {
        if (!isFollowed(project, rules)) continue;
        ++followed;
        if (!project.oddValue.empty()) {
            if (std::ranges::find(verdict.oddValues, project.oddValue, &FeedVerdict::OddValue::value) ==
                verdict.oddValues.end())
                verdict.oddValues.push_back({project.oddValue, text::forLog(project.name)});
            unknown.push_back(&project);
        } else if (hasFailed(project))
            failed.push_back(&project);
        else if (project.activity == Activity::Building)
            building.push_back(&project);
        else if (project.lastBuildStatus == BuildStatus::Unknown)
            unknown.push_back(&project);
    }

    if (followed == 0) {
        verdict.reason =
            rules.projects.empty() ? "no projects in the feed" : "no followed project in the feed";
    } else if (!failed.empty()) {
        verdict.command = rules.failure;
        verdict.reason = "build failed: " + namesOf(failed);
    } else if (!building.empty()) {
        verdict.command = rules.building;
        verdict.reason = "building: " + namesOf(building);
    } else if (unknown.size() == followed) {
        verdict.reason = "no build results yet: " + namesOf(unknown);
    } else {
        verdict.command = rules.success;
        verdict.reason = "builds passing";
    }
    return verdict;
}

}  // namespace tavirel::sources
