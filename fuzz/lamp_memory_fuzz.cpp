// What lampctl kept of a lamp (cli/lamp_memory.h), as read back from its
// file: the first line of the input is the device instance the reader
// expects, the rest the file. A file is taken only as lampctl writes it, so
// whatever is taken writes back to the very same text.
#include "cli/lamp_memory.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string_view input = fuzz::asText(data, size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    const std::string_view identity = input.substr(0, newline);
    const std::string_view file = input.substr(newline + 1);
    const auto lights = cli::lightsFromMemory(file, identity);
    if (!lights) return 0;
    FUZZ_CHECK(cli::memoryText(identity, *lights) == file);
    return 0;
}
