// The cctray feed read into projects, and the verdict on them: literal feeds
// as CI servers send them, every refusal with its text, and the command and
// reason for each mix of results.
#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"

#include <gtest/gtest.h>

namespace tavirel::sources {
namespace {

using A = Activity;
using S = BuildStatus;

struct Read {
    const char* name;
    std::string feed;
    std::vector<Project> projects;
};

TEST(Cctray, FeedsReadIntoProjects) {
    const Read cases[] = {
        {"jenkins-like",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<Projects>
  <Project webUrl="https://ci/job/api/" name="api" lastBuildLabel="41" lastBuildTime="2026-12-15T10:00:00Z"
           lastBuildStatus="Success" activity="Sleeping"/>
  <Project name="web" activity="Building" lastBuildStatus="Failure"/>
  <Project name="docs" activity="CheckingModifications" lastBuildStatus="Exception"></Project>
</Projects>)",
         {{"api", A::Sleeping, S::Success},
          {"web", A::Building, S::Failure},
          {"docs", A::CheckingModifications, S::Exception}}},
        {"empty", "<Projects/>", {}},
        {"pending reads as unknown",
         R"(<Projects><Project name="new" activity="Sleeping" lastBuildStatus="Pending"/></Projects>)",
         {{"new", A::Sleeping, S::Unknown}}},
        {"unknown",
         R"(<Projects><Project name="n" activity="Sleeping" lastBuildStatus="Unknown"/></Projects>)",
         {{"n", A::Sleeping, S::Unknown}}},
        {"entities and other elements",
         R"(<!-- feed --><Projects><Other/><Project name="a &amp; b" activity="Sleeping" lastBuildStatus="Success"><messages/></Project></Projects>)",
         {{"a & b", A::Sleeping, S::Success}}},
        {"utf-8 name",
         "<Projects><Project name=\"caf\xC3\xA9\" activity=\"Sleeping\" "
         "lastBuildStatus=\"Success\"/></Projects>",
         {{"caf\xC3\xA9", A::Sleeping, S::Success}}},
    };
    for (const Read& c : cases) {
        const CctrayParse parsed = parseCctray(c.feed);
        ASSERT_TRUE(parsed.projects) << c.name << ": " << parsed.error;
        EXPECT_EQ(*parsed.projects, c.projects) << c.name;
        EXPECT_EQ(parsed.error, "") << c.name;
    }
}

struct Refused {
    const char* name;
    std::string feed;
    const char* error;
};

TEST(Cctray, MalformedFeedsAreRefusedWithAReason) {
    const Refused cases[] = {
        {"empty", "", "not XML: line 0: XML_ERROR_EMPTY_DOCUMENT"},
        {"html", "<html><body>Sign in</body>", "not XML: line 1: XML_ERROR_PARSING"},
        {"unclosed", "<Projects>\n<Project name=\"a\" activity=\"Sleeping\" lastBuildStatus=\"Success\">\n",
         "not XML: line 2: XML_ERROR_PARSING"},
        {"mismatched", "<Projects>\n</Project>", "not XML: line 1: XML_ERROR_MISMATCHED_ELEMENT"},
        {"other root", "<feed><Project/></feed>",
         "not a cctray feed: the root element is 'feed', not 'Projects'"},
        {"root in UTF-8", "<b\xC3\xA9/>",
         // Well-formed UTF-8 shown as it is, as every word echoed back.
         "not a cctray feed: the root element is 'b\xc3\xa9', not 'Projects'"},
        {"no name", "<Projects>\n<Project activity=\"Sleeping\" lastBuildStatus=\"Success\"/></Projects>",
         "line 2: a project without a name"},
        {"empty name",
         "<Projects><Project name=\"\" activity=\"Sleeping\" lastBuildStatus=\"Success\"/></Projects>",
         "line 1: a project without a name"},
        {"no activity", "<Projects><Project name=\"api\" lastBuildStatus=\"Success\"/></Projects>",
         "line 1: project 'api': no activity"},
        {"no status", "<Projects><Project name=\"api\" activity=\"Sleeping\"/></Projects>",
         "line 1: project 'api': no lastBuildStatus"},
        {"odd activity",
         "<Projects><Project name=\"api\" activity=\"sleeping\" lastBuildStatus=\"Success\"/></Projects>",
         "line 1: project 'api': activity 'sleeping' is not Sleeping, Building or CheckingModifications"},
        {"odd status",
         "<Projects><Project name=\"a\nb\" activity=\"Sleeping\" lastBuildStatus=\"OK\"/></Projects>",
         "line 1: project 'a\\x0ab': lastBuildStatus 'OK' is not Success, Failure, Exception, Unknown or "
         "Pending"},
        {"over the cap", "<Projects>" + std::string(kMaxFeedBytes, ' ') + "</Projects>", "larger than 4 MiB"},
    };
    for (const Refused& c : cases) {
        const CctrayParse parsed = parseCctray(c.feed);
        EXPECT_FALSE(parsed.projects) << c.name;
        EXPECT_EQ(parsed.error, c.error) << c.name;
    }
}

// Deeper nesting than tinyxml2 follows is refused, not a stack overflow.
TEST(Cctray, DeepNestingIsRefused) {
    std::string feed = "<Projects>";
    for (int i = 0; i < 100'000; ++i) feed += "<a>";
    const CctrayParse parsed = parseCctray(feed);
    EXPECT_FALSE(parsed.projects);
    EXPECT_EQ(parsed.error, "not XML: line 1: XML_ELEMENT_DEPTH_EXCEEDED");
}

const LampCommand kRedOn{Operation::RedOn, true};
const LampCommand kYellowBlink{Operation::YellowBlink, true};
const LampCommand kGreenOn{Operation::GreenOn, true};

struct Judged {
    const char* name;
    std::vector<Project> projects;
    std::vector<std::string> followed;
    std::optional<LampCommand> command;
    const char* reason;
    std::vector<std::string> missing;
};

TEST(FeedVerdict, FailureOutshinesBuildingOutshinesSuccess) {
    const Project apiOk{"api", A::Sleeping, S::Success};
    const Project webOk{"web", A::Sleeping, S::Success};
    const Project apiFailed{"api", A::Sleeping, S::Failure};
    const Project webBroken{"web", A::Sleeping, S::Exception};
    const Project apiBuilding{"api", A::Building, S::Success};
    const Project webBuilding{"web", A::Building, S::Success};
    const Project apiRebuilding{"api", A::Building, S::Failure};
    const Project newOne{"new", A::Sleeping, S::Unknown};
    const Project docsChecking{"docs", A::CheckingModifications, S::Success};
    const Judged cases[] = {
        {"all passing", {apiOk, webOk}, {}, kGreenOn, "builds passing", {}},
        {"checking is idle", {apiOk, docsChecking}, {}, kGreenOn, "builds passing", {}},
        {"one failed", {apiFailed, webOk}, {}, kRedOn, "build failed: api", {}},
        {"exception is a failure", {apiOk, webBroken}, {}, kRedOn, "build failed: web", {}},
        {"two failed", {apiFailed, webBroken}, {}, kRedOn, "build failed: api, web", {}},
        {"failed and building", {apiFailed, webBuilding}, {}, kRedOn, "build failed: api", {}},
        {"a failed project building again stays failed",
         {apiRebuilding, webOk},
         {},
         kRedOn,
         "build failed: api",
         {}},
        {"building", {apiBuilding, webOk}, {}, kYellowBlink, "building: api", {}},
        {"two building", {apiBuilding, webBuilding}, {}, kYellowBlink, "building: api, web", {}},
        {"a never-built project is left out", {newOne, apiOk}, {}, kGreenOn, "builds passing", {}},
        {"no results at all", {newOne}, {}, std::nullopt, "no build results yet: new", {}},
        {"empty feed", {}, {}, std::nullopt, "no projects in the feed", {}},
        {"only the followed count", {apiOk, webBroken}, {"api"}, kGreenOn, "builds passing", {}},
        {"followed and failed", {apiOk, webBroken}, {"web"}, kRedOn, "build failed: web", {}},
        {"a missing name is reported",
         {apiOk, webOk},
         {"api", "apx", "apx"},
         kGreenOn,
         "builds passing",
         {"apx"}},
        {"none followed is listed",
         {apiFailed},
         {"web"},
         std::nullopt,
         "no followed project in the feed",
         {"web"}},
        {"many names are cut",
         {{"a", A::Sleeping, S::Failure},
          {"b", A::Sleeping, S::Failure},
          {"c", A::Sleeping, S::Failure},
          {"d", A::Sleeping, S::Failure},
          {"e", A::Sleeping, S::Failure}},
         {},
         kRedOn,
         "build failed: a, b, c, +2 more",
         {}},
        {"names are escaped",
         {{"x\x1b[2Jy", A::Sleeping, S::Failure}},
         {},
         kRedOn,
         "build failed: x\\x1b[2Jy",
         {}},
    };
    for (const Judged& c : cases) {
        FeedRules rules;
        rules.projects = c.followed;
        const FeedVerdict verdict = feedVerdict(c.projects, rules);
        EXPECT_EQ(verdict.command, c.command) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
        EXPECT_EQ(verdict.missingProjects, c.missing) << c.name;
    }
}

TEST(FeedVerdict, EachFeedChoosesItsCommands) {
    FeedRules rules;
    rules.failure = {Operation::RedBlink, true};
    rules.building = {Operation::YellowOn, false};
    rules.success = {Operation::AllOff, true};
    const std::vector<Project> failed{{"api", A::Sleeping, S::Failure}};
    const std::vector<Project> building{{"api", A::Building, S::Success}};
    const std::vector<Project> passing{{"api", A::Sleeping, S::Success}};
    EXPECT_EQ(feedVerdict(failed, rules).command, (LampCommand{Operation::RedBlink, true}));
    EXPECT_EQ(feedVerdict(building, rules).command, (LampCommand{Operation::YellowOn, false}));
    EXPECT_EQ(feedVerdict(passing, rules).command, (LampCommand{Operation::AllOff, true}));
}

}  // namespace
}  // namespace tavirel::sources
