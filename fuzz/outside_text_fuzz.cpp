// text/outside_text.h: what a log line shows is printable ASCII, what JSON
// gets is UTF-8, and the UTF-8 check agrees with nlohmann-json's writer.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "text/outside_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view input = fuzz::asText(data, size);

    const std::string logged = text::forLog(input);
    for (char c : logged) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    FUZZ_CHECK(logged.size() <= 4 * text::kLoggedBytes + 3);

    const bool utf8 = text::isUtf8(input);
    bool written = true;
    try {
        (void)nlohmann::json(std::string(input)).dump();
    } catch (const nlohmann::json::type_error&) {
        written = false;
    }
    FUZZ_CHECK(utf8 == written);

    const std::string escaped = text::utf8OrEscaped(input);
    FUZZ_CHECK(text::isUtf8(escaped));
    if (utf8) FUZZ_CHECK(escaped == input);
    return 0;
}
