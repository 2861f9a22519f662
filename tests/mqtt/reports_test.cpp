// What the node says back: which state topics follow the lights, and the
// signals topic.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "mqtt/messages.h"

namespace tavirel::mqtt {
namespace {

TEST(PublishedStates, FollowTheLightsAndGuessNothing) {
    PublishedStates states;
    Lights lights;
    EXPECT_TRUE(states.follow(lights).empty()) << "nothing known, nothing published";

    lights.set(Colour::Red, LightState::Blink);
    using Published = std::vector<std::pair<Colour, LightState>>;
    EXPECT_EQ(states.follow(lights), (Published{{Colour::Red, LightState::Blink}}));
    EXPECT_TRUE(states.follow(lights).empty()) << "nothing changed";

    lights.set(Colour::Green, LightState::Off);
    lights.set(Colour::Red, LightState::Unknown);
    EXPECT_EQ(states.follow(lights),
              (Published{{Colour::Green, LightState::Off}, {Colour::Red, LightState::Unknown}}))
        << "red became unknown: its topic must not keep a stale word; yellow, never known, says nothing";
    EXPECT_TRUE(states.follow(lights).empty()) << "unknown said once";
    EXPECT_EQ(states.all(),
              (Published{{Colour::Green, LightState::Off}, {Colour::Red, LightState::Unknown}}));

    lights.set(Colour::Red, LightState::Blink);
    EXPECT_EQ(states.follow(lights), (Published{{Colour::Red, LightState::Blink}})) << "known again";
}

// The signals topic's payload: the holder, then every active signal with its
// end as a UTC time (now + the seconds left), or null without one.
TEST(SignalsPayload, NamesTheHolderAndEachSignalsEnd) {
    const auto now = std::chrono::system_clock::from_time_t(1798236000);  // 2026-12-25T22:00:00Z
    EXPECT_EQ(signalsPayload({}, now), R"({"showing":null,"signals":[]})");
    EXPECT_EQ(signalsPayload(
                  {{"timed", "red blink", 80, 1500, {}}, {"feed:ci", "green on", 30, std::nullopt, {}}}, now),
              R"({"showing":{"command":"red blink","signal":"timed"},"signals":[)"
              R"({"command":"red blink","ends_at":"2026-12-25T22:25:00Z","name":"timed","priority":80},)"
              R"({"command":"green on","ends_at":null,"name":"feed:ci","priority":30}]})");
}

}  // namespace
}  // namespace tavirel::mqtt
