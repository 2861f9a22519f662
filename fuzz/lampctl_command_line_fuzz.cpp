// lampctl's command line (cli/command_line.h): every argv is either one
// invocation or one error, printable and short, and a lamp operation is one
// of the core's; a line of words alone, which skips the option parser, reads
// as the parser reads the same words after "--".
#include <algorithm>
#include <vector>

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
    const bool wordsAlone =
        std::none_of(args.begin(), args.end(), [](std::string_view arg) { return arg.starts_with('-'); });
    if (parsed.invocation && wordsAlone) {
        std::vector<std::string_view> through{"--"};
        through.insert(through.end(), args.begin(), args.end());
        const cli::ParseResult again = cli::parseCommandLine(through);
        FUZZ_CHECK(again.invocation.has_value());
        const cli::Invocation& a = *parsed.invocation;
        const cli::Invocation& b = *again.invocation;
        FUZZ_CHECK(a.request == b.request && a.operation == b.operation && a.autoOff == b.autoOff &&
                   a.json == b.json && a.direct == b.direct && a.lamps.empty() && b.lamps.empty() &&
                   a.showRecords == b.showRecords && a.lasting == b.lasting);
    }
    return 0;
}
