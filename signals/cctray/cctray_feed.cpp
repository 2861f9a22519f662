#include "signals/cctray/cctray_feed.h"

#include "signals/cctray/feed_encoding.h"
#include "text/outside_text.h"

#include <tinyxml2.h>

#include <array>
#include <utility>

namespace tavirel::sources {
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

CctrayParse refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::string lineOf(const tinyxml2::XMLElement& element) {
    return "line " + std::to_string(element.GetLineNum());
}

}  // namespace

CctrayParse parseCctray(std::string_view text) {
    if (text.size() > kMaxFeedBytes)
        return refused("larger than " + std::to_string(kMaxFeedBytes / 1024 / 1024) + " MiB");
    const FeedText decoded = feedTextAsUtf8(text);
    if (!decoded.text) return refused(decoded.error);
    tinyxml2::XMLDocument document;
    // tinyxml2 expands no entities but the five predefined and character
    // references, and refuses deep nesting, so no input makes it grow.
    if (document.Parse(decoded.text->data(), decoded.text->size()) != tinyxml2::XML_SUCCESS)
        return refused("not XML: line " + std::to_string(document.ErrorLineNum()) + ": " +
                       document.ErrorName());
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) return refused("not XML: no element");
    if (std::string_view(root->Name()) != "Projects")
        return refused("not a cctray feed: the root element is " + text::quoted(root->Name()) +
                       ", not 'Projects'");

    std::vector<Project> projects;
    for (const tinyxml2::XMLElement* element = root->FirstChildElement("Project"); element != nullptr;
         element = element->NextSiblingElement("Project")) {
        const char* name = element->Attribute("name");
        if (name == nullptr || *name == '\0') return refused(lineOf(*element) + ": a project without a name");
        Project project{name, Activity::Sleeping, BuildStatus::Unknown, {}};
        const char* activity = element->Attribute("activity");
        const char* status = element->Attribute("lastBuildStatus");
        const auto knownActivity = activity == nullptr ? std::nullopt : lookUp(kActivities, activity);
        const auto knownStatus = status == nullptr ? std::nullopt : lookUp(kStatuses, status);
        if (activity == nullptr)
            project.oddValue = "no activity";
        else if (!knownActivity)
            project.oddValue = "activity " + text::quoted(activity);
        else if (status == nullptr)
            project.oddValue = "no lastBuildStatus";
        else if (!knownStatus)
            project.oddValue = "lastBuildStatus " + text::quoted(status);
        if (project.oddValue.empty()) {
            project.activity = *knownActivity;
            project.lastBuildStatus = *knownStatus;
        }
        projects.push_back(std::move(project));
    }
    return {std::move(projects), {}};
}

}  // namespace tavirel::sources
