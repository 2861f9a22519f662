// The webhook's real server on 127.0.0.1 (an ephemeral port), driven by
// libcurl and by a raw socket, in front of a host over a map: every refusal
// leaves the host untouched, a set/replace/end cycle reads back in order.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "signals/webhook/http_head.h"
#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "signals/webhook/webhook_server.h"
#include "tests/webhook/http_client.h"
#include "tests/webhook/map_host.h"

namespace tavirel::webhook {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HttpClient;
using testing::HttpReply;
using testing::MapHost;

constexpr std::string_view kToken = "s3cret-T0ken-for-the-tests";
const std::string kAuth = "Authorization: Bearer " + std::string(kToken);
const std::string kJson = "Content-Type: application/json";

class Webhook : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavirel-webhook-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "token") << kToken << "\n";
        fs::permissions(dir_ / "token", fs::perms::owner_read | fs::perms::owner_write);

        WebhookSettings settings;
        settings.port = 0;
        settings.tokenFile = dir_ / "token";
        settings.log = [this](std::string_view line) { log_ += std::string(line) + "\n"; };
        auto started = WebhookServer::start(settings, host_);
        ASSERT_TRUE(started.server) << started.error;
        server_ = std::move(started.server);
        ASSERT_NE(server_->port(), 0);
        client_ = std::make_unique<HttpClient>("127.0.0.1", server_->port());
    }
    void TearDown() override {
        server_.reset();
        // Nothing the server logged holds the token.
        EXPECT_EQ(log_.find(kToken), std::string::npos) << log_;
        fs::remove_all(dir_);
    }

    [[nodiscard]] std::string hostHeader() const { return "127.0.0.1:" + std::to_string(server_->port()); }

    HttpReply put(const std::string& name, const std::string& body) {
        return client_->request("PUT", "/signals/" + name, {kAuth, kJson}, body);
    }

    fs::path dir_;
    MapHost host_;
    std::string log_;
    std::unique_ptr<WebhookServer> server_;
    std::unique_ptr<HttpClient> client_;
};

struct Refusal {
    std::string what;
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::optional<std::string> body;
    long status;
    std::string error;
};

TEST_F(Webhook, RefusesBadRequestsAndChangesNothing) {
    ASSERT_EQ(put("held", R"({"command": "green on"})").status, 200);
    const json before = host_.state();
    host_.calls = 0;

    const std::string good = R"({"command": "red on"})";
    const std::string wrongToken = "Authorization: Bearer s3cret-T0ken-for-the-testS";
    const Refusal cases[] = {
        {"no token", "GET", "/state", {}, std::nullopt, 401, "missing or wrong token"},
        {"wrong token", "PUT", "/signals/ci", {wrongToken, kJson}, good, 401, "missing or wrong token"},
        {"token cut short",
         "GET",
         "/state",
         {"Authorization: Bearer s3cret"},
         std::nullopt,
         401,
         "missing or wrong token"},
        {"another scheme",
         "GET",
         "/state",
         {"Authorization: Basic " + std::string(kToken)},
         std::nullopt,
         401,
         "missing or wrong token"},
        {"no token on an unknown route", "GET", "/nothing", {}, std::nullopt, 401, "missing or wrong token"},
        {"bad JSON",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         "{\"command\": ",
         400,
         "body is not JSON (at byte 13)"},
        {"unknown field",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         R"({"command": "red on", "colour": 1})",
         400,
         "unknown field 'colour' (command, priority, for, lamp)"},
        {"bad command words",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         R"({"command": "red dance"})",
         400,
         "'command': unknown action 'dance' for red (on, blink or off)"},
        {"bad duration",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         R"({"command": "red on", "for": "soon"})",
         400,
         "'for': 'soon' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"bad name",
         "PUT",
         "/signals/a%20b",
         {kAuth, kJson},
         good,
         400,
         "bad signal name 'a b': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit"},
        {"name with a control byte",
         "DELETE",
         "/signals/a%1bb",
         {kAuth},
         std::nullopt,
         400,
         "bad signal name 'a\\x1bb': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit"},
        {"path below a name",
         "PUT",
         "/signals/ci/x",
         {kAuth, kJson},
         good,
         400,
         "bad signal name 'ci/x': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit"},
        {"unknown signal", "DELETE", "/signals/nope", {kAuth}, std::nullopt, 404, "no active signal 'nope'"},
        {"unknown route",
         "GET",
         "/lamp",
         {kAuth},
         std::nullopt,
         404,
         "unknown route '/lamp' (/state, /signals, /signals/NAME, /lamps)"},
        {"route echoed escaped",
         "GET",
         "/%1b[2J",
         {kAuth},
         std::nullopt,
         404,
         "unknown route '/\\x1b[2J' (/state, /signals, /signals/NAME, /lamps)"},
        {"method on a signal",
         "POST",
         "/signals/ci",
         {kAuth, kJson},
         good,
         405,
         "method 'POST' not allowed here (PUT, DELETE)"},
        {"method on the state",
         "PUT",
         "/state",
         {kAuth, kJson},
         good,
         405,
         "method 'PUT' not allowed here (GET)"},
        {"method on the list",
         "DELETE",
         "/signals",
         {kAuth},
         std::nullopt,
         405,
         "method 'DELETE' not allowed here (GET)"},
        {"no content type",
         "PUT",
         "/signals/ci",
         {kAuth},
         good,
         415,
         "the body must be JSON (Content-Type: application/json)"},
        {"not JSON",
         "PUT",
         "/signals/ci",
         {kAuth, "Content-Type: text/plain"},
         good,
         415,
         "the body must be JSON (Content-Type: application/json)"},
        {"long body",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         std::string(4097, ' '),
         413,
         "body longer than 4096 bytes"},
        {"very long body",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         std::string(1 << 20, ' '),
         413,
         "body longer than 4096 bytes"},
        {"no length",
         "PUT",
         "/signals/ci",
         {kAuth, kJson, "Transfer-Encoding: chunked"},
         good,
         411,
         "a PUT needs a Content-Length"},
        {"PUT without a body",
         "PUT",
         "/signals/ci",
         {kAuth, kJson},
         std::nullopt,
         411,
         "a PUT needs a Content-Length"},
        {"body on a GET", "GET", "/state", {kAuth, kJson}, good, 400, "GET takes no body"},
    };
    for (const Refusal& c : cases) {
        const HttpReply reply = client_->request(c.method, c.path, c.headers, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        const json answer = json::parse(reply.body, nullptr, false);
        EXPECT_EQ(answer, json({{"error", c.error}})) << c.what << ": " << reply.body;
        EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << c.what;
    }
    // Only the unknown signal reached the host, and it refused.
    EXPECT_EQ(host_.calls, 1);
    EXPECT_EQ(host_.state(), before);
}

// The heads real clients send: a media type with parameters, in any case, a
// header name in lower case, the scheme's case, two Content-Types (the
// first counts), and a body of exactly the largest size.
TEST_F(Webhook, TakesTheHeadersRealClientsSend) {
    const std::string good = R"({"command": "red on"})";
    struct Case {
        std::string what;
        std::vector<std::string> headers;
        std::string body;
        long status;
    };
    const Case cases[] = {
        {"a charset", {kAuth, "Content-Type: application/json; charset=utf-8"}, good, 200},
        {"a space before the parameter",
         {kAuth, "Content-Type: application/json ; charset=UTF-8"},
         good,
         200},
        {"a tab before the parameter", {kAuth, "Content-Type: application/json\t;x=y"}, good, 200},
        {"the type in capitals", {kAuth, "Content-Type: Application/JSON"}, good, 200},
        {"the header names in lower case",
         {"authorization: Bearer " + std::string(kToken), "content-type: application/json"},
         good,
         200},
        {"the scheme in lower case", {"Authorization: bearer " + std::string(kToken), kJson}, good, 200},
        {"two types, JSON first", {kAuth, kJson, "Content-Type: text/plain"}, good, 200},
        {"two types, JSON second", {kAuth, "Content-Type: text/plain", kJson}, good, 415},
        {"a longer type", {kAuth, "Content-Type: application/jsonp"}, good, 415},
        {"a type with a suffix", {kAuth, "Content-Type: application/json-patch+json"}, good, 415},
        {"a shorter type", {kAuth, "Content-Type: application/jso"}, good, 415},
        {"another JSON spelling", {kAuth, "Content-Type: text/json"}, good, 415},
        {"a body of exactly the largest size",
         {kAuth, kJson},
         good + std::string(kMaxBody - good.size(), ' '),
         200},
        {"a body a byte longer", {kAuth, kJson}, good + std::string(kMaxBody + 1 - good.size(), ' '), 413},
    };
    int taken = 0;
    for (const Case& c : cases) {
        const std::string name = "case" + std::to_string(&c - cases);
        const HttpReply reply = client_->request("PUT", "/signals/" + name, c.headers, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        if (c.status == 200) ++taken;
        EXPECT_EQ(host_.state()["signals"].size(), std::size_t(taken)) << c.what;
    }
}

TEST_F(Webhook, AnswersWhatHeadersTheRefusalNeeds) {
    const HttpReply unauthorised = client_->request("GET", "/state", {});
    EXPECT_NE(unauthorised.headers.find("WWW-Authenticate: Bearer"), std::string::npos)
        << unauthorised.headers;
    const HttpReply wrongMethod = client_->request("PATCH", "/signals/ci", {kAuth});
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_NE(wrongMethod.headers.find("Allow: PUT, DELETE"), std::string::npos) << wrongMethod.headers;
}

TEST_F(Webhook, SetsReplacesAndEndsSignals) {
    const json empty = json::parse(R"({"showing": null, "signals": []})");
    HttpReply reply = client_->request("GET", "/state", {kAuth});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json::parse(reply.body), empty);

    reply = put("ci", R"({"command": "red blink", "priority": 70, "for": "25m"})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(json::parse(reply.body), json::parse(R"({
        "showing": {"command": "red blink", "signal": "ci"},
        "signals": [{"name": "ci", "command": "red blink", "priority": 70, "ends_in": "25m"}]})"));

    reply = put("meeting", R"({"command": "--no-auto-off yellow on", "priority": 20})");
    EXPECT_EQ(reply.status, 200) << reply.body;

    // Replacing ci drops it below the meeting.
    reply = put("ci", R"({"command": "green on", "priority": 10})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    const json both = json::parse(R"({
        "showing": {"command": "--no-auto-off yellow on", "signal": "meeting"},
        "signals": [{"name": "meeting", "command": "--no-auto-off yellow on", "priority": 20, "ends_in": null},
                    {"name": "ci", "command": "green on", "priority": 10, "ends_in": null}]})");
    EXPECT_EQ(json::parse(reply.body), both);
    reply = client_->request("GET", "/state", {kAuth});
    EXPECT_EQ(json::parse(reply.body), both);
    reply = client_->request("GET", "/signals", {kAuth});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json::parse(reply.body), json({{"signals", both["signals"]}}));

    reply = client_->request("DELETE", "/signals/meeting", {kAuth});
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(json::parse(reply.body), json::parse(R"({
        "showing": {"command": "green on", "signal": "ci"},
        "signals": [{"name": "ci", "command": "green on", "priority": 10, "ends_in": null}]})"));

    reply = client_->request("DELETE", "/signals/ci", {kAuth});
    EXPECT_EQ(json::parse(reply.body), empty);
    reply = client_->request("DELETE", "/signals/ci", {kAuth});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(host_.calls, 6);

    EXPECT_NE(log_.find("PUT /signals/ci 200\n"), std::string::npos) << log_;
    EXPECT_NE(log_.find("DELETE /signals/ci 404\n"), std::string::npos) << log_;
}

TEST_F(Webhook, PassesOnWhatTheHostRefuses) {
    host_.refuseWith = "too many signals (at most 2)";
    HttpReply reply = put("ci", R"({"command": "red on"})");
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(json::parse(reply.body), json({{"error", "too many signals (at most 2)"}}));

    host_.refuseWith.reset();
    host_.failWith = "internal detail that stays inside";
    reply = put("ci", R"({"command": "red on"})");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(json::parse(reply.body), json({{"error", "the lamp's session failed to answer"}}));

    // The server carries on.
    host_.failWith.reset();
    EXPECT_EQ(put("ci", R"({"command": "red on"})").status, 200);
}

// Writes text to the server and reads its answer until the server closes or
// nothing more comes within the bound.
std::string exchangeRaw(unsigned short port, const std::string& text, int waitMs = 10'000) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
        for (int round = 0; round < 100; ++round) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

int connectTo(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// 16 clients that each send a request a byte at a time hold every slot: a
// real request beside them is served all the same (the oldest gives way),
// and a dripping client is closed once its request is 10 s old, however
// often its bytes come.
TEST_F(Webhook, SlowClientsGiveWayAndMeetTheDeadline) {
    const std::string head = "GET /state HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n";
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(connectTo(server_->port()));
        ASSERT_GE(slow.back(), 0);
        ASSERT_EQ(::send(slow.back(), head.data(), 5, MSG_NOSIGNAL), 5);
    }
    const std::string request = head + "\r\n";
    const std::string answer = exchangeRaw(server_->port(), request, 2'000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << "a real request beside 16 slow ones: " << answer;
    for (const int fd : slow) ::close(fd);

    const int dripping = connectTo(server_->port());
    ASSERT_GE(dripping, 0);
    const auto opened = std::chrono::steady_clock::now();
    bool closed = false;
    for (std::size_t sent = 0; sent < head.size() && !closed; ++sent) {
        closed = ::send(dripping, head.data() + sent, 1, MSG_NOSIGNAL) != 1;
        pollfd ready{dripping, POLLIN, 0};
        if (::poll(&ready, 1, 500) > 0) {
            char byte = 0;
            closed = ::recv(dripping, &byte, 1, 0) <= 0 || closed;
        }
    }
    const auto lasted = std::chrono::steady_clock::now() - opened;
    ::close(dripping);
    EXPECT_TRUE(closed) << "the dripping client was never closed";
    EXPECT_GE(lasted, std::chrono::seconds(9)) << "closed before its deadline";
    EXPECT_LE(lasted, std::chrono::seconds(15)) << "kept past its deadline";
}

TEST_F(Webhook, RefusesALongBodyFromItsHeadAlone) {
    // The head announces 100 MB and none of it is sent: the answer comes all
    // the same, and no "100 Continue" invites the body.
    const std::string head = "PUT /signals/ci HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n" +
                             kJson + "\r\nExpect: 100-continue\r\nContent-Length: 100000000\r\n\r\n";
    const std::string answer = exchangeRaw(server_->port(), head);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with(R"({"error":"body longer than 4096 bytes"})")) << answer;

    // No token: refused before the body as well.
    const std::string noToken = "PUT /signals/ci HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kJson +
                                "\r\nContent-Length: 100000000\r\n\r\n";
    EXPECT_TRUE(exchangeRaw(server_->port(), noToken).starts_with("HTTP/1.1 401 "));
    EXPECT_EQ(host_.calls, 0);
}

// The door: a request that names another host is not served (a page that
// DNS rebinding points here); one whose end is ambiguous is refused; every
// connection ends with its answer.
TEST_F(Webhook, ServesOnlyItsOwnHostAndUnambiguousRequests) {
    const std::string port = std::to_string(server_->port());
    const std::string get = "GET /state HTTP/1.1\r\n" + kAuth + "\r\nHost: ";
    struct Door {
        const char* what;
        std::string request;
        const char* status;
        const char* error;
    };
    const std::string hidden = "PUT /signals/hidden HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + kAuth +
                               "\r\n" + kJson + "\r\nContent-Length: 22\r\n\r\n{\"command\": \"red on\"}";
    const std::string put =
        "PUT /signals/ci HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + kAuth + "\r\n" + kJson;
    const Door cases[] = {
        {"a foreign name", get + "rebind.example:" + port + "\r\n\r\n", "421", ""},
        {"the right name, another port", get + "127.0.0.1:1\r\n\r\n", "421", ""},
        {"no port", get + "localhost\r\n\r\n", "421", ""},
        {"two Content-Lengths that differ",
         put + "\r\nContent-Length: 22\r\nContent-Length: 0\r\n\r\n{\"command\": \"red on\"}" + hidden, "400",
         "two Content-Lengths that differ"},
        {"Content-Length and Transfer-Encoding",
         put + "\r\nContent-Length: 22\r\nTransfer-Encoding: chunked\r\n\r\n{\"command\": \"red on\"}" +
             hidden,
         "400", "both a Content-Length and a Transfer-Encoding"},
    };
    for (const Door& c : cases) {
        const std::string answer = exchangeRaw(server_->port(), c.request);
        EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " "))
            << c.what << ": " << answer;
        if (*c.error != '\0') {
            EXPECT_TRUE(answer.ends_with(json{{"error", c.error}}.dump())) << c.what << ": " << answer;
        }
        // One answer, then the connection closes: nothing after it is read.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << ": " << answer;
    }
    EXPECT_EQ(host_.calls, 0) << "nothing reached the host";
    const std::string refused = exchangeRaw(server_->port(), get + "rebind.example:" + port + "\r\n\r\n");
    EXPECT_TRUE(refused.ends_with(json{
        {"error",
         "this server does not answer to host 'rebind.example:" + port +
             "' (localhost, 127.0.0.1, [::1] or the address it listens "
             "on, with the port)"}}.dump()))
        << refused;

    for (const std::string& name : {"localhost:" + port, "127.0.0.1:" + port, "LocalHost:" + port}) {
        const std::string answer = exchangeRaw(server_->port(), get + name + "\r\n\r\n");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << name << ": " << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << name << ": " << answer;
    }
}

// What the webhook cannot read. A head over kMaxHead bytes is refused with
// JSON, as the Windows listener refuses it; what libmicrohttpd refuses itself
// (a malformed line, an HTTP version it does not speak, a Content-Length
// beyond 64 bits, a head beyond what it keeps for a connection) has its
// status, and the log says so in a line of its own words, none of the page.
TEST_F(Webhook, RefusesWhatItCannotReadWithAPlainLogLine) {
    const std::string start = "GET /state HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n";
    const auto padded = [&](std::size_t bytes) {
        return start + "X-Pad: " + std::string(bytes, 'a') + "\r\n\r\n";
    };
    struct Unread {
        const char* what;
        std::string request;
        const char* status;
        const char* error;  // the JSON error, when the answer is the webhook's own
    };
    const Unread cases[] = {
        {"a head within the bound", padded(kMaxHead - 512), "200", ""},
        {"a head over the bound", padded(kMaxHead + 512), "431", "request head too long"},
        {"a head beyond what libmicrohttpd keeps", padded(40'000), "431", nullptr},
        {"a header line without a colon", start + "NoColon\r\n\r\n", "400", nullptr},
        {"HTTP/2.0", "GET /state HTTP/2.0\r\nHost: " + hostHeader() + "\r\n\r\n", "505", nullptr},
        {"HTTP/0.9", "GET /state HTTP/0.9\r\nHost: " + hostHeader() + "\r\n\r\n", "505", nullptr},
        {"a Content-Length beyond 64 bits",
         "PUT /signals/ci HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n" + kJson +
             "\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "413", nullptr},
        {"a Content-Length that is no number",
         "PUT /signals/ci HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n" + kJson +
             "\r\nContent-Length: 12a\r\n\r\n",
         "400", nullptr},
    };
    for (const Unread& c : cases) {
        log_.clear();
        const std::string answer = exchangeRaw(server_->port(), c.request);
        EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " "))
            << c.what << ": " << answer;
        if (c.error != nullptr && *c.error != '\0') {
            EXPECT_TRUE(answer.ends_with(json{{"error", c.error}}.dump())) << c.what << ": " << answer;
            EXPECT_EQ(log_, std::string("GET /state ") + c.status + "\n") << c.what;
        } else if (c.error == nullptr) {
            // libmicrohttpd may say first why, in words of its own.
            EXPECT_TRUE(log_.ends_with(std::string("webhook: refused a request it could not read (") +
                                       c.status + "); the connection is closed\n"))
                << c.what << ": " << log_;
        }
        EXPECT_EQ(log_.find('<'), std::string::npos) << c.what << ": " << log_;
    }
    EXPECT_EQ(host_.calls, 0) << "nothing was set or ended";
}

// Clients that send their request and half-close (as nc -N does) hold no
// slot once answered: with every slot once taken so, a request beside them
// is answered at once, not after the idle timeout.
TEST_F(Webhook, HalfClosingClientsHoldNoSlot) {
    const std::string request = "GET /state HTTP/1.1\r\nHost: " + hostHeader() + "\r\n" + kAuth + "\r\n\r\n";
    std::vector<int> clients;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server_->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        ::shutdown(fd, SHUT_WR);
        clients.push_back(fd);
    }
    // Each is answered, and then closed by the server.
    for (const int fd : clients) {
        std::string answer;
        for (int round = 0; round < 100; ++round) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 3'000) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                answer += got == 0 ? "<closed>" : "<error>";
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
        EXPECT_TRUE(answer.ends_with("<closed>")) << "the server closed it after the answer: " << answer;
        ::close(fd);
    }
    EXPECT_EQ(client_->request("GET", "/state", {kAuth}).status, 200);
}

TEST(HostRule, TheListenAddressAndLoopbackNamesWithThePort) {
    const HostRule loopback{"127.0.0.1", 8787, false};
    const HostRule ipv6{"::1", 8787, false};
    const HostRule everywhere{"0.0.0.0", 8787, false};
    const HostRule lan{"192.168.1.5", 80, false};
    struct Case {
        const char* host;
        const HostRule& rule;
        bool accepted;
    };
    const Case cases[] = {
        {"127.0.0.1:8787", loopback, true},
        {"localhost:8787", loopback, true},
        {"LOCALHOST:8787", loopback, true},
        {"[::1]:8787", loopback, true},
        {"[::1]:8787", ipv6, true},
        {"localhost:8788", loopback, false},
        {"localhost", loopback, false},
        {"localhost:", loopback, false},
        {"evil.example:8787", loopback, false},
        {"localhost.evil.example:8787", loopback, false},
        {"127.0.0.1:8787:8787", loopback, false},
        {"[::1:8787", loopback, false},
        {"[::1]x:8787", loopback, false},
        {"::1:8787", loopback, false},
        {"", loopback, false},
        {"192.168.1.5:8787", everywhere, true},
        {"[fe80::1]:8787", everywhere, true},
        {"buildlight.local:8787", everywhere, false},
        {"256.1.1.1:8787", everywhere, false},
        {"192.168.1.5", lan, true},
        {"192.168.1.5:80", lan, true},
        {"192.168.1.6", lan, false},
        {"localhost:087878", loopback, false},
        {"7.5.0.15:08787", everywhere, false},
        {"localhost:74323", loopback, false},  // 8787 past 65535: no wrap
        {"localhost:+8787", loopback, false},
    };
    for (const Case& c : cases) EXPECT_EQ(hostAccepted(c.host, c.rule), c.accepted) << c.host;
}

// The real curl binary with args, as docs/signals.md shows it: its output
// (the status line last, from -w), or "exit N" when it failed.
std::string runCurl(std::vector<std::string> args) {
    args.insert(args.begin(), {"curl", "-sS", "--max-time", "10", "--noproxy", "*", "-w", "\n%{http_code}"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) return "cannot run curl";
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
    return output;
}

TEST_F(Webhook, AnswersTheDocumentedCurlCommands) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
    const std::string auth = "Authorization: Bearer " + std::string(kToken);
    EXPECT_EQ(runCurl({"-X", "PUT", "--json", R"({"command": "red blink", "priority": 60, "for": "25m"})",
                       "-H", auth, base + "/signals/deploy"}),
              R"({"showing":{"command":"red blink","signal":"deploy"},)"
              R"("signals":[{"command":"red blink","ends_in":"25m","name":"deploy","priority":60}]})"
              "\n200");
    EXPECT_EQ(runCurl({"-H", auth, base + "/state"}),
              R"({"showing":{"command":"red blink","signal":"deploy"},)"
              R"("signals":[{"command":"red blink","ends_in":"25m","name":"deploy","priority":60}]})"
              "\n200");
    EXPECT_EQ(runCurl({"-X", "DELETE", "-H", auth, base + "/signals/deploy"}),
              R"({"showing":null,"signals":[]})"
              "\n200");
    // The older spelling of the PUT, and curl's default form type refused.
    EXPECT_EQ(runCurl({"-X", "PUT", "-H", "Content-Type: application/json", "--data-binary",
                       R"({"command": "green on"})", "-H", auth, base + "/signals/ci"}),
              R"({"showing":{"command":"green on","signal":"ci"},)"
              R"("signals":[{"command":"green on","ends_in":null,"name":"ci","priority":50}]})"
              "\n200");
    EXPECT_EQ(runCurl({"-X", "PUT", "-d", R"({"command": "green on"})", "-H", auth, base + "/signals/ci"}),
              R"j({"error":"the body must be JSON (Content-Type: application/json)"})j"
              "\n415");
}

TEST_F(Webhook, StartRefusesWhatItCannotServe) {
    MapHost host;
    WebhookSettings settings;
    settings.port = 0;
    settings.tokenFile = dir_ / "missing";
    EXPECT_EQ(WebhookServer::start(settings, host).error,
              "cannot open token file '" + (dir_ / "missing").string() + "': No such file or directory");
    settings.tokenFile = dir_ / "token";
    settings.address = "localhost";
    EXPECT_EQ(WebhookServer::start(settings, host).error,
              "cannot listen on 'localhost': not a literal IPv4 or IPv6 address");
    settings.address = "192.0.2.1";  // TEST-NET-1: no address of this machine
    EXPECT_EQ(
        WebhookServer::start(settings, host).error,
        "cannot listen on 192.0.2.1 in plain HTTP: it is beyond loopback, where the token would cross the "
        "network unencrypted (give tls-cert and tls-key, or plain-http = true)");
    settings.plainHttp = true;
    EXPECT_EQ(WebhookServer::start(settings, host).error,
              "cannot listen on 192.0.2.1 port 0 (in use, or not this machine's address)");
    settings.plainHttp = false;
    settings.address = "127.0.0.1";
    settings.port = server_->port();
    EXPECT_EQ(WebhookServer::start(settings, host).error, "cannot listen on 127.0.0.1 port " +
                                                              std::to_string(server_->port()) +
                                                              " (in use, or not this machine's address)");
    EXPECT_EQ(host.calls, 0);
}

// Beyond loopback the webhook speaks TLS (or plain HTTP only when told), and
// says at start what it listens on and how.
TEST_F(Webhook, ServesTlsBeyondLoopback) {
    const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
        " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no openssl to make a certificate";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    MapHost host;
    WebhookSettings settings;
    settings.address = "0.0.0.0";
    settings.port = 0;
    settings.tokenFile = dir_ / "token";
    settings.tlsCert = cert;
    settings.tlsKey = key;
    std::string said;
    settings.log = [&said](std::string_view line) { said += std::string(line) + "\n"; };
    auto started = WebhookServer::start(settings, host);
    ASSERT_TRUE(started.server) << started.error;
    const std::string port = std::to_string(started.server->port());
    EXPECT_EQ(said, "webhook: listening on https://0.0.0.0:" + port + " (TLS)\n");
    EXPECT_EQ(runCurl({"--cacert", cert, "-H", kAuth, "https://127.0.0.1:" + port + "/state"}),
              "{\"showing\":null,\"signals\":[]}\n200");
    EXPECT_EQ(runCurl({"http://127.0.0.1:" + port + "/state"}).substr(0, 4), "exit") << "no plain HTTP";
    started.server.reset();

    fs::permissions(key, fs::perms::others_read, fs::perm_options::add);
    EXPECT_EQ(WebhookServer::start(settings, host).error,
              "key file '" + key + "' can be read or written by others (chmod o-rw it)");
    settings.tlsKey.clear();
    EXPECT_EQ(WebhookServer::start(settings, host).error,
              "TLS needs both a certificate and its key (tls-cert and tls-key)");
    settings.tlsCert.clear();
    settings.plainHttp = true;
    said.clear();
    started = WebhookServer::start(settings, host);
    ASSERT_TRUE(started.server) << started.error;
    EXPECT_EQ(said,
              "webhook: listening on http://0.0.0.0:" + std::to_string(started.server->port()) +
                  " (plain HTTP beyond loopback, as plain-http = true says: the token crosses the network "
                  "unencrypted)\n");
}

TEST_F(Webhook, ListensOnIpv6LoopbackWhenAsked) {
    MapHost host;
    WebhookSettings settings;
    settings.address = "::1";
    settings.port = 0;
    settings.tokenFile = dir_ / "token";
    auto started = WebhookServer::start(settings, host);
    if (!started.server) GTEST_SKIP() << "no IPv6 loopback here: " << started.error;
    HttpClient client("[::1]", started.server->port());
    const HttpReply reply = client.request("GET", "/state", {kAuth});
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(json::parse(reply.body, nullptr, false), json::parse(R"({"showing": null, "signals": []})"));
}

}  // namespace
}  // namespace tavirel::webhook
