#include "signals/config/signals_config.h"

#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "signals/secret/secret_file.h"
#include "signals/webhook/listen_text.h"
#include "text/outside_text.h"
#include "text/path_text.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/unique_fd.h"
#endif
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#ifndef _WIN32
#include <filesystem>
#endif
#include <initializer_list>
#include <map>
#include <memory>

namespace tavirel::sources {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kShortestTimeout = 1s;
constexpr std::chrono::milliseconds kLongestTimeout = 5min;
constexpr std::size_t kLongestFeedName = 32;

std::string typeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number with a fraction";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date and time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

bool isFeedName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestFeedName &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

// Reads one parsed file, collecting every error with its line rather than
// stopping at the first: a user fixes them all in one go.
class Reader {
public:
    Reader(std::string_view source, std::string_view directory, const ConfigPlaces& places)
        : source_(source), directory_(directory), places_(places) {}

    SignalsConfigLoad read(const toml::table& root) {
        SignalsConfig config;
        keysOf(root, "", {"priorities", "webhook", "feed"});
        if (const toml::node* node = root.get("priorities"))
            if (const toml::table* table = tableAt(*node, "priorities: "))
                readPriorities(*table, config.priorities);
        if (const toml::node* node = root.get("webhook"))
            if (const toml::table* table = tableAt(*node, "webhook: ")) config.webhook = readWebhook(*table);
        if (const toml::node* node = root.get("feed")) readFeeds(*node, config);
        SignalsConfigLoad load;
        if (errors_.empty()) {
            load.config = std::move(config);
            return load;
        }
        // In the file's order, as a user reads and fixes them.
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& error : errors_) load.errors.push_back(std::move(error.second));
        return load;
    }

private:
    void fail(const toml::source_region& where, const std::string& message) {
        errors_.push_back(
            {where.begin.line, source_ + ":" + std::to_string(where.begin.line) + ": " + message});
    }

    void keysOf(const toml::table& table, const std::string& context,
                std::initializer_list<std::string_view> known) {
        for (auto&& [key, value] : table) {
            (void)value;
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(key.source(), context + "unknown key " + text::quoted(key.str()));
        }
    }

    const toml::table* tableAt(const toml::node& node, const std::string& context) {
        if (const toml::table* table = node.as_table()) return table;
        fail(node.source(), context + "expected a table, not " + typeName(node.type()));
        return nullptr;
    }

    const std::string* stringAt(const toml::node& node, const std::string& context) {
        if (const auto* value = node.as_string()) return &value->get();
        fail(node.source(), context + "expected a string, not " + typeName(node.type()));
        return nullptr;
    }

    std::optional<int> priorityAt(const toml::node& node, const std::string& context) {
        const auto* value = node.as_integer();
        if (value == nullptr) {
            fail(node.source(), context + "expected an integer, not " + typeName(node.type()));
            return std::nullopt;
        }
        if (!priorityProblem(value->get()).empty()) {
            fail(node.source(), context + std::to_string(value->get()) + " is not between " +
                                    std::to_string(kLowestPriority) + " and " +
                                    std::to_string(kHighestPriority));
            return std::nullopt;
        }
        return static_cast<int>(value->get());
    }

    void readPriorities(const toml::table& table, Priorities& priorities) {
        for (auto&& [key, value] : table) {
            (void)value;
            if (std::ranges::find(kSignalKinds, key.str(), &SignalKindInfo::name) == kSignalKinds.end())
                fail(key.source(), "priorities: unknown key " + text::quoted(key.str()));
        }
        for (const SignalKindInfo& kind : kSignalKinds)
            if (const toml::node* node = table.get(kind.name))
                if (const auto value = priorityAt(*node, "priorities: " + std::string(kind.name) + ": "))
                    priorities.set(kind.kind, *value);
    }

    // "~/x" in the home directory, "x" beside the configuration file.
    std::optional<std::string> pathAt(const toml::node& node, const std::string& context) {
        const std::string* text = stringAt(node, context);
        if (text == nullptr) return std::nullopt;
        if (text->empty() || text::hasControlCharacter(*text)) {
            fail(node.source(), context + text::quoted(*text) + " is not a path");
            return std::nullopt;
        }
        if (text->starts_with("~/")) {
            if (places_.home.empty()) {
                fail(node.source(),
                     context + text::quoted(*text) + ": no home directory ($HOME) to start it from");
                return std::nullopt;
            }
            // "~//etc/t" is in the home directory too: the slashes after
            // "~/" must not make an absolute path that replaces it.
            const std::size_t rest = text->find_first_not_of('/', 2);
            return text::joinedPath(places_.home,
                                    text->substr(rest == std::string::npos ? text->size() : rest));
        }
        if (text->starts_with("~")) {
            fail(node.source(),
                 context + text::quoted(*text) + ": only \"~/\" starts a path in the home directory");
            return std::nullopt;
        }
        return text::joinedPath(directory_, *text);  // an absolute path replaces the directory
    }

    WebhookConfig readWebhook(const toml::table& table) {
        WebhookConfig webhook;
        webhook.tokenFile = text::joinedPath(places_.configDirectory(), "webhook.token");
        keysOf(table, "webhook: ", {"listen", "token-file", "tls-cert", "tls-key", "plain-http"});
        if (const toml::node* node = table.get("listen")) readListen(*node, webhook);
        if (const toml::node* node = table.get("token-file"))
            if (auto path = pathAt(*node, "webhook: token-file: ")) webhook.tokenFile = std::move(*path);
        const toml::node* cert = table.get("tls-cert");
        const toml::node* key = table.get("tls-key");
        if (cert != nullptr)
            if (auto path = pathAt(*cert, "webhook: tls-cert: ")) webhook.tlsCert = std::move(*path);
        if (key != nullptr)
            if (auto path = pathAt(*key, "webhook: tls-key: ")) webhook.tlsKey = std::move(*path);
        if ((cert == nullptr) != (key == nullptr))
            fail((cert != nullptr ? cert : key)->source(), "webhook: TLS needs both tls-cert and tls-key");
#ifdef _WIN32
        // The Winsock listener speaks plain HTTP only.
        if (cert != nullptr)
            fail(cert->source(),
                 "webhook: tls-cert: not on Windows, whose webhook has no TLS: listen on "
                 "loopback, or say plain-http = true");
#endif
        if (const toml::node* node = table.get("plain-http")) {
            if (const auto* value = node->as_boolean())
                webhook.plainHttp = value->get();
            else
                fail(node->source(),
                     "webhook: plain-http: expected a boolean, not " + typeName(node->type()));
        }
        const bool loopback = webhook::isLoopbackAddress(webhook.address);
        if (!loopback && cert == nullptr && key == nullptr && !webhook.plainHttp)
            fail(
                table.get("listen")->source(),
                "webhook: listen: " + text::quoted(webhook.address) +
                    " is beyond loopback, where the token would cross the network unencrypted: give tls-cert "
                    "and tls-key, or plain-http = true");
        return webhook;
    }

    // ADDRESS:PORT with a literal address: the webhook binds it as written,
    // so "localhost" could not say which of its addresses it meant.
    void readListen(const toml::node& node, WebhookConfig& webhook) {
        const std::string context = "webhook: listen: ";
        const std::string* text = stringAt(node, context);
        if (text == nullptr) return;
        const auto refuse = [&] {
            fail(node.source(),
                 context + text::quoted(*text) + " is not ADDRESS:PORT (e.g. 127.0.0.1:8787 or [::1]:8787)");
        };
        auto listen = webhook::listenTextOf(*text);
        if (!listen) return refuse();
        webhook.address = std::move(listen->address);
        webhook.port = listen->port;
    }

    std::optional<std::chrono::milliseconds> durationAt(const toml::node& node, const std::string& context,
                                                        std::chrono::milliseconds shortest,
                                                        std::chrono::milliseconds longest) {
        const std::string* text = stringAt(node, context);
        if (text == nullptr) return std::nullopt;
        const DurationParse parsed = parseDuration(*text);
        if (!parsed.value) {
            fail(node.source(), context + parsed.error);
            return std::nullopt;
        }
        if (*parsed.value < shortest || *parsed.value > longest) {
            fail(node.source(), context + text::quoted(*text) + " is not between " +
                                    formatDuration(shortest) + " and " + formatDuration(longest));
            return std::nullopt;
        }
        return parsed.value;
    }

    void readCommand(const toml::node& node, const std::string& context, LampCommand& command) {
        const std::string* text = stringAt(node, context);
        if (text == nullptr) return;
        const ParsedCommand parsed = parseCommandText(*text);
        // The grammar's errors quote a word with its control bytes escaped.
        if (parsed.command)
            command = *parsed.command;
        else
            fail(node.source(), context + parsed.error);
    }

    void readProjects(const toml::node& node, const std::string& context,
                      std::vector<std::string>& projects) {
        const toml::array* array = node.as_array();
        if (array == nullptr) {
            fail(node.source(), context + "expected an array of project names, not " + typeName(node.type()));
            return;
        }
        if (array->empty()) {
            fail(node.source(),
                 context + "an empty list follows nothing (leave it out to follow every project)");
            return;
        }
        for (const toml::node& element : *array) {
            const std::string* name = stringAt(element, context);
            if (name == nullptr) continue;
            if (name->empty())
                fail(element.source(), context + "an empty project name");
            else
                projects.push_back(*name);
        }
    }

    void readFeeds(const toml::node& node, SignalsConfig& config) {
        const toml::array* feeds = node.as_array();
        if (feeds == nullptr || !feeds->is_array_of_tables()) {
            fail(node.source(), "feed: expected [[feed]] tables, not " + typeName(node.type()));
            return;
        }
        std::map<std::string, std::uint32_t> lineOfName;
        std::size_t index = 0;
        for (const toml::node& element : *feeds) {
            ++index;
            const toml::table& table = *element.as_table();
            FeedConfig feed;
            feed.priority = config.priorities.of(SignalKind::Feed);
            std::string context = "feed " + std::to_string(index) + ": ";
            const toml::node* name = table.get("name");
            if (name == nullptr) {
                fail(table.source(), context + "no name");
            } else if (const std::string* text = stringAt(*name, context + "name: ")) {
                if (!isFeedName(*text)) {
                    fail(name->source(), context + "name: " + text::quoted(*text) +
                                             " is not a feed name (letters, digits, '.', '_', '-'; at most " +
                                             std::to_string(kLongestFeedName) + ")");
                } else {
                    feed.feed.name = *text;
                    context = "feed '" + *text + "': ";
                    const auto [earlier, added] = lineOfName.emplace(*text, name->source().begin.line);
                    if (!added)
                        fail(name->source(),
                             context + "a feed of that name is on line " + std::to_string(earlier->second));
                }
            }
            readFeed(table, context, feed);
            config.feeds.push_back(std::move(feed));
        }
    }

    void readFeed(const toml::table& table, const std::string& context, FeedConfig& config) {
        FeedSettings& feed = config.feed;
        keysOf(table, context,
               {"name", "url", "interval", "timeout", "projects", "failure", "building", "success",
                "priority", "ca-file", "stale-after", "unreachable", "username", "password-file",
                "token-file", "headers", "password", "token", "lamp"});
        readLogin(table, context, feed);
        if (const toml::node* url = table.get("url")) {
            if (const std::string* text = stringAt(*url, context + "url: ")) {
                const bool web = text->starts_with("http://") || text->starts_with("https://");
                const std::size_t authority = text->find("//") + 2;
                const std::size_t authorityEnd = text->find_first_of("/?#", authority);
                const bool withLogin =
                    web && text->substr(authority, authorityEnd - authority).find('@') != std::string::npos;
                const bool clean = std::none_of(text->begin(), text->end(), [](char c) {
                    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
                });
                if (withLogin)
                    fail(url->source(), context +
                                            "url: a login in the address is refused: it would be shown and "
                                            "logged; use username and password-file");
                else if (web && clean && text->size() > 8)
                    feed.url = *text;
                else
                    fail(url->source(),
                         context + "url: " + text::quoted(*text) + " is not an http:// or https:// address");
            }
        } else {
            fail(table.source(), context + "no url");
        }
        if (const toml::node* node = table.get("interval"))
            if (auto value = durationAt(*node, context + "interval: ", kShortestInterval, kLongestDuration))
                feed.interval = *value;
        if (const toml::node* node = table.get("timeout"))
            if (auto value = durationAt(*node, context + "timeout: ", kShortestTimeout, kLongestTimeout))
                feed.timeout = *value;
        if (const toml::node* node = table.get("projects"))
            readProjects(*node, context + "projects: ", feed.rules.projects);
        if (const toml::node* node = table.get("failure"))
            readCommand(*node, context + "failure: ", feed.rules.failure);
        if (const toml::node* node = table.get("building"))
            readCommand(*node, context + "building: ", feed.rules.building);
        if (const toml::node* node = table.get("success"))
            readCommand(*node, context + "success: ", feed.rules.success);
        if (const toml::node* node = table.get("priority"))
            if (const auto value = priorityAt(*node, context + "priority: ")) config.priority = *value;
        if (const toml::node* node = table.get("unreachable")) {
            LampCommand command;
            const std::size_t before = errors_.size();
            readCommand(*node, context + "unreachable: ", command);
            if (errors_.size() == before) feed.unreachable = command;
        }
        if (const toml::node* node = table.get("lamp")) {
            if (const std::string* text = stringAt(*node, context + "lamp: ")) {
                SelectorParse selectors = parseSelectors(*text);
                if (!selectors.error.empty())
                    fail(node->source(), context + "lamp: " + selectors.error);
                else
                    config.lamps = std::move(selectors.selectors);
            }
        }
        // Read after the interval, which it may not undercut: a feed would
        // count as lost between two ordinary readings.
        if (const toml::node* node = table.get("stale-after"))
            if (auto value = durationAt(*node, context + "stale-after: ", feed.interval, kLongestDuration))
                feed.staleAfter = *value;
        if (const toml::node* node = table.get("ca-file")) {
#ifdef _WIN32
            // WinHTTP checks a server against the Windows certificate store,
            // and cannot be shown to hold the request back until a chain was
            // checked against a file of our own: refused rather than trusted.
            fail(node->source(),
                 context +
                     "ca-file: not on Windows: add the certificate authority to the Windows "
                     "certificate store (certmgr.msc, Trusted Root Certification Authorities) "
                     "instead");
#else
            if (auto path = pathAt(*node, context + "ca-file: ")) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(*path, error))
                    fail(node->source(), context + "ca-file: " + text::quoted(*path) + " is not a file");
                else
                    feed.caFile = *path;
            }
#endif
        }
    }

    // A secret named by a path: read now, so --check-config finds a file
    // that is missing, readable by others or malformed.
    std::optional<std::string> secretAt(const toml::node& node, const std::string& context,
                                        std::string_view what, secrets::SecretShape shape) {
        const auto path = pathAt(node, context);
        if (!path) return std::nullopt;
        secrets::ReadSecret read = secrets::readSecretFile(*path, what, shape);
        if (!read.secret) fail(node.source(), context + read.error);
        return std::move(read.secret);
    }

    void readLogin(const toml::table& table, const std::string& context, FeedSettings& feed) {
        FeedLogin& login = feed.login;
        for (const char* key : {"password", "token"})
            if (const toml::node* node = table.get(key))
                fail(node->source(), context + key +
                                         ": a secret is not written here, where it would be shown: put it "
                                         "in a file others cannot read and name that with " +
                                         key + "-file");
        const toml::node* username = table.get("username");
        const toml::node* password = table.get("password-file");
        const toml::node* token = table.get("token-file");
        if (username != nullptr) {
            if (const std::string* text = stringAt(*username, context + "username: ")) {
                if (text->empty() || text->find(':') != std::string::npos ||
                    text::hasControlCharacter(*text) || !text::isUtf8(*text))
                    fail(username->source(), context + "username: " + text::quoted(*text) +
                                                 " is not a user name (no ':' and no control characters)");
                else
                    login.username = *text;
            }
            if (password == nullptr)
                fail(username->source(), context + "username: no password-file beside it");
        } else if (password != nullptr) {
            fail(password->source(), context + "password-file: no username beside it");
        }
        if (password != nullptr)
            if (auto secret = secretAt(*password, context + "password-file: ", "password file", {1, true}))
                login.password = std::move(*secret);
        if (token != nullptr) {
            if (username != nullptr)
                fail(token->source(), context + "token-file: a feed logs in one way: username or token-file");
            else if (auto secret = secretAt(*token, context + "token-file: ", "token file", {1, false}))
                login.token = std::move(*secret);
        }
        if (const toml::node* node = table.get("headers")) readHeaders(*node, context + "headers: ", login);
    }

    // A header's name is an HTTP token; its value a line of printable
    // ASCII, written here or read from a file ({ file = "..." }).
    void readHeaders(const toml::node& node, const std::string& context, FeedLogin& login) {
        const toml::table* headers = tableAt(node, context);
        if (headers == nullptr) return;
        // Headers the request itself owns: given twice they would make an
        // ambiguous request, or one another server reads differently.
        static constexpr std::array<std::string_view, 7> kOwned{
            "host",          "content-length",    "transfer-encoding", "connection",
            "if-none-match", "if-modified-since", "accept-encoding"};
        for (auto&& [key, value] : *headers) {
            const std::string name(key.str());
            const std::string where = context + text::quoted(name) + ": ";
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!isHeaderName(name)) {
                fail(key.source(), where + "not a header name (letters, digits and !#$%&'*+-.^_`|~)");
                continue;
            }
            if (std::find(kOwned.begin(), kOwned.end(), lower) != kOwned.end()) {
                fail(key.source(), where + "set by the request itself");
                continue;
            }
            if (lower == "authorization" && (!login.username.empty() || !login.token.empty())) {
                fail(key.source(), where + "a feed logs in one way: username, token-file or this header");
                continue;
            }
            if (std::any_of(login.headers.begin(), login.headers.end(), [&](const FeedLogin::Header& header) {
                    return std::equal(
                        header.name.begin(), header.name.end(), lower.begin(), lower.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
                })) {
                fail(key.source(), where + "given twice (header names ignore case)");
                continue;
            }
            std::optional<std::string> text;
            if (const toml::table* file = value.as_table()) {
                keysOf(*file, where, {"file"});
                if (const toml::node* path = file->get("file"))
                    text = secretAt(*path, where + "file: ", "header file", {1, true});
                else
                    fail(file->source(), where + "expected { file = \"PATH\" }");
            } else if (lower == "authorization" && value.is_string()) {
                fail(value.source(), where + "a secret is not written here: { file = \"PATH\" }");
            } else if (const std::string* literal = stringAt(value, where)) {
                const bool printable =
                    !literal->empty() && std::all_of(literal->begin(), literal->end(),
                                                     [](char c) { return c >= 0x20 && c < 0x7f; });
                if (printable)
                    text = *literal;
                else
                    fail(value.source(), where + "a header's value is one line of printable ASCII");
            }
            if (text) login.headers.push_back({name, std::move(*text)});
        }
    }

    static bool isHeaderName(std::string_view name) {
        constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
        return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [&](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   kMarks.find(c) != std::string_view::npos;
        });
    }

    std::string source_;
    std::string directory_;
    const ConfigPlaces& places_;
    std::vector<std::pair<std::uint32_t, std::string>> errors_;  // line, error
};

}  // namespace

SignalsConfigLoad parseSignalsConfig(std::string_view text, std::string_view source,
                                     std::string_view directory, const ConfigPlaces& places) {
    SignalsConfigLoad load;
    if (text.size() > kMaxConfigBytes) {
        load.errors.push_back(std::string(source) + ": larger than " +
                              std::to_string(kMaxConfigBytes / 1024) + " KiB; not a signals configuration");
        return load;
    }
    try {
        const toml::table root = toml::parse(text, source);
        return Reader(source, directory, places).read(root);
    } catch (const toml::parse_error& error) {
        // toml++ quotes what it stumbled on; escaped, the line stays one line.
        load.errors.push_back(std::string(source) + ":" + std::to_string(error.source().begin.line) + ": " +
                              text::utf8OrEscaped(std::string(error.description())));
        std::replace_if(
            load.errors.back().begin(), load.errors.back().end(),
            [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }, ' ');
        return load;
    }
}

SignalsConfigLoad loadSignalsConfig(const std::string& path, const ConfigPlaces& places) {
    SignalsConfigLoad load;
    // The path is outside text (an environment variable makes it): shown
    // escaped, so a line end or an escape sequence in it stays text.
    const std::string source = text::shown(path);
#ifdef _WIN32
    // Only a regular file (a disk file: not a pipe or a device).
    const HANDLE opened = ::CreateFileW(text::widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        load.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        load.errors.push_back(source + (load.missing ? ": cannot read: No such file or directory"
                                                     : ": cannot read: error " + std::to_string(error)));
        return load;
    }
    const std::unique_ptr<void, decltype(&::CloseHandle)> file(opened, &::CloseHandle);
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        load.errors.push_back(source + ": not a regular file");
        return load;
    }
    std::string text(kMaxConfigBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), text.data() + length, static_cast<DWORD>(text.size() - length), &got,
                        nullptr)) {
            load.errors.push_back(source + ": cannot read: error " + std::to_string(::GetLastError()));
            return load;
        }
        if (got == 0) break;
        length += got;
    }
#else
    // Without blocking, and only a regular file: a FIFO or a device in its
    // place must not hang the program that reads it.
    const posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        const int error = errno;
        load.missing = error == ENOENT;
        load.errors.push_back(source + ": cannot read: " + std::strerror(error));
        return load;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        load.errors.push_back(source + ": not a regular file");
        return load;
    }
    std::string text(kMaxConfigBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            load.errors.push_back(source + ": cannot read: " + std::strerror(errno));
            return load;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
#endif
    text.resize(length);
    return parseSignalsConfig(text, source, text::parentPath(path), places);
}

}  // namespace tavirel::sources
