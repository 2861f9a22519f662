// The signals configuration file (signals/config), and the secret file a
// feed's login names in it, as FILE NUL SECRET (no NUL: no secret file).
// SECRET is what the file "secret" beside the configuration holds (mode
// 0600), for a token-file, password-file or header file = "secret" to read.
// Each input gives settings or errors that each name the file and a line;
// accepted settings keep the bounds the file's reader promises; a value read
// from the secret file is one line of printable ASCII and no error shows it.
#include "fuzz/fuzz_check.h"
#include "signals/config/signals_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "posix/unique_fd.h"

namespace {

using namespace tavirel::sources;

// A folder of the run's own for the secret file, made once, gone at exit.
const std::string& secretFolder() {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "signals-config-fuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    static const struct Remove {
        ~Remove() { std::filesystem::remove_all(folder); }
    } remove;
    return folder;
}

// The secret file's content, or no file at all.
void placeSecret(std::optional<std::string_view> content) {
    const std::string path = secretFolder() + "/secret";
    ::unlink(path.c_str());
    if (!content) return;
    const tavirel::posix::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    FUZZ_CHECK(file.get() >= 0);
    FUZZ_CHECK(::write(file.get(), content->data(), content->size()) ==
               static_cast<ssize_t>(content->size()));
}

bool printableLine(const std::string& text, bool spaces) {
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return (c > 0x20 && c < 0x7f) || (spaces && c == ' '); });
}

bool inRange(int priority) {
    return priority >= tavirel::kLowestPriority && priority <= tavirel::kHighestPriority;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConfigPlaces places{"/home/fuzz", "/home/fuzz/.config"};
    const std::string_view input = tavirel::fuzz::asText(data, size);
    const auto split = input.find('\0');
    const std::string_view file = input.substr(0, split);
    std::optional<std::string_view> secret;
    if (split != std::string_view::npos) secret = input.substr(split + 1);
    placeSecret(secret);
    const SignalsConfigLoad load = parseSignalsConfig(file, "fuzz.toml", secretFolder(), places);
    FUZZ_CHECK(load.config.has_value() == load.errors.empty());
    FUZZ_CHECK(!load.missing);
    std::vector<std::string> showing;  // errors that hold the secret's text
    for (const std::string& error : load.errors) {
        FUZZ_CHECK(error.starts_with("fuzz.toml:"));
        FUZZ_CHECK(std::none_of(error.begin(), error.end(), [](char c) { return c == '\n' || c == '\r'; }));
        if (secret && secret->size() >= 8 && error.find(*secret) != std::string::npos)
            showing.push_back(error);
    }
    // Such an error comes from the file's own words (toml++ quotes what it
    // read, and a secret may read like its words): it is there without the
    // secret file too.
    if (!showing.empty()) {
        placeSecret(std::nullopt);
        const SignalsConfigLoad without = parseSignalsConfig(file, "fuzz.toml", secretFolder(), places);
        for (const std::string& error : showing)
            FUZZ_CHECK(std::find(without.errors.begin(), without.errors.end(), error) !=
                       without.errors.end());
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
        // Read from a file: printable ASCII (a token without spaces).
        FUZZ_CHECK(printableLine(login.password, true) && printableLine(login.token, false));
        for (const FeedLogin::Header& header : login.headers) {
            FUZZ_CHECK(!header.name.empty() && !header.value.empty());
            FUZZ_CHECK(header.name.find(':') == std::string::npos && oneLine(header.name) &&
                       oneLine(header.value) && printableLine(header.value, true));
        }
    }
    return 0;
}
