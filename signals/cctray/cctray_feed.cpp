#include "signals/cctray/cctray_feed.h"

#include "signals/cctray/cctray_project.h"

#include <tinyxml2.h>

#include <utility>

namespace tavirel::sources {
namespace {

CctrayParse refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::optional<std::string_view> attribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

CctrayParse parseCctray(std::string_view text) {
    const FeedText decoded = cctray::feedText(text);
    if (!decoded.text) return refused(decoded.error);
    tinyxml2::XMLDocument document;
    // tinyxml2 expands no entities but the five predefined and character
    // references, and refuses deep nesting, so no input makes it grow.
    if (document.Parse(decoded.text->data(), decoded.text->size()) != tinyxml2::XML_SUCCESS)
        return refused("not XML: line " + std::to_string(document.ErrorLineNum()) + ": " +
                       document.ErrorName());
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) return refused("not XML: no element");
    if (std::string_view(root->Name()) != "Projects") return refused(cctray::wrongRoot(root->Name()));

    std::vector<Project> projects;
    for (const tinyxml2::XMLElement* element = root->FirstChildElement("Project"); element != nullptr;
         element = element->NextSiblingElement("Project")) {
        cctray::ProjectRead read =
            cctray::readProject({element->GetLineNum(), attribute(*element, "name"),
                                 attribute(*element, "activity"), attribute(*element, "lastBuildStatus")});
        if (!read.project) return refused(std::move(read.error));
        projects.push_back(std::move(*read.project));
    }
    return {std::move(projects), {}};
}

}  // namespace tavirel::sources
