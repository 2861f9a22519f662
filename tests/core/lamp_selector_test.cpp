// The one selector grammar, and the choice it makes among the lamps attached.
#include "lamp/lamp_selector.h"
#include "options/lamp_selection.h"

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tavirel {
namespace {

using Kind = LampSelector::Kind;

struct ParseCase {
    std::string text;
    std::vector<std::pair<Kind, std::string>> want;  // kind and value (the index as text)
    std::string error;                               // part of the refusal; empty: parses
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class SelectorGrammar : public testing::TestWithParam<ParseCase> {};

TEST_P(SelectorGrammar, ReadsEachFormOrRefusesWithOneLine) {
    const ParseCase& c = GetParam();
    const SelectorParse parse = parseSelectors(c.text);
    if (!c.error.empty()) {
        EXPECT_TRUE(parse.selectors.empty());
        EXPECT_NE(parse.error.find(c.error), std::string::npos) << parse.error;
        EXPECT_EQ(parse.error.find('\n'), std::string::npos);
        return;
    }
    ASSERT_EQ(parse.error, "");
    ASSERT_EQ(parse.selectors.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
        const LampSelector& got = parse.selectors[i];
        EXPECT_EQ(got.kind, c.want[i].first) << i;
        EXPECT_EQ(got.kind == Kind::Index ? std::to_string(got.index) : got.value, c.want[i].second) << i;
    }
}

const ParseCase kParseCases[] = {
    {"0", {{Kind::Index, "0"}}, ""},
    {"007", {{Kind::Index, "7"}}, ""},
    {"9999", {{Kind::Index, "9999"}}, ""},
    {"10000", {}, "out of range (at most 9999)"},
    {"99999999999999999999999", {}, "out of range"},
    {"all", {{Kind::All, ""}}, ""},
    {"serial:A1B2", {{Kind::Serial, "A1B2"}}, ""},
    {"port:3-1.4", {{Kind::Port, "3-1.4"}}, ""},
    {"/dev/hidraw0", {{Kind::Path, "/dev/hidraw0"}}, ""},
    {"/dev/by:colon", {{Kind::Path, "/dev/by:colon"}}, ""},
    {R"(\\?\hid#vid_0fc5&pid_b080#7&1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
     {{Kind::Path, R"(\\?\hid#vid_0fc5&pid_b080#7&1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"}},
     ""},
    {"0,serial:X, port:1-2 ,all",
     {{Kind::Index, "0"}, {Kind::Serial, "X"}, {Kind::Port, "1-2"}, {Kind::All, ""}},
     ""},
    {"", {}, "empty lamp selector"},
    {"  ", {}, "empty lamp selector"},
    {"1,,2", {}, "empty lamp selector in '1,,2'"},
    {"1,", {}, "empty lamp selector in '1,'"},
    {"serial:", {}, "needs a serial number"},
    {"port:", {}, "needs a port"},
    {"serail:A1", {}, "unknown lamp selector 'serail:A1'"},
    {"Serial:A1", {}, "unknown lamp selector"},
    {"-1", {{Kind::Path, "-1"}}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectorGrammar, testing::ValuesIn(kParseCases));

TEST(SelectorGrammar, ASerialKeepsItsColonsButACommaEndsIt) {
    const SelectorParse parse = parseSelectors("serial:a:b,port:c");
    ASSERT_EQ(parse.selectors.size(), 2u);
    EXPECT_EQ(parse.selectors[0].value, "a:b");
    EXPECT_EQ(parse.selectors[1].value, "c");
}

TEST(SelectorGrammar, APathGivenWholeKeepsItsCommas) {
    const LampSelector selector = pathSelector("/dev/a,b");
    EXPECT_EQ(selector.kind, Kind::Path);
    EXPECT_EQ(selector.value, "/dev/a,b");
}

LampRecord record(std::size_t index, std::string serial, std::string port, std::string path) {
    LampRecord r;
    r.index = index;
    r.serial = std::move(serial);
    r.port = std::move(port);
    r.path = std::move(path);
    return r;
}

// Three lamps: two with serials, one without, each on its own port.
std::vector<LampRecord> threeLamps() {
    std::vector<LampRecord> records{record(0, "A1", "1-1", "/dev/hidraw0"),
                                    record(1, "", "1-2", "/dev/hidraw1"),
                                    record(2, "C3", "1-3.2", "/dev/hidraw2")};
    assignIds(records);
    return records;
}

struct ChoiceCase {
    std::string selectors;  // as one --lamp value; "" for none given
    std::vector<std::string> chosen;
    std::string refusal;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << '"' << c.selectors << '"';
}

class LampChoosing : public testing::TestWithParam<ChoiceCase> {};

TEST_P(LampChoosing, ChoosesEachNamedLampOnceInListOrderOrRefuses) {
    const ChoiceCase& c = GetParam();
    std::vector<LampSelector> selectors;
    if (!c.selectors.empty()) selectors = parseSelectors(c.selectors).selectors;
    const LampChoice choice = chooseLamps(threeLamps(), selectors);
    std::vector<std::string> chosen;
    for (const LampRecord& lamp : choice.lamps) chosen.push_back(lamp.path);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(choice.refusal, c.refusal);
}

const ChoiceCase kChoiceCases[] = {
    {"", {"/dev/hidraw0"}, ""},
    {"1", {"/dev/hidraw1"}, ""},
    {"2", {"/dev/hidraw2"}, ""},
    {"serial:C3", {"/dev/hidraw2"}, ""},
    {"port:1-2", {"/dev/hidraw1"}, ""},
    {"/dev/hidraw1", {"/dev/hidraw1"}, ""},
    {"all", {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"}, ""},
    {"2,0", {"/dev/hidraw0", "/dev/hidraw2"}, ""},
    {"0,serial:A1,port:1-1,/dev/hidraw0", {"/dev/hidraw0"}, ""},
    {"all,1", {"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"}, ""},
    // A path the list does not name may be a link to a lamp's node: tried.
    {"/dev/lamp,1", {"/dev/hidraw1", "/dev/lamp"}, ""},
    {"3",
     {},
     "no lamp matches '3'; attached: 0 serial:A1 (/dev/hidraw0), 1 port:1-2 (/dev/hidraw1), 2 serial:C3 "
     "(/dev/hidraw2)"},
    {"0,serial:ZZ",
     {},
     "no lamp matches 'serial:ZZ'; attached: 0 serial:A1 (/dev/hidraw0), 1 port:1-2 "
     "(/dev/hidraw1), 2 serial:C3 (/dev/hidraw2)"},
    {"port:1-3",
     {},
     "no lamp matches 'port:1-3'; attached: 0 serial:A1 (/dev/hidraw0), 1 port:1-2 "
     "(/dev/hidraw1), 2 serial:C3 (/dev/hidraw2)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LampChoosing, testing::ValuesIn(kChoiceCases));

TEST(LampChoosing, NothingAttached) {
    EXPECT_TRUE(chooseLamps({}, {}).lamps.empty()) << "no selector, no lamp: nothing, and no refusal";
    EXPECT_FALSE(chooseLamps({}, {}).refused());
    const auto all = parseSelectors("all").selectors;
    EXPECT_EQ(chooseLamps({}, all).refusal, "no lamp matches 'all'; attached: none");
}

TEST(LampChoosing, ASerialTwoLampsShareChoosesBoth) {
    std::vector<LampRecord> records{record(0, "0000", "", "a"), record(1, "0000", "", "b")};
    assignIds(records);
    const auto choice = chooseLamps(records, parseSelectors("serial:0000").selectors);
    EXPECT_EQ(choice.lamps.size(), 2u);
}

struct OptionsCase {
    std::vector<std::string_view> args;
    std::vector<std::string> texts;  // the selectors, as written
    std::string error;
};

// The options every program declares, read by the shared parser: repeated
// and comma-separated --lamp, --all, and --device as a whole path.
TEST(LampOptions, ReadEverySpellingIntoOneList) {
    const OptionsCase cases[] = {
        {{}, {}, ""},
        {{"--lamp", "1"}, {"1"}, ""},
        {{"--lamp=serial:A,port:1-2", "--lamp", "2"}, {"serial:A", "port:1-2", "2"}, ""},
        {{"--all"}, {"all"}, ""},
        {{"--device", "/dev/a,b", "--lamp", "0"}, {"/dev/a,b", "0"}, ""},
        {{"--lamp"}, {}, "option '--lamp' needs a lamp"},
        {{"--lamp="}, {}, "option '--lamp' needs a lamp"},
        {{"--lamp", "x:1"}, {}, "option '--lamp': unknown lamp selector 'x:1'"},
        {{"--device="}, {}, "option '--device' needs a path"},
        {{"--all=1"}, {}, "option '--all' takes no value"},
    };
    for (const OptionsCase& c : cases) {
        CLI::App app;
        const options::LampFlags flags = options::addLampOptions(app, options::DeviceOption::With);
        const options::Reading reading = options::read(app, c.args);
        std::string error = reading.refusal;
        std::vector<std::string> texts;
        if (reading.outcome == options::Outcome::Go) {
            const SelectorParse parse = options::lampSelectors(flags);
            error = parse.error;
            for (const LampSelector& selector : parse.selectors) texts.push_back(selector.text);
            EXPECT_EQ(options::lampsChosen(flags), !c.args.empty());
        }
        EXPECT_EQ(texts, c.texts) << c.args.size();
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.empty(), c.error.empty()) << error;
    }
}

}  // namespace
}  // namespace tavirel
