// lampctl's command line (cli/command_line.h): every argv is either one
// invocation or one error, printable and short, and a lamp operation is one
// of the core's.
#include "cli/command_line.h"
#include "fuzz/fuzz_check.h"
#include "text/outside_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const auto args = fuzz::asArguments(fuzz::asText(data, size));
    const cli::ParseResult parsed = cli::parseCommandLine(args);
    FUZZ_CHECK(parsed.invocation.has_value() == parsed.error.empty());
    // The error is printed as it is: every word in it escaped and cut.
    FUZZ_CHECK(!text::hasControlCharacter(parsed.error) && text::isUtf8(parsed.error));
    // One word at most, of kShownBytes bytes each written as up to four.
    FUZZ_CHECK(parsed.error.size() <= 4 * text::kShownBytes + 256);
    if (parsed.invocation && parsed.invocation->request == cli::Request::Operation) {
        FUZZ_CHECK(static_cast<std::size_t>(parsed.invocation->operation) < kOperations.size());
    }
    return 0;
}
