// The one grammar of lamp command words: every spelling lampctl, the MQTT
// command topic and the hand-over accept, and every refusal, as literal text.
#include "lamp/command_words.h"

#include <gtest/gtest.h>

namespace tavirel {
namespace {

struct Accepted {
    const char* text;
    Operation operation;
    bool autoOff;
};

TEST(CommandWords, EverySpellingNamesItsOperation) {
    const Accepted cases[] = {
        {"green on", Operation::GreenOn, true},
        {"green blink", Operation::GreenBlink, true},
        {"green off", Operation::GreenOff, true},
        {"red on", Operation::RedOn, true},
        {"red blink", Operation::RedBlink, true},
        {"red off", Operation::RedOff, true},
        {"yellow on", Operation::YellowOn, true},
        {"yellow blink", Operation::YellowBlink, true},
        {"yellow off", Operation::YellowOff, true},
        {"all off", Operation::AllOff, true},
        {"green-on", Operation::GreenOn, true},
        {"red-blink", Operation::RedBlink, true},
        {"yellow-off", Operation::YellowOff, true},
        {"all-off", Operation::AllOff, true},
        {"--no-auto-off yellow blink", Operation::YellowBlink, false},
        {"yellow --no-auto-off on", Operation::YellowOn, false},
        {"red on --no-auto-off", Operation::RedOn, false},
        {"--no-auto-off red-on", Operation::RedOn, false},
        {"  \tall off\r\n", Operation::AllOff, true},
        {"red\ton", Operation::RedOn, true},
    };
    for (const Accepted& c : cases) {
        const ParsedCommand parsed = parseCommandText(c.text);
        ASSERT_TRUE(parsed.command) << "'" << c.text << "': " << parsed.error;
        EXPECT_EQ(*parsed.command, (LampCommand{c.operation, c.autoOff})) << "'" << c.text << "'";
        EXPECT_TRUE(parsed.error.empty()) << c.text;
    }
}

struct Refused {
    std::string text;
    const char* error;
    bool noCommandWord;
};

TEST(CommandWords, RefusalsSayWhyAndNameNoProgram) {
    const Refused cases[] = {
        {"", "missing command", true},
        {" \n ", "missing command", true},
        {"--no-auto-off", "missing command", true},
        {"sttaus", "unknown command 'sttaus'", true},
        {"status", "unknown command 'status'", true},
        {"blu on", "unknown colour 'blu' (green, red, yellow or all)", false},
        {"Red on", "unknown colour 'Red' (green, red, yellow or all)", false},
        {"blu-on", "unknown command 'blu-on'", true},
        {"red", "missing action after 'red' (on, blink or off)", false},
        {"all", "missing action after 'all' (off)", false},
        {"red flash", "unknown action 'flash' for red (on, blink or off)", false},
        {"red-flash", "unknown action 'flash' for red (on, blink or off)", false},
        {"all on", "unknown action 'on' for all (off)", false},
        {"red on now", "unexpected argument 'now'", false},
        {"red-on now", "unexpected argument 'now'", false},
        {"--direct red on", "unknown option '--direct'", false},
        {"--device /dev/hidraw0 red on", "unknown option '--device'", false},
        {"--device=/dev/hidraw0 red on", "unknown option '--device=/dev/hidraw0'", false},
        {"--json red on", "unknown option '--json'", false},
        {"--help", "unknown option '--help'", false},
        {"-n red on", "unknown option '-n'", false},
        {"red -on", "unknown option '-on'", false},
        {"-", "unknown command '-'", true},
        {std::string("red\0 on", 7), "unknown colour", false},
    };
    for (const Refused& c : cases) {
        const ParsedCommand parsed = parseCommandText(c.text);
        EXPECT_FALSE(parsed.command) << "'" << c.text << "'";
        EXPECT_EQ(parsed.error.substr(0, std::string_view(c.error).size()), c.error) << "'" << c.text << "'";
        EXPECT_EQ(parsed.noCommandWord, c.noCommandWord) << "'" << c.text << "'";
        EXPECT_EQ(parsed.error.find("lampctl"), std::string::npos) << parsed.error;
    }
}

TEST(CommandWords, AnOperationAloneTakesNoModifier) {
    ASSERT_TRUE(parseOperationText("red-on").command);
    EXPECT_EQ(parseOperationText("yellow blink").command->operation, Operation::YellowBlink);
    EXPECT_EQ(parseOperationText("--no-auto-off red-on").error, "unknown option '--no-auto-off'");
}

TEST(CommandWords, ARefusedWordCannotBreakTheErrorLine) {
    const std::string_view words[] = {"r\ned\x1b[2J", "on"};
    EXPECT_EQ(parseCommandWords(words).error,
              "unknown colour 'r\\x0aed\\x1b[2J' (green, red, yellow or all)");
}

TEST(CommandWords, OnlyNoAutoOffModifiesACommand) {
    const std::pair<const char*, bool> cases[] = {
        {"--no-auto-off", true},
        {"--no-auto-of", false},
        {"--No-Auto-Off", false},
        {"-no-auto-off", false},
        {"--no-auto-off=1", false},
        {"--auto-off", false},
        {"red", false},
        {"", false},
    };
    for (const auto& [word, modifier] : cases) EXPECT_EQ(isCommandModifier(word), modifier) << word;
}

TEST(CommandWords, WordListsReadAsText) {
    const std::string_view words[] = {"--no-auto-off", "green", "blink"};
    const ParsedCommand parsed = parseCommandWords(words);
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(*parsed.command, (LampCommand{Operation::GreenBlink, false}));
}

}  // namespace
// What the D-Bus Signals property shows of a signal's command.
TEST(CommandWords, ACommandIsWrittenAsItsWords) {
    const std::pair<LampCommand, std::string_view> cases[] = {
        {{Operation::RedOn, true}, "red on"},
        {{Operation::YellowBlink, false}, "--no-auto-off yellow blink"},
        {{Operation::AllOff, true}, "all off"},
        {{Operation::GreenOff, true}, "green off"},
    };
    for (const auto& [command, words] : cases) {
        EXPECT_EQ(commandWords(command), words);
        EXPECT_EQ(parseCommandText(words).command, command) << words;
    }
}

}  // namespace tavirel
