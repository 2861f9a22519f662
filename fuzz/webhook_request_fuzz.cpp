// What reaches the local webhook from outside: a signal's name (from the
// path) and a PUT's body, as NAME NUL BODY (no NUL: the name "ci"). Each
// gives one request or one error; an error is one line of valid UTF-8; an
// accepted request is within its bounds; and the routes pass the host
// exactly the request the body reads as, or nothing at all.
#include "fuzz/fuzz_check.h"
#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "text/outside_text.h"

#include <algorithm>

namespace {

using namespace tavirel;
using namespace tavirel::webhook;

constexpr std::string_view kToken = "fuzz-token-0123456789";

class RecordingHost : public SignalHost {
public:
    HostReply set(const SignalRequest& request) override {
        received = request;
        return {HostReply::Outcome::Done, {}, nlohmann::json::object()};
    }
    HostReply end(const std::string&) override { return {HostReply::Outcome::NoSuchSignal, {}, {}}; }
    nlohmann::json state() override { return nlohmann::json::object(); }

    std::optional<SignalRequest> received;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    const auto split = input.find('\0');
    const std::string name(split == std::string_view::npos ? std::string_view("ci") : input.substr(0, split));
    const std::string_view body = split == std::string_view::npos ? input : input.substr(split + 1);

    const ReadRequest read = readSignalRequest(name, body);
    FUZZ_CHECK(read.request.has_value() == read.error.empty());
    FUZZ_CHECK(text::isUtf8(read.error) && !text::hasControlCharacter(read.error));
    // One echoed word at most, cut at text::kShownBytes bytes, each at most
    // four characters (\xNN) once escaped, in a sentence of its own.
    FUZZ_CHECK(read.error.size() <= 4 * text::kShownBytes + 200);
    if (read.request) {
        FUZZ_CHECK(body.size() <= kMaxBody);
        FUZZ_CHECK(read.request->name == name && webhook::signalNameProblem(name).empty());
        // The webhook only narrows the session's rule for a name.
        FUZZ_CHECK(name.size() <= kLongestSignalName && std::ranges::all_of(name, signalNameCharacter));
        FUZZ_CHECK(static_cast<std::size_t>(read.request->command.operation) < kOperations.size());
        FUZZ_CHECK(!read.request->priority ||
                   (*read.request->priority >= kMinPriority && *read.request->priority <= kMaxPriority));
        FUZZ_CHECK(!read.request->lasting || read.request->lasting->count() > 0);
        // The lamps, as the one selector grammar reads them: none empty.
        FUZZ_CHECK(std::ranges::none_of(read.request->lamps, [](const LampSelector& lamp) {
            return lamp.text.empty() || (lamp.kind != LampSelector::Kind::All &&
                                         lamp.kind != LampSelector::Kind::Index && lamp.value.empty());
        }));
    }

    RecordingHost host;
    Routes routes{std::string(kToken), host};
    const std::string path = "/signals/" + name;
    const std::string authorization = "Bearer " + std::string(kToken);
    const std::string length = std::to_string(body.size());
    const Head head{"PUT", path, authorization, "application/json", length, false, std::nullopt, false};
    if (const auto refusal = routes.refuseHead(head)) {
        FUZZ_CHECK(!read.request);
        FUZZ_CHECK(refusal->status == 400 || refusal->status == 413);
        return 0;
    }
    const Answer answer = routes.answer(head, body);
    FUZZ_CHECK(host.received == read.request);
    FUZZ_CHECK(answer.status == (read.request ? 200U : 400U));
    const auto reply = nlohmann::json::parse(answer.body, nullptr, false);
    FUZZ_CHECK(reply.is_object());
    if (!read.request) FUZZ_CHECK(reply.value("error", "") == read.error);
    return 0;
}
