// The one grammar of lamp command words (lamp/command_words.h), which reads
// lampctl's arguments, tavirel-mqtt's command payloads and hand-over
// operations: each input gives one command or one error, and an accepted
// command reads the same when written back in its canonical words.
#include "fuzz/fuzz_check.h"
#include "lamp/command_words.h"

namespace {

using namespace tavirel;

void checkParsed(const ParsedCommand& parsed) {
    FUZZ_CHECK(parsed.command.has_value() == parsed.error.empty());
    if (!parsed.command) return;
    FUZZ_CHECK(static_cast<std::size_t>(parsed.command->operation) < kOperations.size());
    const std::string canonical = std::string(parsed.command->autoOff ? "" : "--no-auto-off ") +
                                  std::string(describe(parsed.command->operation).token);
    const ParsedCommand again = parseCommandText(canonical);
    FUZZ_CHECK(again.command && *again.command == *parsed.command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    // Split on white space, no word holds a line break, so neither does the
    // error that quotes it. (Words from argv may hold one, and so may the
    // error that quotes them: what prints it must escape it.)
    const ParsedCommand fromText = parseCommandText(text);
    checkParsed(fromText);
    FUZZ_CHECK(fromText.error.find('\n') == std::string::npos);
    const auto words = fuzz::asArguments(text);
    checkParsed(parseCommandWords(words));
    const ParsedCommand operation = parseOperationText(text);
    checkParsed(operation);
    if (operation.command) FUZZ_CHECK(operation.command->autoOff);
    return 0;
}
