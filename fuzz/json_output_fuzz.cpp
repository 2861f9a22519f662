// lampctl's --json output (cli/json_output.h) with any path and any info
// reply, and any serial and port in a lamp's record: always one line of
// valid JSON, each text as it is when it is UTF-8.
#include <algorithm>

#include "cli/json_output.h"
#include "fuzz/fuzz_check.h"
#include "text/outside_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const std::string path(fuzz::asText(data, size));
    LampInfo info{};
    std::copy_n(data, std::min(size, info.size()), info.begin());
    LampRecord record;
    record.index = 0;
    record.path = record.serial = record.port = record.id = path;
    const cli::LampStatus lamp{path, HidAttributes{0x0FC5, 0xB080}, layoutWord(info), info, record};

    // dump() throws on text that is not UTF-8, which would abort lampctl.
    const std::string status = cli::statusJson(lamp).dump();
    const std::string list = cli::listJson({record, record}).dump();
    FUZZ_CHECK(status.find('\n') == std::string::npos && list.find('\n') == std::string::npos);

    const auto statusAgain = nlohmann::json::parse(status);
    const auto listAgain = nlohmann::json::parse(list);
    const std::string shown = statusAgain["lamp"]["path"];
    FUZZ_CHECK(shown == text::utf8OrEscaped(path));
    FUZZ_CHECK(listAgain["lamps"][1]["path"] == shown);
    FUZZ_CHECK(statusAgain["lamp"]["serial"] == (path.empty() ? nlohmann::json() : nlohmann::json(shown)));
    FUZZ_CHECK(listAgain["lamps"][0]["id"] == shown);
    if (text::isUtf8(path)) FUZZ_CHECK(shown == path);
    return 0;
}
