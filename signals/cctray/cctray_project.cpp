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

constexpr std::array<Word<Activity>, 3> kActivities{{
    {"Sleeping", Activity::Sleeping},
    {"Building", Activity::Building},
    {"CheckingModifications", Activity::CheckingModifications},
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

ProjectRead refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

std::string sizeProblem(std::string_view text) {
    if (text.size() > kMaxFeedBytes)
        return "larger than " + std::to_string(kMaxFeedBytes / 1024 / 1024) + " MiB";
    return {};
}

std::string wrongRoot(std::string_view name) {
    return "not a cctray feed: the root element is " + text::quoted(name) + ", not 'Projects'";
}

ProjectRead readProject(const ProjectElement& element) {
    const std::string line = "line " + std::to_string(element.line);
    if (!element.name || element.name->empty()) return refused(line + ": a project without a name");
    const std::string name(*element.name);
    const std::string where = line + ": project " + text::quoted(name) + ": ";
    if (!element.activity) return refused(where + "no activity");
    if (!element.lastBuildStatus) return refused(where + "no lastBuildStatus");
    const auto knownActivity = lookUp(kActivities, *element.activity);
    if (!knownActivity)
        return refused(where + "activity " + text::quoted(*element.activity) +
                       " is not Sleeping, Building or CheckingModifications");
    const auto knownStatus = lookUp(kStatuses, *element.lastBuildStatus);
    if (!knownStatus)
        return refused(where + "lastBuildStatus " + text::quoted(*element.lastBuildStatus) +
                       " is not Success, Failure, Exception, Unknown or Pending");
    return {Project{name, *knownActivity, *knownStatus}, {}};
}

}  // namespace tavirel::sources::cctray
