// The words a tray and its clients exchange on the session bus: an
// operation, a picture, a result, a light's state (lamp/operations.h,
// lamp/command_result.h, lamp/lights.h). Each accepted word is exactly the
// name it stands for.
#include "fuzz/fuzz_check.h"
#include "lamp/command_result.h"
#include "lamp/lights.h"
#include "lamp/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view word = fuzz::asText(data, size);
    if (const OperationInfo* operation = operationForToken(word)) FUZZ_CHECK(operation->token == word);
    if (const auto picture = pictureFromName(word)) FUZZ_CHECK(pictureName(*picture) == word);
    if (const auto result = resultFromName(word)) FUZZ_CHECK(resultName(*result) == word);
    if (const auto state = lightStateFromName(word)) FUZZ_CHECK(lightStateName(*state) == word);
    return 0;
}
