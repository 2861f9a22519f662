// The signal board's rules, as a table of stories: of two signals the higher
// priority shows, of equal priorities the later; a signal of the same name is
// replaced; nothing is sent while the holder stays; the next one shows when
// the holder ends, and what was lit comes back when the last one does; a
// signal's time is up at its end and not a millisecond before.
#include "lamp/session/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {
namespace {

using std::chrono::milliseconds;

const SessionClock::time_point kStart{std::chrono::hours(1)};

// What the lamp shows when the first signal comes: green on.
Lights greenOn() {
    Lights lights;
    for (const Colour colour : kColours) lights.set(colour, LightState::Off);
    lights.set(Colour::Green, LightState::On);
    return lights;
}

LampCommand words(std::string_view text) {
    const ParsedCommand parsed = parseCommandText(text);
    EXPECT_TRUE(parsed.command) << parsed.error;
    return parsed.command.value_or(LampCommand{});
}

std::string wordsOf(const std::vector<LampCommand>& commands) {
    std::string text;
    for (const LampCommand& command : commands) text += (text.empty() ? "" : ", ") + commandWords(command);
    return text;
}

// One step: "set NAME PRIORITY WORDS [until MS] [after WORDS]", "end NAME" or
// "expire MS" (milliseconds from the start), and the commands it returns.
struct Step {
    std::string_view event;
    std::string_view sent;
};

struct Story {
    std::string_view name;
    std::vector<Step> steps;
    std::string_view active;  // the names, the holder first
    long long nextEnd = -1;   // milliseconds from the start; -1: none
    std::string_view base = "-";
};

void PrintTo(const Story& story, std::ostream* out) {
    *out << story.name;
}

std::vector<LampCommand> happen(SignalBoard& board, std::string_view event) {
    const Lights now = greenOn();
    if (event.starts_with("end ")) return board.end(event.substr(4), now);
    if (event.starts_with("expire ")) {
        return board.expire(kStart + milliseconds(std::stoll(std::string(event.substr(7)))), now);
    }
    // set NAME PRIORITY WORDS [until MS] [after WORDS]
    std::string_view rest = event.substr(4);
    Signal signal;
    signal.name = std::string(rest.substr(0, rest.find(' ')));
    rest.remove_prefix(signal.name.size() + 1);
    signal.priority = std::stoi(std::string(rest.substr(0, rest.find(' '))));
    rest.remove_prefix(rest.find(' ') + 1);
    if (const auto after = rest.find(" after "); after != std::string_view::npos) {
        signal.after = words(rest.substr(after + 7));
        rest = rest.substr(0, after);
    }
    if (const auto until = rest.find(" until "); until != std::string_view::npos) {
        signal.until = kStart + milliseconds(std::stoll(std::string(rest.substr(until + 7))));
        rest = rest.substr(0, until);
    }
    signal.command = words(rest);
    return board.set(std::move(signal), now);
}

const Story kStories[] = {
    {"OfEqualPrioritiesTheLaterWins",
     {{"set a 10 red on", "red on"}, {"set b 10 yellow on", "yellow on"}},
     "b a",
     -1,
     "green on, red off, yellow off"},
    {"AHigherPrioritySetLaterWins",
     {{"set a 10 red on", "red on"}, {"set b 11 yellow on", "yellow on"}},
     "b a",
     -1,
     "green on, red off, yellow off"},
    {"ALowerPrioritySetLaterWaitsAndNothingIsSent",
     {{"set a 11 red on", "red on"}, {"set b 10 yellow on", ""}},
     "a b",
     -1,
     "green on, red off, yellow off"},
    {"TheSameNameIsReplaced",
     {{"set a 10 red on", "red on"}, {"set a 10 green blink", "green blink"}},
     "a",
     -1,
     "green on, red off, yellow off"},
    {"ReplacedByTheSameCommandNothingIsSent",
     {{"set a 10 red on", "red on"}, {"set a 10 red on", ""}},
     "a",
     -1,
     "green on, red off, yellow off"},
    {"AReplacedSignalIsTheLaterOfEqualPriorities",
     {{"set a 10 red on", "red on"}, {"set b 10 yellow on", "yellow on"}, {"set a 10 green on", "green on"}},
     "a b",
     -1,
     "green on, red off, yellow off"},
    {"TheHolderEndedTheNextShows",
     {{"set a 11 red on", "red on"}, {"set b 10 yellow on", ""}, {"end a", "yellow on"}},
     "b",
     -1,
     "green on, red off, yellow off"},
    {"AnotherEndedNothingIsSent",
     {{"set a 11 red on", "red on"}, {"set b 10 yellow on", ""}, {"end b", ""}},
     "a",
     -1,
     "green on, red off, yellow off"},
    {"TheLastEndedWhatWasLitComesBack",
     {{"set a 10 red on", "red on"}, {"end a", "all off, --no-auto-off green on"}},
     "",
     -1},
    {"TheLastEndedItsAfterRunsInstead",
     {{"set a 10 red on after yellow blink", "red on"}, {"end a", "yellow blink"}},
     "",
     -1},
    {"AnUnknownNameEndsNothing",
     {{"set a 10 red on", "red on"}, {"end b", ""}},
     "a",
     -1,
     "green on, red off, yellow off"},
    {"ItsTimeIsUpAtItsEndNotBefore",
     {{"set a 10 red on until 5000", "red on"},
      {"expire 4999", ""},
      {"expire 5000", "all off, --no-auto-off green on"}},
     "",
     -1},
    {"TheNextEndIsTheEarliest",
     {{"set a 10 red on until 9000", "red on"},
      {"set b 5 yellow on until 3000", ""},
      {"set c 1 green on", ""}},
     "a b c",
     3000,
     "green on, red off, yellow off"},
    {"AnEndAtTheSameTimeAsAnother",
     {{"set a 10 red on until 3000", "red on"}, {"set b 5 yellow on until 3000", ""}},
     "a b",
     3000,
     "green on, red off, yellow off"},
    {"AnExpiredHolderNotTheLastShowsTheNextNotItsAfter",
     {{"set a 11 red on until 1000 after green blink", "red on"},
      {"set b 10 yellow on", ""},
      {"expire 1000", "yellow on"}},
     "b",
     -1,
     "green on, red off, yellow off"},
    {"AnExpiredOtherSignalsAfterIsNotRun",
     {{"set a 11 red on", "red on"},
      {"set b 10 yellow on until 1000 after green blink", ""},
      {"expire 1000", ""}},
     "a",
     -1,
     "green on, red off, yellow off"},
    {"OfTwoEndingTogetherTheHoldersAfterRuns",
     {{"set a 11 red on until 1000 after green blink", "red on"},
      {"set b 10 yellow on until 1000 after yellow blink", ""},
      {"expire 1000", "green blink"}},
     "",
     -1},
    {"TheLastExpiredItsAfterRuns",
     {{"set a 10 red on until 1000 after green blink", "red on"}, {"expire 1000", "green blink"}},
     "",
     -1},
};

class SignalBoardRules : public ::testing::TestWithParam<Story> {};

TEST_P(SignalBoardRules, Story) {
    const Story& story = GetParam();
    SignalBoard board;
    for (const Step& step : story.steps)
        EXPECT_EQ(wordsOf(happen(board, step.event)), step.sent) << step.event;
    std::string active;
    for (const Signal& signal : board.active()) active += (active.empty() ? "" : " ") + signal.name;
    EXPECT_EQ(active, story.active);
    EXPECT_EQ(board.holder() ? board.holder()->name : std::string(), active.substr(0, active.find(' ')));
    const auto next = board.nextEnd();
    EXPECT_EQ(next ? std::chrono::duration_cast<milliseconds>(*next - kStart).count() : -1, story.nextEnd);
    EXPECT_EQ(board.base() ? describeLights(*board.base()) : std::string("-"), story.base);
}

INSTANTIATE_TEST_SUITE_P(Rules, SignalBoardRules, ::testing::ValuesIn(kStories),
                         [](const auto& story) { return std::string(story.param.name); });

}  // namespace
}  // namespace tavirel
