// What a cctray feed's reader (tinyxml2 on Linux, XmlLite on Windows) hands
// on: each <Project> element's attributes, judged here once, and the one
// wording of every refusal.
#pragma once

#include "signals/cctray/cctray_feed.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::sources::cctray {

// One <Project> element as it stands in the feed.
struct ProjectElement {
    long line = 0;
    std::optional<std::string_view> name;
    std::optional<std::string_view> activity;
    std::optional<std::string_view> lastBuildStatus;
};

struct ProjectRead {
    std::optional<Project> project;
    std::string error;  // the feed's refusal, when project is empty
};

[[nodiscard]] ProjectRead readProject(const ProjectElement& element);

// Before any XML is read: empty, or why the text is refused.
[[nodiscard]] std::string sizeProblem(std::string_view text);
// The root is not <Projects>.
[[nodiscard]] std::string wrongRoot(std::string_view name);

}  // namespace tavirel::sources::cctray
