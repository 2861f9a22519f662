// What a cctray feed's reader (tinyxml2 on Linux, XmlLite on Windows) hands
// on: each <Project> element's attributes, judged here once, and the one
// wording of every refusal.
#pragma once

#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_encoding.h"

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

// A project without a name refuses the feed; a value outside the format's
// words is the project's oddValue.
[[nodiscard]] ProjectRead readProject(const ProjectElement& element);

// Before any XML is read: the text as UTF-8 (feed_encoding.h), or why it is
// refused.
[[nodiscard]] FeedText feedText(std::string_view bytes);
// The root is not <Projects>.
[[nodiscard]] std::string wrongRoot(std::string_view name);

}  // namespace tavirel::sources::cctray
