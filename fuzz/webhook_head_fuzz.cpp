// What the Windows webhook listener reads off its socket before the routes:
// a request head of any bytes. It is read or refused, never both; a refusal
// is one line with a status the listener answers with; a head that is read
// has a method, a path that starts with '/', no control character in its
// fields, and the end of the head is found exactly where it is.
#include "fuzz/fuzz_check.h"
#include "signals/webhook/http_head.h"
#include "text/outside_text.h"

#include <algorithm>

using namespace tavirel::webhook;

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
    }
    if (const auto end = endOfHead(input)) {
        FUZZ_CHECK(*end <= input.size() && input[*end - 1] == '\n');
        FUZZ_CHECK(!endOfHead(input.substr(0, *end - 1)));
    }
    return 0;
}
