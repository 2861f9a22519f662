// Durations (lamp/duration.h) as --for, the timed commands and the signals
// configuration take them: an accepted one is positive, at most a week, and
// reads back the same from its written form; a refusal is one short line.
#include "fuzz/fuzz_check.h"
#include "lamp/duration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const DurationParse parsed = parseDuration(fuzz::asText(data, size));
    FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
    if (!parsed.value) {
        FUZZ_CHECK(std::all_of(parsed.error.begin(), parsed.error.end(),
                               [](char c) { return c >= 0x20 && c <= 0x7e; }));
        return 0;
    }
    FUZZ_CHECK(parsed.value->count() > 0 && *parsed.value <= kLongestDuration);
    const DurationParse again = parseDuration(formatDuration(*parsed.value));
    FUZZ_CHECK(again.value && *again.value == *parsed.value);
    return 0;
}
