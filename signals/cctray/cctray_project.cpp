#include "signals/cctray/cctray_project.h"

#include "text/outside_text.h"

#include <array>

namespace tavirel::sources::cctray {
namespace {

template <typename Value>
struct Word {
    std::string_view text;
    Value value;
};

constexpr std::array<Word<Activity>, 4> kActivities{{
    {"Sleeping", Activity::Sleeping},
    {"Building", Activity::Building},
    {"CheckingModifications", Activity::CheckingModifications},
    {"Pending", Activity::Pending},
}};

constexpr std::array<Word<BuildStatus>, 5> kStatuses{{
    {"Success", BuildStatus::Success},
    {"Failure", BuildStatus::Failure},
    {"Exception", BuildStatus::Exception},
    {"Unknown", BuildStatus::Unknown},
    {"Pending", BuildStatus::Unknown},
}};

template <typename Value, std::size_t N>
std::optional<Value> lookUp(const std::array<Word<Value>, N>& words, std::string_view text) {
    for (const auto& word : words)
        if (word.text == text) return word.value;
    return std::nullopt;
}

}  // namespace

FeedText feedText(std::string_view bytes) {
    if (bytes.size() > kMaxFeedBytes)
        return {std::nullopt, "larger than " + std::to_string(kMaxFeedBytes / 1024 / 1024) + " MiB"};
    return feedTextAsUtf8(bytes);
}

std::string wrongRoot(std::string_view name) {
    return "not a cctray feed: the root element is " + text::quoted(name) + ", not 'Projects'";
}

ProjectRead readProject(const ProjectElement& element) {
    if (!element.name || element.name->empty())
        return {std::nullopt, "line " + std::to_string(element.line) + ": a project without a name"};
    Project project{std::string(*element.name), Activity::Sleeping, BuildStatus::Unknown, {}};
    const auto knownActivity = element.activity ? lookUp(kActivities, *element.activity) : std::nullopt;
    const auto knownStatus =
        element.lastBuildStatus ? lookUp(kStatuses, *element.lastBuildStatus) : std::nullopt;
    if (!element.activity)
        project.oddValue = "no activity";
    else if (!knownActivity)
        project.oddValue = "activity " + text::quoted(*element.activity);
    else if (!element.lastBuildStatus)
        project.oddValue = "no lastBuildStatus";
    else if (!knownStatus)
        project.oddValue = "lastBuildStatus " + text::quoted(*element.lastBuildStatus);
    if (project.oddValue.empty()) {
        project.activity = *knownActivity;
        project.lastBuildStatus = *knownStatus;
    }
    return {std::move(project), {}};
}

}  // namespace tavirel::sources::cctray
