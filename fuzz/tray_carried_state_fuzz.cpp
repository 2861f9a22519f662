// The text the Linux tray carries across its restart in place, read from an
// environment variable any parent may set (qt/carried_state.h): accepted
// only as the exact text the tray writes.
#include "fuzz/fuzz_check.h"
#include "qt/carried_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view text = fuzz::asText(data, size);
    if (const auto state = qt::decodeCarriedState(text)) FUZZ_CHECK(qt::encodeCarriedState(*state) == text);
    return 0;
}
