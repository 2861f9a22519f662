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
         {{"api", A::Sleeping, S::Success, {}},
          {"web", A::Building, S::Failure, {}},
          {"docs", A::CheckingModifications, S::Exception, {}}}},
        {"empty", "<Projects/>", {}},
        {"pending reads as unknown",
         R"(<Projects><Project name="new" activity="Sleeping" lastBuildStatus="Pending"/></Projects>)",
         {{"new", A::Sleeping, S::Unknown, {}}}},
        {"unknown",
         R"(<Projects><Project name="n" activity="Sleeping" lastBuildStatus="Unknown"/></Projects>)",
         {{"n", A::Sleeping, S::Unknown, {}}}},
        {"entities and other elements",
         R"(<!-- feed --><Projects><Other/><Project name="a &amp; b" activity="Sleeping" lastBuildStatus="Success"><messages/></Project></Projects>)",
         {{"a & b", A::Sleeping, S::Success, {}}}},
        {"cc.net queued: pending is waiting",
         R"(<Projects><Project name="q" activity="Pending" lastBuildStatus="Success"/></Projects>)",
         {{"q", A::Pending, S::Success, {}}}},
        {"odd values make that project unknown, not the feed",
         "<Projects>\n<Project name=\"a\" activity=\"Queued\" lastBuildStatus=\"Success\"/>\n"
         "<Project name=\"b\" activity=\"sleeping\" lastBuildStatus=\"OK\"/>\n"
         "<Project name=\"c\" activity=\"Sleeping\" lastBuildStatus=\"O\x1bK\"/>\n"
         "<Project name=\"d\" lastBuildStatus=\"Success\"/>\n"
         "<Project name=\"e\" activity=\"Building\"/>\n"
         "<Project name=\"f\" activity=\"Sleeping\" lastBuildStatus=\"Failure\"/></Projects>",
         {{"a", A::Sleeping, S::Unknown, "activity 'Queued'"},
          {"b", A::Sleeping, S::Unknown, "activity 'sleeping'"},
          {"c", A::Sleeping, S::Unknown, "lastBuildStatus 'O\\x1bK'"},
          {"d", A::Sleeping, S::Unknown, "no activity"},
          {"e", A::Sleeping, S::Unknown, "no lastBuildStatus"},
          {"f", A::Sleeping, S::Failure, {}}}},
        {"utf-8 name",
         "<Projects><Project name=\"caf\xC3\xA9\" activity=\"Sleeping\" "
         "lastBuildStatus=\"Success\"/></Projects>",
         {{"caf\xC3\xA9", A::Sleeping, S::Success, {}}}},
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
        {"over the cap", "<Projects>" + std::string(kMaxFeedBytes, ' ') + "</Projects>", "larger than 4 MiB"},
    };
    for (const Refused& c : cases) {
        const CctrayParse parsed = parseCctray(c.feed);
        EXPECT_FALSE(parsed.projects) << c.name;
        EXPECT_EQ(parsed.error, c.error) << c.name;
    }
}

// The same feed in each encoding XML allows, as servers send it.
TEST(Cctray, Utf16AndByteOrderMarksReadAsUtf8) {
    const std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Projects><Project name=\"caf\xC3\xA9 \xF0\x9F\x94\xA5\" "
        "activity=\"Pending\" lastBuildStatus=\"Failure\"/></Projects>";
    const auto utf16 = [&](bool little, bool mark) {
        // The feed's characters, from its UTF-8 (at most 4 bytes each).
        std::u16string units;
        for (std::size_t i = 0; i < feed.size();) {
            const auto byte = static_cast<unsigned char>(feed[i]);
            const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            char32_t code = length == 1 ? byte : byte & (0x7F >> length);
            for (int k = 1; k < length; ++k) code = (code << 6) | (feed[i + k] & 0x3F);
            i += length;
            if (code >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(code);
            }
        }
        if (mark) units.insert(units.begin(), u'\uFEFF');
        std::string bytes;
        for (const char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    };
    const std::vector<Project> expected{{"caf\xC3\xA9 \xF0\x9F\x94\xA5", A::Pending, S::Failure, {}}};
    const std::pair<const char*, std::string> cases[] = {
        {"utf-8", feed},
        {"utf-8 with a mark", "\xEF\xBB\xBF" + feed},
        {"utf-16le with a mark", utf16(true, true)},
        {"utf-16be with a mark", utf16(false, true)},
        {"utf-16le without", utf16(true, false)},
        {"utf-16be without", utf16(false, false)},
    };
    for (const auto& [name, bytes] : cases) {
        const CctrayParse parsed = parseCctray(bytes);
        ASSERT_TRUE(parsed.projects) << name << ": " << parsed.error;
        EXPECT_EQ(*parsed.projects, expected) << name;
    }
    const Refused refused[] = {
        {"odd length", utf16(true, true) + "x", "not UTF-16: an odd number of bytes"},
        {"lone low surrogate", std::string("\xFF\xFE<\0\x00\xDC", 6),
         "not UTF-16: a low surrogate alone at byte 2"},
        {"lone high surrogate", std::string("\xFE\xFF\0<\xD8\x00\0>", 8),
         "not UTF-16: a high surrogate alone at byte 2"},
        {"high surrogate last", std::string("\xFE\xFF\0<\xD8\x00", 6),
         "not UTF-16: a high surrogate alone at byte 2"},
    };
    for (const Refused& c : refused) {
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
    const Project apiOk{"api", A::Sleeping, S::Success, {}};
    const Project webOk{"web", A::Sleeping, S::Success, {}};
    const Project apiFailed{"api", A::Sleeping, S::Failure, {}};
    const Project webBroken{"web", A::Sleeping, S::Exception, {}};
    const Project apiBuilding{"api", A::Building, S::Success, {}};
    const Project webBuilding{"web", A::Building, S::Success, {}};
    const Project apiRebuilding{"api", A::Building, S::Failure, {}};
    const Project newOne{"new", A::Sleeping, S::Unknown, {}};
    const Project docsChecking{"docs", A::CheckingModifications, S::Success, {}};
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
         {{"a", A::Sleeping, S::Failure, {}},
          {"b", A::Sleeping, S::Failure, {}},
          {"c", A::Sleeping, S::Failure, {}},
          {"d", A::Sleeping, S::Failure, {}},
          {"e", A::Sleeping, S::Failure, {}}},
         {},
         kRedOn,
         "build failed: a, b, c, +2 more",
         {}},
        {"names are escaped",
         {{"x\x1b[2Jy", A::Sleeping, S::Failure, {}}},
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

// A project a server describes in its own words has no result; the others
// still count, and each odd value is listed once for a warning.
TEST(FeedVerdict, OddValuesCountAsNoResultForThatProjectOnly) {
    const Project apiOk{"api", A::Sleeping, S::Success, {}};
    const Project queued{"q", A::Sleeping, S::Unknown, "activity 'Queued'"};
    const Project queuedToo{"r", A::Sleeping, S::Unknown, "activity 'Queued'"};
    const Project odd{"o", A::Sleeping, S::Unknown, "lastBuildStatus 'OK'"};
    const Project pending{"p", A::Pending, S::Success, {}};
    using Odd = FeedVerdict::OddValue;
    struct Case {
        const char* name;
        std::vector<Project> projects;
        std::vector<std::string> followed;
        std::optional<LampCommand> command;
        const char* reason;
        std::vector<Odd> odd;
    };
    const Case cases[] = {
        {"an odd one beside a passing one",
         {apiOk, queued},
         {},
         kGreenOn,
         "builds passing",
         {{"activity 'Queued'", "q"}}},
        {"an unfollowed odd one is not judged", {apiOk, queued}, {"api"}, kGreenOn, "builds passing", {}},
        {"each value once",
         {queued, queuedToo, odd},
         {},
         std::nullopt,
         "no build results yet: q, r, o",
         {{"activity 'Queued'", "q"}, {"lastBuildStatus 'OK'", "o"}}},
        {"pending is waiting, not building", {pending}, {}, kGreenOn, "builds passing", {}},
    };
    for (const Case& c : cases) {
        FeedRules rules;
        rules.projects = c.followed;
        const FeedVerdict verdict = feedVerdict(c.projects, rules);
        EXPECT_EQ(verdict.command, c.command) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
        EXPECT_EQ(verdict.oddValues, c.odd) << c.name;
    }
}

TEST(FeedVerdict, EachFeedChoosesItsCommands) {
    FeedRules rules;
    rules.failure = {Operation::RedBlink, true};
    rules.building = {Operation::YellowOn, false};
    rules.success = {Operation::AllOff, true};
    const std::vector<Project> failed{{"api", A::Sleeping, S::Failure, {}}};
    const std::vector<Project> building{{"api", A::Building, S::Success, {}}};
    const std::vector<Project> passing{{"api", A::Sleeping, S::Success, {}}};
    EXPECT_EQ(feedVerdict(failed, rules).command, (LampCommand{Operation::RedBlink, true}));
    EXPECT_EQ(feedVerdict(building, rules).command, (LampCommand{Operation::YellowOn, false}));
    EXPECT_EQ(feedVerdict(passing, rules).command, (LampCommand{Operation::AllOff, true}));
}

}  // namespace
}  // namespace tavirel::sources
