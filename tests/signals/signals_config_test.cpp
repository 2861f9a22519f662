// The signals configuration: a full file read into its settings, the
// defaults, every refusal with its file and line, and --check-config.
#include "signals/config/signals_config.h"
#include "signals/config/check_config.h"

#include <gtest/gtest.h>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <sstream>

namespace tavirel::sources {
namespace {

using namespace std::chrono_literals;

const ConfigPlaces kPlaces{"/home/ada", "/home/ada/.xdg"};

SignalsConfigLoad parse(std::string_view text) {
    return parseSignalsConfig(text, "signals.toml", "/etc/tavirel", kPlaces);
}

// A directory of the test's own, with a CA file in it, gone afterwards.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavirel-config-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] std::filesystem::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name) << text;
        return path_ / name;
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(SignalsConfig, AFullFileReadsIntoItsSettings) {
    ScratchDirectory scratch;
    (void)scratch.write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    const std::string text = R"(# the build light
[priorities]
on-air = 900
timed = 800
webhook = 500
feed = 300

[webhook]
listen = "[::1]:9000"
token-file = "~/secrets/hook.token"

[[feed]]
name = "ci"
url = "https://ci.example.com/cctray.xml"
interval = "2m"
timeout = "20s"
projects = ["api", "web"]
failure = "red blink"
building = "--no-auto-off yellow on"
success = "all-off"
priority = 350
ca-file = "ca.pem"

[[feed]]
name = "nightly"
url = "http://10.0.0.5:8080/cc.xml"
)";
    const SignalsConfigLoad load = parseSignalsConfig(text, "signals.toml", scratch.path().string(), kPlaces);
    ASSERT_TRUE(load.config) << (load.errors.empty() ? "" : load.errors.front());
    EXPECT_TRUE(load.errors.empty());
    const SignalsConfig& config = *load.config;
    EXPECT_EQ(config.priorities, (Priorities{{900, 800, 500, 300}}));
    ASSERT_TRUE(config.webhook);
    EXPECT_EQ(config.webhook->address, "::1");
    EXPECT_EQ(config.webhook->port, 9000);
    EXPECT_EQ(config.webhook->tokenFile, "/home/ada/secrets/hook.token");
    ASSERT_EQ(config.feeds.size(), 2u);

    const FeedConfig& ci = config.feeds[0];
    EXPECT_EQ(ci.feed.name, "ci");
    EXPECT_EQ(ci.feed.url, "https://ci.example.com/cctray.xml");
    EXPECT_EQ(ci.feed.interval, 120s);
    EXPECT_EQ(ci.feed.timeout, 20s);
    EXPECT_EQ(ci.feed.rules.projects, (std::vector<std::string>{"api", "web"}));
    EXPECT_EQ(ci.feed.rules.failure, (LampCommand{Operation::RedBlink, true}));
    EXPECT_EQ(ci.feed.rules.building, (LampCommand{Operation::YellowOn, false}));
    EXPECT_EQ(ci.feed.rules.success, (LampCommand{Operation::AllOff, true}));
    EXPECT_EQ(ci.priority, 350);
    EXPECT_EQ(ci.feed.caFile, (scratch.path() / "ca.pem").string());

    // The second takes every default, its priority from [priorities].
    const FeedConfig& nightly = config.feeds[1];
    EXPECT_EQ(nightly.feed.name, "nightly");
    EXPECT_EQ(nightly.feed.interval, 60s);
    EXPECT_EQ(nightly.feed.timeout, 10s);
    EXPECT_TRUE(nightly.feed.rules.projects.empty());
    EXPECT_EQ(nightly.feed.rules.failure, (LampCommand{Operation::RedOn, true}));
    EXPECT_EQ(nightly.feed.rules.building, (LampCommand{Operation::YellowBlink, true}));
    EXPECT_EQ(nightly.feed.rules.success, (LampCommand{Operation::GreenOn, true}));
    EXPECT_EQ(nightly.priority, 300);
    EXPECT_EQ(nightly.feed.caFile, "");
}

TEST(SignalsConfig, AnEmptyFileIsTheDefaults) {
    const SignalsConfigLoad load = parse("# nothing yet\n");
    ASSERT_TRUE(load.config);
    EXPECT_EQ(load.config->priorities, (Priorities{{100, 80, 50, 30}}));
    EXPECT_FALSE(load.config->webhook) << "no [webhook] table, no webhook";
    EXPECT_TRUE(load.config->feeds.empty());

    const SignalsConfigLoad webhook = parse("[webhook]\n");
    ASSERT_TRUE(webhook.config);
    ASSERT_TRUE(webhook.config->webhook);
    EXPECT_EQ(webhook.config->webhook->address, "127.0.0.1");
    EXPECT_EQ(webhook.config->webhook->port, 8787);
    EXPECT_EQ(webhook.config->webhook->tokenFile, "/home/ada/.xdg/tavirel/webhook.token");
}

TEST(SignalsConfig, TheDefaultPathFollowsXdg) {
    EXPECT_EQ(kPlaces.signalsConfigPath(), "/home/ada/.xdg/tavirel/signals.toml");
    EXPECT_EQ((ConfigPlaces{"/home/ada", ""}).signalsConfigPath(), "/home/ada/.config/tavirel/signals.toml");
    EXPECT_EQ((ConfigPlaces{"/home/ada", "relative"}).signalsConfigPath(),
              "/home/ada/.config/tavirel/signals.toml");
}

struct Refused {
    const char* name;
    std::string text;
    std::vector<std::string> errors;
};

const std::string kFeed = "[[feed]]\nname = \"ci\"\nurl = \"https://ci/cc.xml\"\n";

TEST(SignalsConfig, EveryErrorNamesItsLine) {
    const Refused cases[] = {
        {"syntax",
         "[priorities]\nfeed = \n",
         {"signals.toml:2: Error while parsing key-value pair: expected value, saw '\\n'"}},
        {"unknown top-level key", "feeds = 1\n", {"signals.toml:1: unknown key 'feeds'"}},
        {"unknown priority",
         "[priorities]\nonair = 5\n",
         {"signals.toml:2: priorities: unknown key 'onair'"}},
        {"priority out of range",
         "[priorities]\n\ntimed = 1001\n",
         {"signals.toml:3: priorities: timed: 1001 is not between 0 and 1000"}},
        {"negative priority",
         "[priorities]\nfeed = -1\n",
         {"signals.toml:2: priorities: feed: -1 is not between 0 and 1000"}},
        {"priority of a wrong type",
         "[priorities]\non-air = \"high\"\n",
         {"signals.toml:2: priorities: on-air: expected an integer, not a string"}},
        {"priorities not a table",
         "priorities = 3\n",
         {"signals.toml:1: priorities: expected a table, not an integer"}},
        {"listen without a port",
         "[webhook]\nlisten = \"127.0.0.1\"\n",
         {"signals.toml:2: webhook: listen: '127.0.0.1' is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or "
          "[::1]:8787)"}},
        {"listen with a name",
         "[webhook]\nlisten = \"localhost:8787\"\n",
         {"signals.toml:2: webhook: listen: 'localhost:8787' is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or "
          "[::1]:8787)"}},
        {"listen on port 0",
         "[webhook]\nlisten = \"127.0.0.1:0\"\n",
         {"signals.toml:2: webhook: listen: '127.0.0.1:0' is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or "
          "[::1]:8787)"}},
        {"listen past 65535",
         "[webhook]\nlisten = \"127.0.0.1:65536\"\n",
         {"signals.toml:2: webhook: listen: '127.0.0.1:65536' is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or "
          "[::1]:8787)"}},
        {"token-file from another home",
         "[webhook]\ntoken-file = \"~bob/t\"\n",
         {"signals.toml:2: webhook: token-file: '~bob/t': only \"~/\" starts a path in the home directory"}},
        {"unknown webhook key",
         "[webhook]\ntoken = \"secret\"\n",
         {"signals.toml:2: webhook: unknown key 'token'"}},
        {"feed not tables",
         "feed = \"ci\"\n",
         {"signals.toml:1: feed: expected [[feed]] tables, not a string"}},
        {"feed without name or url",
         "\n[[feed]]\ninterval = \"60s\"\n",
         {"signals.toml:2: feed 1: no name", "signals.toml:2: feed 1: no url"}},
        {"bad name",
         "[[feed]]\nname = \"c i\"\nurl = \"https://ci/cc.xml\"\n",
         {"signals.toml:2: feed 1: name: 'c i' is not a feed name (letters, digits, '.', '_', '-'; at most "
          "32)"}},
        {"the same name twice",
         kFeed + kFeed,
         {"signals.toml:5: feed 'ci': a feed of that name is on line 2"}},
        {"url of another scheme",
         "[[feed]]\nname = \"ci\"\nurl = \"file:///etc/passwd\"\n",
         {"signals.toml:3: feed 'ci': url: 'file:///etc/passwd' is not an http:// or https:// address"}},
        {"url with a space",
         "[[feed]]\nname = \"ci\"\nurl = \"https://ci/a b\"\n",
         {"signals.toml:3: feed 'ci': url: 'https://ci/a b' is not an http:// or https:// address"}},
        {"interval not a duration",
         kFeed + "\n\n\n\n\n\n\n\ninterval = \"5x\"\n",
         {"signals.toml:12: feed 'ci': interval: '5x' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"}},
        {"interval without a unit",
         kFeed + "interval = \"90\"\n",
         {"signals.toml:4: feed 'ci': interval: '90' has no unit: add d, h, m, s or ms (e.g. 90s)"}},
        {"interval as a number",
         kFeed + "interval = 60\n",
         {"signals.toml:4: feed 'ci': interval: expected a string, not an integer"}},
        {"interval too short",
         kFeed + "interval = \"2s\"\n",
         {"signals.toml:4: feed 'ci': interval: '2s' is not between 5s and 7d"}},
        {"timeout too long",
         kFeed + "timeout = \"6m\"\n",
         {"signals.toml:4: feed 'ci': timeout: '6m' is not between 1s and 5m"}},
        {"timeout zero",
         kFeed + "timeout = \"0s\"\n",
         {"signals.toml:4: feed 'ci': timeout: '0s' is zero: a duration is longer than zero"}},
        {"projects empty",
         kFeed + "projects = []\n",
         {"signals.toml:4: feed 'ci': projects: an empty list follows nothing (leave it out to follow every "
          "project)"}},
        {"projects of a wrong type",
         kFeed + "projects = [\"api\",\n  3]\n",
         {"signals.toml:5: feed 'ci': projects: expected a string, not an integer"}},
        {"projects a string",
         kFeed + "projects = \"api\"\n",
         {"signals.toml:4: feed 'ci': projects: expected an array of project names, not a string"}},
        {"command misspelt",
         kFeed + "failure = \"blu on\"\n",
         {"signals.toml:4: feed 'ci': failure: unknown colour 'blu' (green, red, yellow or all)"}},
        {"command with an escape",
         kFeed + "success = \"\\u001b[2J on\"\n",
         {"signals.toml:4: feed 'ci': success: unknown colour '\\x1b[2J' (green, red, yellow or all)"}},
        {"ca-file missing",
         kFeed + "ca-file = \"/nonexistent/ca.pem\"\n",
         {"signals.toml:4: feed 'ci': ca-file: '/nonexistent/ca.pem' is not a file"}},
        {"unknown feed key",
         kFeed + "intervall = \"60s\"\n",
         {"signals.toml:4: feed 'ci': unknown key 'intervall'"}},
        {"feed priority",
         kFeed + "priority = 2000\n",
         {"signals.toml:4: feed 'ci': priority: 2000 is not between 0 and 1000"}},
        {"listen beyond loopback in plain HTTP",
         "[webhook]\nlisten = \"0.0.0.0:8787\"\n",
         {"signals.toml:2: webhook: listen: '0.0.0.0' is beyond loopback, where the token would cross the "
          "network "
          "unencrypted: give tls-cert and tls-key, or plain-http = true"}},
        {"a certificate without its key",
         "[webhook]\nlisten = \"0.0.0.0:8787\"\ntls-cert = \"/etc/c.pem\"\n",
         {"signals.toml:3: webhook: TLS needs both tls-cert and tls-key"}},
        {"plain-http as a word",
         "[webhook]\nplain-http = \"yes\"\n",
         {"signals.toml:2: webhook: plain-http: expected a boolean, not a string"}},
        {"stale-after shorter than the interval",
         kFeed + "interval = \"2m\"\nstale-after = \"1m\"\n",
         {"signals.toml:5: feed 'ci': stale-after: '1m' is not between 2m and 7d"}},
        {"stale-after not a duration",
         kFeed + "stale-after = \"soon\"\n",
         {"signals.toml:4: feed 'ci': stale-after: 'soon' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"}},
        {"a lamp selector without its serial",
         kFeed + "lamp = \"serial:\"\n",
         {"signals.toml:4: feed 'ci': lamp: lamp selector 'serial:' needs a serial number"}},
        {"a lamp selector not a string",
         kFeed + "lamp = 1\n",
         {"signals.toml:4: feed 'ci': lamp: expected a string, not an integer"}},
        {"unreachable misspelt",
         kFeed + "unreachable = \"yelow blink\"\n",
         {"signals.toml:4: feed 'ci': unreachable: unknown colour 'yelow' (green, red, yellow or all)"}},
        {"every error at once",
         "[priorities]\nfeed = -1\n[[feed]]\nname = \"ci\"\nurl = \"ftp://x\"\n",
         {"signals.toml:2: priorities: feed: -1 is not between 0 and 1000",
          "signals.toml:5: feed 'ci': url: 'ftp://x' is not an http:// or https:// address"}},
        {"too large",
         std::string(kMaxConfigBytes + 1, '#'),
         {"signals.toml: larger than 1024 KiB; not a signals configuration"}},
    };
    for (const Refused& c : cases) {
        const SignalsConfigLoad load = parse(c.text);
        EXPECT_FALSE(load.config) << c.name;
        EXPECT_EQ(load.errors, c.errors) << c.name;
    }
}

TEST(SignalsConfig, AnUnreachableFeedHasItsCommandAndTime) {
    const SignalsConfigLoad load =
        parse(kFeed + "interval = \"20s\"\nstale-after = \"20s\"\nunreachable = \"yellow blink\"\n" + "\n" +
              "[[feed]]\nname = \"other\"\nurl = \"https://ci/cc.xml\"\ninterval = \"5s\"\n");
    ASSERT_TRUE(load.config) << load.errors.front();
    const FeedSettings& ci = load.config->feeds[0].feed;
    EXPECT_EQ(ci.staleAfter, 20s) << "the interval itself is the least";
    EXPECT_EQ(staleAfterOf(ci), 20s);
    EXPECT_EQ(ci.unreachable, (LampCommand{Operation::YellowBlink, true}));
    const FeedSettings& other = load.config->feeds[1].feed;
    EXPECT_EQ(other.staleAfter, std::nullopt);
    EXPECT_EQ(staleAfterOf(other), 60s) << "three intervals, at least a minute";
    EXPECT_EQ(other.unreachable, std::nullopt) << "by default the feed's signal ends";
}

// A feed's lamp is read by the one selector grammar; a lamp not attached
// is no error (it may be plugged in, or held, another time).
TEST(SignalsConfig, AFeedNamesItsLamps) {
    const SignalsConfigLoad load = parse(kFeed + "lamp = \"serial:A1, port:3-1.4\"\n\n" +
                                         "[[feed]]\nname = \"other\"\nurl = \"https://ci/cc.xml\"\n");
    ASSERT_TRUE(load.config) << load.errors.front();
    EXPECT_EQ(load.config->feeds[0].lamps, parseSelectors("serial:A1,port:3-1.4").selectors);
    EXPECT_TRUE(load.config->feeds[1].lamps.empty()) << "without lamp: every lamp held";
}

// "~/" starts the home directory however many slashes follow.
TEST(SignalsConfig, AWebhookBeyondLoopbackSaysHow) {
    const SignalsConfigLoad tls =
        parse("[webhook]\nlisten = \"0.0.0.0:8787\"\ntls-cert = \"c.pem\"\ntls-key = \"~/k.pem\"\n");
    ASSERT_TRUE(tls.config) << tls.errors.front();
    EXPECT_EQ(tls.config->webhook->tlsCert, "/etc/tavirel/c.pem");
    EXPECT_EQ(tls.config->webhook->tlsKey, "/home/ada/k.pem");
    const SignalsConfigLoad plain = parse("[webhook]\nlisten = \"[::]:8787\"\nplain-http = true\n");
    ASSERT_TRUE(plain.config) << plain.errors.front();
    EXPECT_TRUE(plain.config->webhook->plainHttp);
    EXPECT_TRUE(parse("[webhook]\nlisten = \"127.0.0.2:8787\"\n").config) << "127/8 is loopback";
}

TEST(SignalsConfig, TildeSlashSlashStaysAtHome) {
    const SignalsConfigLoad load = parse("[webhook]\ntoken-file = \"~//etc/t\"\n");
    ASSERT_TRUE(load.config);
    EXPECT_EQ(load.config->webhook->tokenFile, "/home/ada/etc/t");
}

// Only a regular file is read, and without blocking: a FIFO in its place
// (nobody writing) is refused at once; a path is shown escaped.
TEST(CheckConfig, AFifoOrAnOddPathIsNamedNotReadRaw) {
    ScratchDirectory scratch;
    const auto fifo = scratch.path() / "signals.toml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ConfigPlaces places{"/nonexistent", scratch.path().string()};
    std::ostringstream out, err;
    EXPECT_EQ(checkSignalsConfig(fifo.string(), places, out, err), 2);
    EXPECT_EQ(err.str(), fifo.string() + ": not a regular file\n");

    const auto odd = scratch.write("a\x1b[2J\nb.toml", kFeed);
    std::ostringstream oddOut, oddErr;
    EXPECT_EQ(checkSignalsConfig(odd.string(), places, oddOut, oddErr), 0);
    EXPECT_EQ(oddOut.str(), (scratch.path() / "a\\x1b[2J\\x0ab.toml").string() + ": ok\n");
}

// A feed's login comes from files others cannot read: read at once, so
// --check-config finds a missing or open file.
TEST(SignalsConfig, AFeedLogsInFromFiles) {
    ScratchDirectory scratch;
    const auto secret = [&](const std::string& name, const std::string& text) {
        const auto path = scratch.write(name, text);
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return path;
    };
    (void)secret("jenkins.password", "pass word 1\n");
    (void)secret("gitlab.token", "glpat-0123456789\n");
    (void)secret("bearer.token", "feed-token-0123456789");
    const std::string text = R"([[feed]]
name = "jenkins"
url = "https://ci/cc.xml"
username = "ada"
password-file = "jenkins.password"

[[feed]]
name = "gitlab"
url = "https://gitlab/cc.xml"
headers = { PRIVATE-TOKEN = { file = "gitlab.token" }, X-Team = "lamp" }

[[feed]]
name = "bearer"
url = "https://other/cc.xml"
token-file = "bearer.token"
)";
    const SignalsConfigLoad load = parseSignalsConfig(text, "signals.toml", scratch.path().string(), kPlaces);
    ASSERT_TRUE(load.config) << load.errors.front();
    EXPECT_EQ(load.config->feeds[0].feed.login, (FeedLogin{"ada", "pass word 1", {}, {}}));
    EXPECT_EQ(load.config->feeds[1].feed.login,
              (FeedLogin{{}, {}, {}, {{"PRIVATE-TOKEN", "glpat-0123456789"}, {"X-Team", "lamp"}}}));
    EXPECT_EQ(load.config->feeds[2].feed.login, (FeedLogin{{}, {}, "feed-token-0123456789", {}}));

    const auto open = scratch.write("open.token", "feed-token-0123456789");
    std::filesystem::permissions(open, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const Refused cases[] = {
        {"a password written in",
         kFeed + "password = \"hunter2\"\n",
         {"signals.toml:4: feed 'ci': password: a secret is not written here, where it would be shown: put "
          "it in "
          "a file others cannot read and name that with password-file"}},
        {"a token written in",
         kFeed + "token = \"t\"\n",
         {"signals.toml:4: feed 'ci': token: a secret is not written here, where it would be shown: put it "
          "in a "
          "file others cannot read and name that with token-file"}},
        {"a login in the url",
         "[[feed]]\nname = \"ci\"\nurl = \"https://ada:pw@ci/cc.xml\"\n",
         {"signals.toml:3: feed 'ci': url: a login in the address is refused: it would be shown and logged; "
          "use "
          "username and password-file"}},
        {"a username alone",
         kFeed + "username = \"ada\"\n",
         {"signals.toml:4: feed 'ci': username: no password-file beside it"}},
        {"a password file alone",
         kFeed + "password-file = \"jenkins.password\"\n",
         {"signals.toml:4: feed 'ci': password-file: no username beside it"}},
        {"a username with a colon",
         kFeed + "username = \"a:b\"\npassword-file = \"jenkins.password\"\n",
         {"signals.toml:4: feed 'ci': username: 'a:b' is not a user name (no ':' and no control "
          "characters)"}},
        {"two logins",
         kFeed + "username = \"ada\"\npassword-file = \"jenkins.password\"\ntoken-file = \"bearer.token\"\n",
         {"signals.toml:6: feed 'ci': token-file: a feed logs in one way: username or token-file"}},
        {"a missing token file",
         kFeed + "token-file = \"none.token\"\n",
         {"signals.toml:4: feed 'ci': token-file: cannot open token file '" +
          (scratch.path() / "none.token").string() + "': No such file or directory"}},
        {"a token file others can read",
         kFeed + "token-file = \"open.token\"\n",
         {"signals.toml:4: feed 'ci': token-file: token file '" + open.string() +
          "' can be read or written by others (chmod o-rw it)"}},
        {"a header name with a space",
         kFeed + "headers = { \"X Y\" = \"1\" }\n",
         {"signals.toml:4: feed 'ci': headers: 'X Y': not a header name (letters, digits and "
          "!#$%&'*+-.^_`|~)"}},
        {"a header the request owns",
         kFeed + "headers = { Host = \"evil\" }\n",
         {"signals.toml:4: feed 'ci': headers: 'Host': set by the request itself"}},
        {"a header twice",
         kFeed + "headers = { X-A = \"1\", x-a = \"2\" }\n",
         {"signals.toml:4: feed 'ci': headers: 'x-a': given twice (header names ignore case)"}},
        {"a header value with a line end",
         kFeed + "headers = { X-A = \"1\\r\\nHost: evil\" }\n",
         {"signals.toml:4: feed 'ci': headers: 'X-A': a header's value is one line of printable ASCII"}},
        {"an Authorization written in",
         kFeed + "headers = { Authorization = \"Bearer x\" }\n",
         {"signals.toml:4: feed 'ci': headers: 'Authorization': a secret is not written here: { file = "
          "\"PATH\" }"}},
        {"Authorization beside a token",
         kFeed + "token-file = \"bearer.token\"\nheaders = { Authorization = { file = \"bearer.token\" } }\n",
         {"signals.toml:5: feed 'ci': headers: 'Authorization': a feed logs in one way: username, token-file "
          "or this header"}},
        {"a header file of an unknown key",
         kFeed + "headers = { X-A = { path = \"x\" } }\n",
         {"signals.toml:4: feed 'ci': headers: 'X-A': unknown key 'path'",
          "signals.toml:4: feed 'ci': headers: 'X-A': expected { file = \"PATH\" }"}},
    };
    for (const Refused& c : cases) {
        const SignalsConfigLoad refused =
            parseSignalsConfig(c.text, "signals.toml", scratch.path().string(), kPlaces);
        EXPECT_FALSE(refused.config) << c.name;
        EXPECT_EQ(refused.errors, c.errors) << c.name;
    }
}

// Every bound at its limit is accepted, and read as written; one past each
// is refused (the refusals above and the table after this one).
struct Edge {
    const char* name;
    std::string text;
    std::function<bool(const SignalsConfig&)> holds;
};

TEST(SignalsConfig, AcceptsEveryBoundAtItsLimit) {
    const std::string longestName(32, 'n');
    const Edge cases[] = {
        {"priorities at 0", "[priorities]\non-air = 0\ntimed = 0\nwebhook = 0\nfeed = 0\n",
         [](const SignalsConfig& c) {
             return c.priorities == Priorities{{0, 0, 0, 0}};
         }},
        {"priorities at 1000", "[priorities]\non-air = 1000\ntimed = 1000\nwebhook = 1000\nfeed = 1000\n",
         [](const SignalsConfig& c) {
             return c.priorities == Priorities{{1000, 1000, 1000, 1000}};
         }},
        {"a feed's priority at 0", kFeed + "priority = 0\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).priority == 0; }},
        {"a feed's priority at 1000", kFeed + "priority = 1000\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).priority == 1000; }},
        {"port 1", "[webhook]\nlisten = \"127.0.0.1:1\"\n",
         [](const SignalsConfig& c) { return c.webhook && c.webhook->port == 1; }},
        {"port 65535", "[webhook]\nlisten = \"[::1]:65535\"\n",
         [](const SignalsConfig& c) {
             return c.webhook && c.webhook->port == 65535 && c.webhook->address == "::1";
         }},
        {"the shortest interval", kFeed + "interval = \"5s\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.interval == 5s; }},
        {"the longest interval", kFeed + "interval = \"7d\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.interval == std::chrono::days{7}; }},
        {"the shortest timeout", kFeed + "timeout = \"1s\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.timeout == 1s; }},
        {"the longest timeout", kFeed + "timeout = \"5m\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.timeout == 5min; }},
        {"a one-letter name", "[[feed]]\nname = \"a\"\nurl = \"https://ci/cc.xml\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.name == "a"; }},
        {"the longest name", "[[feed]]\nname = \"" + longestName + "\"\nurl = \"https://ci/cc.xml\"\n",
         [longestName](const SignalsConfig& c) { return c.feeds.at(0).feed.name == longestName; }},
        {"every name character", "[[feed]]\nname = \"azAZ09._-\"\nurl = \"https://ci/cc.xml\"\n",
         [](const SignalsConfig& c) { return c.feeds.at(0).feed.name == "azAZ09._-"; }},
        {"a file of the largest size",
         "[priorities]\nfeed = 7\n" + std::string(kMaxConfigBytes - 23, '#') + "\n",
         [](const SignalsConfig& c) { return c.priorities.of(SignalKind::Feed) == 7; }},
    };
    for (const Edge& c : cases) {
        const SignalsConfigLoad load = parse(c.text);
        ASSERT_TRUE(load.config) << c.name << ": " << (load.errors.empty() ? "" : load.errors.front());
        EXPECT_TRUE(c.holds(*load.config)) << c.name;
    }
}

TEST(SignalsConfig, RefusesOnePastEveryBound) {
    const Refused cases[] = {
        {"a feed's priority at -1",
         kFeed + "priority = -1\n",
         {"signals.toml:4: feed 'ci': priority: -1 is not between 0 and 1000"}},
        {"a feed's priority at 1001",
         kFeed + "priority = 1001\n",
         {"signals.toml:4: feed 'ci': priority: 1001 is not between 0 and 1000"}},
        {"an interval a millisecond short",
         kFeed + "interval = \"4999ms\"\n",
         {"signals.toml:4: feed 'ci': interval: '4999ms' is not between 5s and 7d"}},
        {"an interval a millisecond long",
         kFeed + "interval = \"7d1ms\"\n",
         {"signals.toml:4: feed 'ci': interval: '7d1ms' is longer than 7d"}},
        {"a timeout a millisecond short",
         kFeed + "timeout = \"999ms\"\n",
         {"signals.toml:4: feed 'ci': timeout: '999ms' is not between 1s and 5m"}},
        {"a timeout a millisecond long",
         kFeed + "timeout = \"5m1ms\"\n",
         {"signals.toml:4: feed 'ci': timeout: '5m1ms' is not between 1s and 5m"}},
        {"a name a letter too long",
         "[[feed]]\nname = \"" + std::string(33, 'n') + "\"\nurl = \"https://ci/cc.xml\"\n",
         {"signals.toml:2: feed 1: name: '" + std::string(33, 'n') +
          "' is not a feed name (letters, digits, '.', '_', '-'; at most 32)"}},
        {"an empty name",
         "[[feed]]\nname = \"\"\nurl = \"https://ci/cc.xml\"\n",
         {"signals.toml:2: feed 1: name: '' is not a feed name (letters, digits, '.', '_', '-'; at most "
          "32)"}},
        {"a port with more after it",
         "[webhook]\nlisten = \"127.0.0.1:80x\"\n",
         {"signals.toml:2: webhook: listen: '127.0.0.1:80x' is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or "
          "[::1]:8787)"}},
        {"a name with a character past the set",
         "[[feed]]\nname = \"a/b\"\nurl = \"https://ci/cc.xml\"\n",
         {"signals.toml:2: feed 1: name: 'a/b' is not a feed name (letters, digits, '.', '_', '-'; at most "
          "32)"}},
    };
    for (const Refused& c : cases) {
        const SignalsConfigLoad load = parse(c.text);
        EXPECT_FALSE(load.config) << c.name;
        EXPECT_EQ(load.errors, c.errors) << c.name;
    }
}

TEST(CheckConfig, SaysOkOrListsTheErrors) {
    ScratchDirectory scratch;
    const auto good = scratch.write("good.toml", kFeed);
    const auto bad = scratch.write("bad.toml", kFeed + "interval = \"5x\"\nfoo = 1\n");
    struct Checked {
        std::optional<std::string> path;
        int status;
        std::string out;
        std::string err;
    };
    const std::string missing = (scratch.path() / "none.toml").string();
    const Checked cases[] = {
        {good.string(), 0, good.string() + ": ok\n", ""},
        {bad.string(), 2, "",
         bad.string() + ":4: feed 'ci': interval: '5x' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)\n" +
             bad.string() + ":5: feed 'ci': unknown key 'foo'\n"},
        {missing, 2, "", missing + ": cannot read: No such file or directory\n"},
        {std::nullopt, 0, (scratch.path() / "tavirel" / "signals.toml").string() + ": ok\n", ""},
    };
    std::filesystem::create_directory(scratch.path() / "tavirel");
    (void)scratch.write("tavirel/signals.toml", "[priorities]\n");
    const ConfigPlaces places{"/nonexistent", scratch.path().string()};
    for (const Checked& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(checkSignalsConfig(c.path, places, out, err), c.status) << c.path.value_or("(default)");
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    const SignalsConfigLoad load = loadSignalsConfig(missing, places);
    EXPECT_TRUE(load.missing);
    EXPECT_FALSE(loadSignalsConfig(bad, places).missing);
    // A folder is refused, not taken for an empty file.
    const SignalsConfigLoad folder = loadSignalsConfig(scratch.path(), places);
    EXPECT_FALSE(folder.config);
    EXPECT_FALSE(folder.missing);
    EXPECT_EQ(folder.errors, (std::vector<std::string>{scratch.path().string() + ": not a regular file"}));
}

}  // namespace
}  // namespace tavirel::sources
