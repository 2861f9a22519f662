// The words a tray and its clients exchange on the session bus
// (handover/protocol.h): an operation, a picture, a result. Each accepted
// word is exactly the name it stands for.
#include "fuzz/fuzz_check.h"
#include "handover/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view word = fuzz::asText(data, size);
    if (const auto operation = handover::operationFromToken(word)) {
        FUZZ_CHECK(handover::operationToken(*operation) == word);
    }
    if (const auto picture = handover::pictureFromName(word)) FUZZ_CHECK(pictureName(*picture) == word);
    if (const auto result = handover::resultFromName(word)) FUZZ_CHECK(handover::resultName(*result) == word);
    return 0;
}
