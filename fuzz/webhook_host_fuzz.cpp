// A request's Host header at the local webhook (signals/webhook/routes.h):
// a Host is taken only when it names the listen address or a loopback name
// with the port — never a name a DNS record of someone else's could make
// point here — and the routes refuse with 421 exactly what the rule refuses,
// before anything reaches the host.
#include "fuzz/fuzz_check.h"
#include "signals/webhook/routes.h"

#include <algorithm>
#include <cctype>

namespace {

using namespace tavirel;
using namespace tavirel::webhook;

constexpr std::string_view kToken = "fuzz-token-0123456789";

class NoHost : public SignalHost {
public:
    HostReply set(const SignalRequest&) override { return {HostReply::Outcome::Done, {}, {}}; }
    HostReply end(const std::string&) override { return {HostReply::Outcome::NoSuchSignal, {}, {}}; }
    nlohmann::json state() override {
        ++calls;
        return nlohmann::json::object();
    }
    int calls = 0;
};

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view host = fuzz::asText(data, size);
    const HostRule loopback{"127.0.0.1", 8787, false};
    const HostRule everywhere{"0.0.0.0", 8787, false};
    const bool onLoopback = hostAccepted(host, loopback);
    if (onLoopback) {
        const std::string name = lowered(host.substr(0, host.size() - 5));
        FUZZ_CHECK(host.ends_with(":8787"));
        FUZZ_CHECK(name == "localhost" || name == "127.0.0.1" || name == "[::1]");
    }
    if (hostAccepted(host, everywhere)) {
        // Any literal address, never a name: no letter but hex digits in
        // brackets, and "localhost".
        FUZZ_CHECK(host.ends_with(":8787"));
        const std::string name = lowered(host.substr(0, host.size() - 5));
        FUZZ_CHECK(
            name == "localhost" || name.starts_with('[') ||
            std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }));
    }

    NoHost signals;
    Routes routes{std::string(kToken), signals};
    routes.acceptHosts(loopback);
    const std::string authorization = "Bearer " + std::string(kToken);
    const Head head{"GET", "/state", authorization, std::nullopt, std::nullopt, false, host, false};
    const auto refusal = routes.refuseHead(head);
    FUZZ_CHECK(refusal.has_value() != onLoopback);
    if (refusal) {
        FUZZ_CHECK(refusal->status == 421);
        return 0;
    }
    FUZZ_CHECK(routes.answer(head, "").status == 200 && signals.calls == 1);
    return 0;
}
