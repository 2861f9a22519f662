// The local webhook's own cost: a PUT /signals/NAME from libcurl (one kept
// connection, as a CI job's client would reuse it) to the moment the host is
// called, and the whole round trip with the answer read. The host is a map,
// so the lamp's session and the lamp add their own time on top.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "signals/webhook/webhook_server.h"
#include "tests/webhook/http_client.h"
#include "tests/webhook/map_host.h"

namespace {

namespace fs = std::filesystem;
using namespace tavirel::webhook;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "bench-token-0123456789";

// Notes when set() is entered (on the server's thread).
class TimedHost : public testing::MapHost {
public:
    HostReply set(const SignalRequest& request) override {
        called.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        return MapHost::set(request);
    }
    std::atomic<Clock::rep> called{0};
};

struct Bench {
    Bench() {
        std::string pattern = (fs::temp_directory_path() / "tavirel-webhook-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        dir = pattern;
        std::ofstream(dir / "token") << kToken << "\n";
        fs::permissions(dir / "token", fs::perms::owner_read | fs::perms::owner_write);
        WebhookSettings settings;
        settings.port = 0;
        settings.tokenFile = dir / "token";
        auto started = WebhookServer::start(settings, host);
        if (!started.server) throw std::runtime_error(started.error);
        server = std::move(started.server);
        client = std::make_unique<testing::HttpClient>("127.0.0.1", server->port());
    }
    ~Bench() {
        server.reset();
        fs::remove_all(dir);
    }

    testing::HttpReply put() {
        return client->request(
            "PUT", "/signals/ci",
            {"Authorization: Bearer " + std::string(kToken), "Content-Type: application/json"},
            R"({"command": "red blink", "priority": 50, "for": "25m"})");
    }

    fs::path dir;
    TimedHost host;
    std::unique_ptr<WebhookServer> server;
    std::unique_ptr<testing::HttpClient> client;
};

void requestToHostCall(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto reply = bench.put();
        const Clock::time_point called{Clock::duration{bench.host.called.load(std::memory_order_acquire)}};
        if (reply.status != 200) state.SkipWithError("the webhook refused the request");
        state.SetIterationTime(std::chrono::duration<double>(called - start).count());
    }
}

void requestRoundTrip(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        if (bench.put().status != 200) state.SkipWithError("the webhook refused the request");
    }
}

BENCHMARK(requestToHostCall)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(requestRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
