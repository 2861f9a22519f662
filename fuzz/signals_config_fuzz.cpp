// The signals configuration file (signals/config): each input gives settings
// or errors that each name the file and a line, and accepted settings keep
// the bounds the file's reader promises.
#include "fuzz/fuzz_check.h"
#include "signals/config/signals_config.h"

namespace {

using namespace tavirel::sources;

bool inRange(int priority) {
    return priority >= tavirel::kLowestPriority && priority <= tavirel::kHighestPriority;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConfigPlaces places{"/home/fuzz", "/home/fuzz/.config"};
    const SignalsConfigLoad load =
        parseSignalsConfig(tavirel::fuzz::asText(data, size), "fuzz.toml", "/nonexistent", places);
    FUZZ_CHECK(load.config.has_value() == load.errors.empty());
    FUZZ_CHECK(!load.missing);
    for (const std::string& error : load.errors) {
        FUZZ_CHECK(error.starts_with("fuzz.toml:"));
        FUZZ_CHECK(std::none_of(error.begin(), error.end(), [](char c) { return c == '\n' || c == '\r'; }));
    }
    if (!load.config) return 0;
    const SignalsConfig& config = *load.config;
    for (const tavirel::SignalKindInfo& kind : tavirel::kSignalKinds)
        FUZZ_CHECK(inRange(config.priorities.of(kind.kind)));
    if (config.webhook) FUZZ_CHECK(config.webhook->port != 0 && !config.webhook->address.empty());
    for (std::size_t i = 0; i < config.feeds.size(); ++i) {
        const FeedConfig& feed = config.feeds[i];
        FUZZ_CHECK(!feed.feed.name.empty());
        FUZZ_CHECK(feed.feed.url.starts_with("http://") || feed.feed.url.starts_with("https://"));
        FUZZ_CHECK(feed.feed.interval >= kShortestInterval);
        FUZZ_CHECK(feed.feed.timeout.count() > 0);
        FUZZ_CHECK(inRange(feed.priority));
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(config.feeds[j].feed.name != feed.feed.name);
        if (feed.feed.staleAfter) FUZZ_CHECK(*feed.feed.staleAfter >= feed.feed.interval);
        // A login makes request lines: nothing in it may end one early.
        const FeedLogin& login = feed.feed.login;
        FUZZ_CHECK(login.username.find(':') == std::string::npos);
        FUZZ_CHECK(login.username.empty() == login.password.empty());
        FUZZ_CHECK(login.username.empty() || login.token.empty());
        const auto oneLine = [](const std::string& text) {
            return std::none_of(text.begin(), text.end(),
                                [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
        };
        FUZZ_CHECK(oneLine(login.username) && oneLine(login.password) && oneLine(login.token));
        for (const FeedLogin::Header& header : login.headers) {
            FUZZ_CHECK(!header.name.empty() && !header.value.empty());
            FUZZ_CHECK(header.name.find(':') == std::string::npos && oneLine(header.name) &&
                       oneLine(header.value));
        }
    }
    return 0;
}
