// What the Windows webhook listener reads off its socket before the routes:
// a request head of any bytes. It is read or refused, never both; a refusal
// is one line with a status the listener answers with; a head that is read
// has a method, a path that starts with '/', no control character in its
// fields, and the end of the head is found exactly where it is. Then its
// header fields as both servers give them to the routes (the first of each,
// and whether another Content-Length differs): the head's refusal is one of
// the statuses routes.h names, with a JSON error; where the body's end is
// in doubt it is refused; and a head let through announces no body, or a
// PUT's Content-Length of at most kMaxBody, which the listener then reads.
#include "fuzz/fuzz_check.h"
#include "signals/webhook/http_head.h"
#include "signals/webhook/request_body.h"
#include "signals/webhook/routes.h"
#include "text/outside_text.h"

#include <algorithm>
#include <charconv>

using namespace tavirel::webhook;

namespace {

class NoHost : public SignalHost {
public:
    HostReply set(const SignalRequest&) override { return {HostReply::Outcome::Done, {}, {}}; }
    HostReply end(const std::string&) override { return {HostReply::Outcome::NoSuchSignal, {}, {}}; }
    nlohmann::json state() override { return nlohmann::json::object(); }
};

void checkRoutes(const RequestHead& request) {
    const Head head = routesHead(request);

    NoHost signals;
    Routes routes{"fuzz-token-0123456789", signals};
    routes.acceptHosts({"127.0.0.1", 8787, false});
    if (const auto refusal = routes.refuseHead(head)) {
        constexpr unsigned kStatuses[] = {400, 401, 404, 405, 411, 413, 415, 421};
        FUZZ_CHECK(std::ranges::find(kStatuses, refusal->status) != std::end(kStatuses));
        const auto reply = nlohmann::json::parse(refusal->body, nullptr, false);
        FUZZ_CHECK(reply.is_object() && reply.contains("error") && reply["error"].is_string());
        FUZZ_CHECK(refusal->status != 405 || !refusal->allow.empty());
        return;
    }
    FUZZ_CHECK(!head.lengthsDiffer && !(head.chunked && head.contentLength));
    FUZZ_CHECK(!head.chunked);
    // A length the listener can read whole: 0 but for a PUT.
    std::size_t length = 0;
    if (head.contentLength) {
        const char* const first = head.contentLength->data();
        const char* const last = first + head.contentLength->size();
        const auto [end, problem] = std::from_chars(first, last, length);
        FUZZ_CHECK(problem == std::errc{} && end == last);
    }
    if (head.method == "PUT")
        FUZZ_CHECK(head.contentLength && length <= kMaxBody);
    else
        FUZZ_CHECK(length == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = tavirel::fuzz::asText(data, size);
    const HeadRead read = readRequestHead(input);
    FUZZ_CHECK(read.head.has_value() == read.error.empty());
    if (!read.head) {
        FUZZ_CHECK(read.status == 400 || read.status == 505);
        FUZZ_CHECK(!tavirel::text::hasControlCharacter(read.error));
    } else {
        FUZZ_CHECK(input.size() <= kMaxHead);
        FUZZ_CHECK(!read.head->method.empty() && read.head->path.starts_with('/'));
        for (const auto& [name, value] : read.head->fields) {
            FUZZ_CHECK(!name.empty() &&
                       std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
            FUZZ_CHECK(std::none_of(value.begin(), value.end(),
                                    [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7f; }));
        }
        checkRoutes(*read.head);
    }
    if (const auto end = endOfHead(input)) {
        FUZZ_CHECK(*end <= input.size() && input[*end - 1] == '\n');
        FUZZ_CHECK(!endOfHead(input.substr(0, *end - 1)));
    }
    return 0;
}
