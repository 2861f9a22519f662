// The webhook's outside words on their own: signal names and PUT bodies,
// each accepted one read field by field, each refused one with the line the
// caller sees.
#include <gtest/gtest.h>

#include "signals/webhook/request_body.h"
#include "text/outside_text.h"

namespace tavirel::webhook {
namespace {

using namespace std::chrono_literals;

struct NameCase {
    std::string name;
    bool good;
};

TEST(SignalName, TakesTheBoundedCharsetOnly) {
    const NameCase cases[] = {
        {"ci", true},
        {"build.api_main-2", true},
        {"9", true},
        // Each end of each range of the set, and the bytes just past them.
        {"AZaz09", true},
        {"Z", true},
        {"z", true},
        {"@", false},
        {"a[", false},
        {"a`", false},
        {"a{", false},
        {"a/", false},
        {"a:", false},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"-x", false},
        {"_x", false},
        {"a b", false},
        {"a/b", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(signalNameProblem(c.name).empty(), c.good) << "name '" << c.name << "'";
    }
}

TEST(SignalName, RefusalEscapesAndCutsTheName) {
    EXPECT_EQ(signalNameProblem("a\x1b[2Jb"),
              "bad signal name 'a\\x1b[2Jb': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit");
    // Cut where every echoed word is (text::kShownBytes), and not a byte before.
    EXPECT_EQ(signalNameProblem(std::string(tavirel::text::kShownBytes, '!')),
              "bad signal name '" + std::string(tavirel::text::kShownBytes, '!') +
                  "': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit");
    const std::string problem = signalNameProblem(std::string(tavirel::text::kShownBytes + 1, '!'));
    EXPECT_EQ(problem, "bad signal name '" + std::string(tavirel::text::kShownBytes, '!') +
                           "...': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit");
}

struct GoodBody {
    std::string body;
    Operation operation;
    bool autoOff;
    std::optional<int> priority;
    std::optional<std::chrono::milliseconds> lasting;
};

TEST(SignalBody, ReadsEveryField) {
    const GoodBody cases[] = {
        {R"({"command": "red blink"})", Operation::RedBlink, true, std::nullopt, std::nullopt},
        {R"({"command": "red blink", "priority": 50, "for": "25m"})", Operation::RedBlink, true, 50,
         1'500'000ms},
        {R"({"for": "2s", "command": "green-on"})", Operation::GreenOn, true, std::nullopt, 2000ms},
        {R"({"command": "red on", "for": "1h30m"})", Operation::RedOn, true, std::nullopt, 5'400'000ms},
        {R"({"command": "--no-auto-off yellow on", "priority": 0})", Operation::YellowOn, false, 0,
         std::nullopt},
        {R"({"command": "all off", "priority": 1000, "for": "500ms"})", Operation::AllOff, true, 1000, 500ms},
        {" \n{\"command\":\"yellow blink\"}\n", Operation::YellowBlink, true, std::nullopt, std::nullopt},
        // The largest body, to the byte.
        {R"({"command": "red on"})" + std::string(kMaxBody - 21, ' '), Operation::RedOn, true, std::nullopt,
         std::nullopt},
    };
    for (const GoodBody& c : cases) {
        const ReadRequest read = readSignalRequest("ci", c.body);
        ASSERT_TRUE(read.request) << c.body << ": " << read.error;
        EXPECT_EQ(read.request->name, "ci");
        EXPECT_EQ(read.request->command.operation, c.operation) << c.body;
        EXPECT_EQ(read.request->command.autoOff, c.autoOff) << c.body;
        EXPECT_EQ(read.request->priority, c.priority) << c.body;
        EXPECT_EQ(read.request->lasting, c.lasting) << c.body;
    }
}

// "lamp" is read by the one selector grammar, every form of it.
TEST(SignalBody, ReadsTheLampsItIsFor) {
    const ReadRequest none = readSignalRequest("ci", R"({"command": "red on"})");
    ASSERT_TRUE(none.request);
    EXPECT_TRUE(none.request->lamps.empty());
    const ReadRequest read = readSignalRequest(
        "ci", R"({"command": "red on", "lamp": "serial:A1,1,port:3-1.4,/dev/hidraw2,all"})");
    ASSERT_TRUE(read.request) << read.error;
    EXPECT_EQ(read.request->lamps, parseSelectors("serial:A1,1,port:3-1.4,/dev/hidraw2,all").selectors);
    ASSERT_EQ(read.request->lamps.size(), 5U);
    EXPECT_EQ(read.request->lamps[0].kind, LampSelector::Kind::Serial);
    EXPECT_EQ(read.request->lamps[0].value, "A1");
}

struct BadBody {
    std::string body;
    std::string error;
};

TEST(SignalBody, RefusesWithOneClearLine) {
    const BadBody cases[] = {
        {"", "body is not JSON (at byte 1)"},
        {"{\"command\": ", "body is not JSON (at byte 13)"},
        {"{\"command\": \"red on\"} x", "body is not JSON (at byte 23)"},
        {R"({"command": "red on", "priority": 1e400})", "body holds a number too large to read"},
        {"\"red on\"", "body must be a JSON object, e.g. {\"command\": \"red on\"}"},
        {"[]", "body must be a JSON object, e.g. {\"command\": \"red on\"}"},
        {"{}", "missing field 'command'"},
        {R"({"command": "red on", "colour": "red"})",
         "unknown field 'colour' (command, priority, for, lamp)"},
        {R"({"command": "red on", "\u001b[31m": 1})",
         "unknown field '\\x1b[31m' (command, priority, for, lamp)"},
        {R"({"command": "red on", "command": "green on"})", "field 'command' given twice"},
        // tavirel-mqtt's timed/set refuses the same body (text/json_object.h).
        {R"({"command": "red blink", "for": "1h", "for": "1s"})", "field 'for' given twice"},
        {R"({"command": 3})", "'command' must be a string of lamp command words, e.g. \"red blink\""},
        {R"({"command": "purple on"})", "'command': unknown colour 'purple' (green, red, yellow or all)"},
        {R"({"command": "red dance"})", "'command': unknown action 'dance' for red (on, blink or off)"},
        {R"({"command": "red on now"})", "'command': unexpected argument 'now'"},
        {R"({"command": ""})", "'command': missing command"},
        {R"({"command": "red\u0007 on"})",
         "'command': unknown colour 'red\\x07' (green, red, yellow or all)"},
        {"{\"command\": \"" + std::string(65, 'r') + "\"}", "'command' is longer than 64 bytes"},
        {R"({"command": "red on", "priority": 1001})", "'priority' must be a whole number from 0 to 1000"},
        {R"({"command": "red on", "priority": -1})", "'priority' must be a whole number from 0 to 1000"},
        {R"({"command": "red on", "priority": 5.5})", "'priority' must be a whole number from 0 to 1000"},
        {R"({"command": "red on", "priority": "5"})", "'priority' must be a whole number from 0 to 1000"},
        {R"({"command": "red on", "priority": 18446744073709551615})",
         "'priority' must be a whole number from 0 to 1000"},
        {R"({"command": "red on", "for": 25})", "'for' must be a duration as a string, e.g. \"25m\""},
        {R"({"command": "red on", "for": "25"})", "'for': '25' has no unit: add d, h, m, s or ms (e.g. 25s)"},
        {R"({"command": "red on", "for": "0s"})", "'for': '0s' is zero: a duration is longer than zero"},
        {R"({"command": "red on", "for": "8d"})", "'for': '8d' is longer than 7d"},
        {R"({"command": "red on", "for": "soon\u001b"})",
         "'for': not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {R"({"command": "red on", "lamp": 1})",
         "'lamp' must be a lamp selector as a string, e.g. \"serial:A1\""},
        {R"({"command": "red on", "lamp": ""})",
         "'lamp': empty lamp selector (N, serial:S, port:P, all, or a device path)"},
        {R"({"command": "red on", "lamp": "serial:"})",
         "'lamp': lamp selector 'serial:' needs a serial number"},
        {R"({"command": "red on", "lamp": "colour:red"})",
         "'lamp': unknown lamp selector 'colour:red' (N, serial:S, port:P, all, or a device path)"},
        {R"({"command": "red on", "lamp": "10000"})",
         "'lamp': lamp index '10000' is out of range (at most 9999)"},
        {std::string(4097, ' '), "body longer than 4096 bytes"},
    };
    for (const BadBody& c : cases) {
        const ReadRequest read = readSignalRequest("ci", c.body);
        EXPECT_FALSE(read.request) << c.body;
        EXPECT_EQ(read.error, c.error) << c.body;
    }
}

TEST(SignalBody, RefusesABadNameBeforeTheBody) {
    const ReadRequest read = readSignalRequest("a b", R"({"command": "red on"})");
    EXPECT_FALSE(read.request);
    EXPECT_EQ(read.error, "bad signal name 'a b': 1 to 64 of A-Z a-z 0-9 . _ -, the first a letter or digit");
}

}  // namespace
}  // namespace tavirel::webhook
