// Lamp selectors (lamp/lamp_selector.h) as --lamp takes them: a parse gives
// selectors or one line, each selector reads back the same from the text it
// was written as, and the choice among three lamps names each lamp at most
// once, or refuses in one line having chosen none.
#include "fuzz/fuzz_check.h"
#include "lamp/lamp_selector.h"
#include "text/outside_text.h"

namespace {

bool oneLine(const std::string& text) {
    return !text.empty() && !tavirel::text::hasControlCharacter(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    const SelectorParse parsed = parseSelectors(fuzz::asText(data, size));
    FUZZ_CHECK(parsed.selectors.empty() != parsed.error.empty());
    if (parsed.selectors.empty()) {
        FUZZ_CHECK(oneLine(parsed.error));
        return 0;
    }
    for (const LampSelector& selector : parsed.selectors) {
        const SelectorParse again = parseSelectors(selector.text);
        FUZZ_CHECK(again.selectors.size() == 1 && again.selectors[0] == selector);
        FUZZ_CHECK(selector.kind != LampSelector::Kind::Index || selector.index <= kMaxLampIndex);
    }
    std::vector<LampRecord> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].index = i;
        records[i].path = "/dev/hidraw" + std::to_string(i);
        records[i].serial = i == 1 ? "" : "S" + std::to_string(i);
        records[i].port = "1-" + std::to_string(i + 1);
    }
    assignIds(records);
    const LampChoice choice = chooseLamps(records, parsed.selectors);
    FUZZ_CHECK(choice.refused() == choice.lamps.empty());
    if (choice.refused()) FUZZ_CHECK(oneLine(choice.refusal));
    for (std::size_t i = 0; i < choice.lamps.size(); ++i) {
        for (std::size_t j = i + 1; j < choice.lamps.size(); ++j)
            FUZZ_CHECK(choice.lamps[i].path != choice.lamps[j].path);
    }
    return 0;
}
