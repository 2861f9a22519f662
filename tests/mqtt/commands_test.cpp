// What each command topic and payload asks of the lamp, and every malformed
// payload refused with its reason; the log line it gives is escaped.
#include <gtest/gtest.h>

#include <string>

#include "mqtt/messages.h"
#include "text/outside_text.h"

namespace tavirel::mqtt {
namespace {

struct Good {
    std::string_view suffix;
    std::string_view payload;
    Operation operation;
    bool autoOff;
};

TEST(Translate, EachTopicAndPayloadAsksItsOperation) {
    const Good cases[] = {
        {"green/set", R"({"state":"ON"})", Operation::GreenOn, false},
        {"green/set", R"({"state":"ON","effect":"blink"})", Operation::GreenBlink, false},
        {"green/set", R"({"state":"OFF"})", Operation::GreenOff, false},
        {"red/set", R"({"state":"ON"})", Operation::RedOn, false},
        {"red/set", R"( { "effect" : "blink", "state" : "ON" } )", Operation::RedBlink, false},
        {"red/set", R"({"state":"OFF"})", Operation::RedOff, false},
        {"yellow/set", R"({"state":"ON","brightness":255})", Operation::YellowOn, false},
        {"yellow/set", R"({"state":"ON","effect":"blink"})", Operation::YellowBlink, false},
        {"yellow/set", R"({"state":"OFF"})", Operation::YellowOff, false},
        {"all_off/set", "PRESS", Operation::AllOff, false},
        {"all_off/set", "anything", Operation::AllOff, false},
        {"command", "red on", Operation::RedOn, true},
        {"command", "green blink", Operation::GreenBlink, true},
        {"command", "--no-auto-off yellow blink", Operation::YellowBlink, false},
        {"command", "yellow --no-auto-off on", Operation::YellowOn, false},
        {"command", "\tall off\r\n", Operation::AllOff, true},
        {"command", "red-blink", Operation::RedBlink, true},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::string(c.payload));
        const Translation t = translate(c.suffix, c.payload);
        ASSERT_TRUE(t.request) << t.problem;
        EXPECT_EQ(*t.request, (LampCommand{c.operation, c.autoOff}));
    }
}

struct Bad {
    std::string_view suffix;
    std::string payload;
    std::string_view problem;
};

TEST(Translate, MalformedPayloadsAskNothingAndSayWhy) {
    const Bad cases[] = {
        {"red/set", "ON", "not JSON"},
        {"red/set", R"({"state":"ON")", "not JSON"},
        {"red/set", R"("ON")", "not a JSON object"},
        {"red/set", R"({"state":"ON","state":"OFF"})", "field 'state' given twice"},
        // The webhook refuses the same body (text/json_object.h).
        {"timed/set", R"({"command":"red blink","for":"1h","for":"1s"})", "field 'for' given twice"},
        {"timed/set", R"({"command":"red on","for":"1s","for":"1s"})", "field 'for' given twice"},
        {"timed/set", R"({"end":true,"end":true})", "field 'end' given twice"},
        {"red/set", "{}", R"(no "state")"},
        {"red/set", R"({"state":true})", R"("state" is not a string)"},
        {"red/set", R"({"state":"on"})", "unknown state"},
        {"red/set", R"({"state":"TOGGLE"})", "unknown state"},
        {"red/set", R"({"state":"ON","effect":"strobe"})", "unknown effect"},
        {"red/set", R"({"state":"ON","effect":null})", R"("effect" is not a string)"},
        {"red/set", R"({"state":"OFF","effect":"blink"})", R"("effect" with "state":"OFF")"},
        {"command", "red", "missing action after 'red'"},
        {"command", "blue on", "unknown colour 'blue'"},
        {"command", "red flash", "unknown action 'flash'"},
        {"command", "red on now", "unexpected argument 'now'"},
        // No program's own options or requests reach the lamp from the network.
        {"command", "list", "unknown command 'list'"},
        {"command", "--help", "unknown option '--help'"},
        {"command", "--direct red on", "unknown option '--direct'"},
        {"command", "--device /dev/hidraw1 red on", "unknown option '--device'"},
        {"command", "--device=/dev/hidraw1 red on", "unknown option '--device=/dev/hidraw1'"},
        {"command", "   ", "missing command"},
        {"all_off/set", "", "empty payload"},
        {"command", std::string(1024 * 1024, 'x'), "payload of 1048576 bytes is too large"},
        {"red/set", std::string(1025, ' '), "payload of 1025 bytes is too large"},
        {"blue/set", R"({"state":"ON"})", "not a command topic"},
        {"red/set", std::string(R"({"state":"OFF"})") + '\0' + "garbage", "NUL"},
        {"command", std::string("red on\0", 7), "NUL"},
        {"all_off/set", std::string("\0", 1), "NUL"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.payload.substr(0, 40));
        const Translation t = translate(c.suffix, c.payload);
        EXPECT_FALSE(t.request);
        EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
    }
}

TEST(ForLog, EscapesAndShortensWhatItLogs) {
    EXPECT_EQ(text::forLog("red on"), "red on");
    EXPECT_EQ(text::forLog(std::string_view("a\nb\0\\\xff", 6)), "a\\x0ab\\x00\\x5c\\xff");
    EXPECT_EQ(text::forLog(std::string(100, 'x')), std::string(64, 'x') + "...");
}

}  // namespace
}  // namespace tavirel::mqtt
