// The feed poller against a real HTTP(S) server on 127.0.0.1
// (feed_server.py, which runs this program): each kind of answer a CI server
// or a wrong address gives, and the one line or verdict it becomes.
#include "signals/feed/feed_poller.h"
#include "signals/feed/redirect_rule.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavirel::sources {
namespace {

using namespace std::chrono_literals;

// Each wait for the server is bounded; none judges how fast anything was.
constexpr auto kPatience = 30s;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string plain(const std::string& path) {
    return environment("TAVIREL_FEED_HTTP") + path;
}
std::string secure(const std::string& path) {
    return environment("TAVIREL_FEED_HTTPS") + path;
}

std::string requestLog() {
    std::ifstream file(environment("TAVIREL_FEED_LOG"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

FeedSettings feed(std::string name, std::string url) {
    FeedSettings settings;
    settings.name = std::move(name);
    settings.url = std::move(url);
    settings.interval = 10ms;  // the tests want readings, not waits
    settings.timeout = 5s;
    settings.maxBytes = 64 * 1024;
    return settings;
}

// The first `count` outcomes of a poller, or fewer once kPatience is past.
std::vector<FeedOutcome> readings(const FeedSettings& settings, std::size_t count) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FeedOutcome> outcomes;
    {
        FeedPoller poller(settings, [&](FeedOutcome outcome) {
            const std::lock_guard lock(mutex);
            if (outcomes.size() < count) outcomes.push_back(std::move(outcome));
            arrived.notify_all();
        });
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, kPatience, [&] { return outcomes.size() >= count; });
    }
    return outcomes;
}

class FeedPollerTest : public testing::Test {
protected:
    void SetUp() override {
        if (environment("TAVIREL_FEED_HTTP").empty()) GTEST_SKIP() << "run through feed_server.py";
    }
};

struct Served {
    const char* path;
    std::optional<LampCommand> command;
    const char* reason;
    const char* error;
};

TEST_F(FeedPollerTest, EachAnswerBecomesAVerdictOrOneLine) {
    const Served cases[] = {
        {"/passing.xml", LampCommand{Operation::GreenOn, true}, "builds passing", ""},
        {"/failing.xml", LampCommand{Operation::RedOn, true}, "build failed: api", ""},
        {"/building.xml", LampCommand{Operation::YellowBlink, true}, "building: api, web", ""},
        {"/moved.xml", LampCommand{Operation::YellowBlink, true}, "building: api, web", ""},
        {"/malformed.xml", std::nullopt, "", "feed 'ci': not XML: line 2: XML_ERROR_MISMATCHED_ELEMENT"},
        {"/huge.xml", std::nullopt, "", "feed 'ci': answer larger than 65536 bytes"},
        {"/missing.xml", std::nullopt, "", "feed 'ci': HTTP 404"},
        {"/sign-in.xml", std::nullopt, "",
         "feed 'ci': not a cctray feed: the root element is 'html', not 'Projects'"},
        {"/utf16.xml", LampCommand{Operation::RedOn, true}, "build failed: api", ""},
        {"/pending.xml", LampCommand{Operation::GreenOn, true}, "builds passing", ""},
        {"/downgrade.xml", LampCommand{Operation::GreenOn, true}, "builds passing", ""},  // http to http
    };
    for (const Served& c : cases) {
        const auto outcomes = readings(feed("ci", plain(c.path)), 1);
        ASSERT_EQ(outcomes.size(), 1u) << c.path;
        const FeedOutcome& outcome = outcomes.front();
        EXPECT_EQ(outcome.feed, "ci") << c.path;
        EXPECT_EQ(outcome.command, c.command) << c.path;
        EXPECT_EQ(outcome.reason, c.reason) << c.path;
        EXPECT_EQ(outcome.error, c.error) << c.path;
        EXPECT_FALSE(outcome.unchanged) << c.path;
        EXPECT_NE(outcome.when.time_since_epoch().count(), 0) << c.path;
    }
}

// A feed that fails keeps failing readings coming and says, once it has not
// been read well for its stale-after time, that it is stale and since when.
TEST_F(FeedPollerTest, AFailingFeedTurnsStaleAfterItsTime) {
    FeedSettings settings = feed("ci", plain("/missing.xml"));
    settings.staleAfter = 300ms;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FeedOutcome> outcomes;
    const auto started = std::chrono::system_clock::now();
    {
        FeedPoller poller(settings, [&](FeedOutcome outcome) {
            const std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
            arrived.notify_all();
        });
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, kPatience, [&] { return !outcomes.empty() && outcomes.back().stale; });
    }
    ASSERT_GE(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes.front().stale) << "the first failure is not yet stale";
    EXPECT_TRUE(outcomes.back().stale);
    for (const FeedOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.failure, "HTTP 404");
        EXPECT_EQ(outcome.failingSince, outcomes.front().when) << "since the first failure in the row";
    }
    EXPECT_GE(outcomes.back().when - started, 300ms);
}

TEST(StaleAfter, ThreeIntervalsAtLeastAMinuteUnlessSet) {
    FeedSettings settings;
    settings.interval = 5s;
    EXPECT_EQ(staleAfterOf(settings), std::chrono::minutes{1});
    settings.interval = 60s;
    EXPECT_EQ(staleAfterOf(settings), std::chrono::minutes{3});
    settings.staleAfter = 90s;
    EXPECT_EQ(staleAfterOf(settings), 90s);
}

// A followed name the feed lacks and a value outside the format are each
// warned of once, not at every reading.
TEST_F(FeedPollerTest, WarningsComeOncePerChange) {
    FeedSettings settings = feed("go", plain("/pending.xml"));
    settings.rules.projects = {"api", "tools", "api :: build"};
    const auto outcomes = readings(settings, 3);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(
        outcomes[0].warnings,
        (std::vector<std::string>{"feed 'go': the feed lists no project named 'api :: build'; it lists "
                                  "'api', 'tools'",
                                  "feed 'go': project 'tools': activity 'Queued' is not a cctray value; "
                                  "the project counts as having no result"}));
    EXPECT_EQ(outcomes[0].command, (LampCommand{Operation::GreenOn, true}));
    EXPECT_EQ(outcomes[1].warnings, std::vector<std::string>{});
    EXPECT_EQ(outcomes[2].warnings, std::vector<std::string>{});
}

TEST_F(FeedPollerTest, TheFeedsSettingsChooseProjectsAndCommands) {
    FeedSettings settings = feed("ci", plain("/failing.xml"));
    settings.rules.projects = {"web", "wbe"};
    settings.rules.success = {Operation::GreenBlink, false};
    const auto outcomes = readings(settings, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].command, (LampCommand{Operation::GreenBlink, false}));
    EXPECT_EQ(outcomes[0].reason, "builds passing");
    EXPECT_EQ(outcomes[0].missingProjects, std::vector<std::string>{"wbe"});
}

TEST_F(FeedPollerTest, ASlowServerIsCutOffAtTheTimeout) {
    FeedSettings settings = feed("slow", plain("/slow.xml"));
    settings.timeout = 300ms;
    const auto outcomes = readings(settings, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].command, std::nullopt);
    EXPECT_TRUE(outcomes[0].error.starts_with("feed 'slow': no answer within 300ms (")) << outcomes[0].error;
}

TEST_F(FeedPollerTest, AnUnreachableFeedSaysSo) {
    // A port that was free a moment ago: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cctray.xml";

    const auto outcomes = readings(feed("down", url), 2);
    ASSERT_EQ(outcomes.size(), 2u) << "a failed feed is read again";
    for (const FeedOutcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.error.starts_with("feed 'down': unreachable: ")) << outcome.error;
        EXPECT_NE(outcome.error.find("Couldn't connect to server"), std::string::npos) << outcome.error;
        EXPECT_EQ(outcome.error.find('\n'), std::string::npos) << outcome.error;
    }
}

TEST_F(FeedPollerTest, AnUnchangedFeedKeepsItsVerdict) {
    struct Conditional {
        const char* path;
        const char* secondRequest;  // as the server logged it
        LampCommand command;
        const char* reason;
    };
    const Conditional cases[] = {
        {"/etag.xml", "/etag.xml \"v1\" -", {Operation::GreenOn, true}, "builds passing"},
        {"/last-modified.xml",
         "/last-modified.xml - Tue, 15 Dec 2026 10:00:00 GMT",
         {Operation::RedOn, true},
         "build failed: api"},
    };
    for (const Conditional& c : cases) {
        const auto outcomes = readings(feed("ci", plain(c.path)), 2);
        ASSERT_EQ(outcomes.size(), 2u) << c.path;
        EXPECT_FALSE(outcomes[0].unchanged) << c.path;
        EXPECT_EQ(outcomes[0].command, c.command) << c.path;
        EXPECT_TRUE(outcomes[1].unchanged) << c.path;
        EXPECT_EQ(outcomes[1].command, c.command) << c.path;
        EXPECT_EQ(outcomes[1].reason, c.reason) << c.path;
        EXPECT_EQ(outcomes[1].error, "") << c.path;
        EXPECT_NE(requestLog().find(std::string(c.secondRequest) + "\n"), std::string::npos)
            << c.path << ": the server saw\n"
            << requestLog();
    }
}

TEST_F(FeedPollerTest, TlsTrustsTheConfiguredAuthorityOnly) {
    const auto untrusted = readings(feed("tls", secure("/passing.xml")), 1);
    ASSERT_EQ(untrusted.size(), 1u);
    EXPECT_EQ(untrusted[0].command, std::nullopt);
    EXPECT_TRUE(untrusted[0].error.starts_with("feed 'tls': TLS: ")) << untrusted[0].error;

    FeedSettings settings = feed("tls", secure("/passing.xml"));
    settings.caFile = environment("TAVIREL_FEED_CA");
    const auto trusted = readings(settings, 1);
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(trusted[0].error, "");
    EXPECT_EQ(trusted[0].command, (LampCommand{Operation::GreenOn, true}));
}

// Destroying the poller in the middle of a reading ends the reading and
// reports nothing. The server holds the answer longer than the test may run
// (feed_server.py), so a destructor that waits for it fails the test.
TEST_F(FeedPollerTest, DestroyingThePollerEndsAReadingUnderWay) {
    FeedSettings settings = feed("slow", plain("/slow.xml?stop"));
    settings.timeout = std::chrono::minutes{10};
    std::atomic<int> delivered{0};
    {
        FeedPoller poller(settings, [&](FeedOutcome) { ++delivered; });
        for (int i = 0; i < 600 && requestLog().find("/slow.xml?stop") == std::string::npos; ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_NE(requestLog().find("/slow.xml?stop"), std::string::npos)
            << "the server never saw the request";
    }
    EXPECT_EQ(delivered.load(), 0);
}

std::string authLog() {
    std::ifstream file(environment("TAVIREL_FEED_AUTH_LOG"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each login against a server that checks it; without it the server's 401
// is named with what to set.
TEST_F(FeedPollerTest, AFeedLogsInAsTheServerWants) {
    struct Login {
        const char* path;
        FeedLogin login;
        const char* error;
    };
    const Login cases[] = {
        {"/auth/basic.xml", {"ada", "pass word 1", {}, {}}, ""},
        {"/auth/bearer.xml", {{}, {}, "feed-token-0123456789", {}}, ""},
        {"/auth/header.xml", {{}, {}, {}, {{"PRIVATE-TOKEN", "glpat-0123456789"}}}, ""},
        {"/auth/basic.xml", {"ada", "wrong", {}, {}}, "feed 'ci': HTTP 401: the server refused the login"},
        {"/auth/bearer.xml",
         {},
         "feed 'ci': HTTP 401: the server wants a login (username and password-file, "
         "token-file)"},
    };
    for (const Login& c : cases) {
        FeedSettings settings = feed("ci", plain(c.path));
        settings.login = c.login;
        const auto outcomes = readings(settings, 1);
        ASSERT_EQ(outcomes.size(), 1u) << c.path;
        EXPECT_EQ(outcomes[0].error, c.error) << c.path;
        EXPECT_EQ(outcomes[0].command.has_value(), std::string(c.error).empty()) << c.path;
    }
}

// A redirect to another host is followed without the login; one on the
// feed's own host keeps it.
TEST_F(FeedPollerTest, ALoginNeverFollowsARedirectElsewhere) {
    for (const FeedLogin& login :
         {FeedLogin{"ada", "pass word 1", {}, {{"PRIVATE-TOKEN", "glpat-0123456789"}}},
          FeedLogin{{}, {}, "feed-token-0123456789", {}}}) {
        FeedSettings settings = feed("ci", plain("/auth/away.xml"));
        settings.login = login;
        const auto outcomes = readings(settings, 1);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].error, "");
        EXPECT_EQ(outcomes[0].command, (LampCommand{Operation::GreenOn, true}));
    }
    const std::string port = plain("").substr(plain("").rfind(':') + 1);
    const std::string log = authLog();
    EXPECT_NE(log.find("/auth/seen.xml localhost:" + port + " - -\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("/auth/seen.xml localhost:" + port + " Basic"), std::string::npos) << log;
    EXPECT_EQ(log.find("/auth/seen.xml localhost:" + port + " Bearer"), std::string::npos) << log;

    FeedSettings here = feed("ci", plain("/auth/here.xml?to=/auth/basic.xml"));
    here.login = {"ada", "pass word 1", {}, {}};
    const auto outcomes = readings(here, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, "") << "the same host, port and scheme keep the login";
}

TEST_F(FeedPollerTest, AnHttpsFeedIsNeverRedirectedToHttp) {
    FeedSettings settings = feed("ci", secure("/downgrade.xml"));
    settings.caFile = environment("TAVIREL_FEED_CA");
    const auto outcomes = readings(settings, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, "feed 'ci': refused a redirect from https to http ('" +
                                     plain("/passing.xml") +
                                     "'): the feed would be read, and any login sent, unencrypted");
}

TEST(RedirectRule, TheLoginStaysWithTheFeedsOrigin) {
    const Origin feed{"https", "ci.example.com", 443};
    struct Case {
        const char* name;
        Origin from;
        Origin to;
        RedirectStep::Kind kind;
        bool login;
    };
    const Case cases[] = {
        {"same origin", feed, {"https", "ci.example.com", 443}, RedirectStep::Kind::Follow, true},
        {"another host", feed, {"https", "cdn.example.com", 443}, RedirectStep::Kind::Follow, false},
        {"another port", feed, {"https", "ci.example.com", 8443}, RedirectStep::Kind::Follow, false},
        {"https to http", feed, {"http", "ci.example.com", 80}, RedirectStep::Kind::Refuse, false},
        {"http to https", {"http", "ci.example.com", 80}, feed, RedirectStep::Kind::Follow, true},
        {"another scheme", feed, {"ftp", "ci.example.com", 21}, RedirectStep::Kind::Refuse, false},
    };
    for (const Case& c : cases) {
        const RedirectStep step = judgeRedirect(feed, c.from, c.to, "x");
        EXPECT_EQ(step.kind, c.kind) << c.name;
        EXPECT_EQ(step.login, c.login) << c.name;
        EXPECT_EQ(step.error.empty(), c.kind == RedirectStep::Kind::Follow) << c.name;
    }
}

struct Delay {
    long long intervalMs;
    unsigned failures;
    long long delayMs;
};

TEST(PollDelay, DoublesPerFailureUpToItsCap) {
    const Delay cases[] = {
        {60'000, 0, 60'000},  {60'000, 1, 120'000},      {60'000, 2, 240'000},      {60'000, 3, 480'000},
        {60'000, 4, 900'000}, {60'000, 40, 900'000},     {5'000, 0, 5'000},         {5'000, 7, 640'000},
        {5'000, 8, 900'000},  {3'600'000, 0, 3'600'000}, {3'600'000, 5, 3'600'000},
    };
    for (const Delay& c : cases)
        EXPECT_EQ(pollDelay(std::chrono::milliseconds{c.intervalMs}, c.failures).count(), c.delayMs)
            << c.intervalMs << "ms after " << c.failures << " failures";
}

}  // namespace
}  // namespace tavirel::sources
