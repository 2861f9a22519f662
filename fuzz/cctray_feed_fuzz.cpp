// A build feed's answer (signals/cctray): each input gives projects or one
// error, and the verdict on what was accepted is one of the feed's commands
// with a reason that shows project names as printable text only.
#include "fuzz/fuzz_check.h"
#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"
#include "text/outside_text.h"

namespace {

using namespace tavirel;
using namespace tavirel::sources;

bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

void checkVerdict(const std::vector<Project>& projects, const FeedRules& rules) {
    const FeedVerdict verdict = feedVerdict(projects, rules);
    FUZZ_CHECK(!verdict.reason.empty());
    FUZZ_CHECK(isPrintableAscii(verdict.reason));
    if (verdict.command)
        FUZZ_CHECK(*verdict.command == rules.failure || *verdict.command == rules.building ||
                   *verdict.command == rules.success);
    for (const FeedVerdict::OddValue& odd : verdict.oddValues)
        FUZZ_CHECK(isPrintableAscii(odd.project) && text::isUtf8(odd.value) &&
                   !text::hasControlCharacter(odd.value));
    for (const std::string& missing : verdict.missingProjects)
        FUZZ_CHECK(std::find(rules.projects.begin(), rules.projects.end(), missing) != rules.projects.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CctrayParse parsed = parseCctray(fuzz::asText(data, size));
    FUZZ_CHECK(parsed.projects.has_value() == parsed.error.empty());
    if (!parsed.projects) {
        // Quoted outside text is shown as every echoed word is
        // (text::quoted): valid UTF-8 with no control character, so the line
        // can go to a log or a tip.
        FUZZ_CHECK(text::isUtf8(parsed.error) && !text::hasControlCharacter(parsed.error));
        return 0;
    }
    for (const Project& project : *parsed.projects) {
        FUZZ_CHECK(!project.name.empty());
        // An odd value is shown escaped in a warning line, and leaves no result.
        FUZZ_CHECK(text::isUtf8(project.oddValue) && !text::hasControlCharacter(project.oddValue));
        if (!project.oddValue.empty()) FUZZ_CHECK(project.lastBuildStatus == BuildStatus::Unknown);
    }

    FeedRules everything;
    checkVerdict(*parsed.projects, everything);
    FeedRules some;
    some.failure = {Operation::RedBlink, false};
    some.building = {Operation::YellowOn, true};
    some.success = {Operation::AllOff, true};
    some.projects = {"absent"};
    if (!parsed.projects->empty()) some.projects.push_back(parsed.projects->back().name);
    checkVerdict(*parsed.projects, some);
    return 0;
}
