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
// end as a UTC time (now + the seconds left), or null without one, and its
// reason; what the feeds cannot read, as notes.
TEST(SignalsPayload, NamesTheHolderAndEachSignalsEnd) {
    const auto now = std::chrono::system_clock::from_time_t(1798236000);  // 2026-12-25T22:00:00Z
    EXPECT_EQ(signalsPayload({}, {}, now), R"({"notes":[],"showing":null,"signals":[]})");
    EXPECT_EQ(
        signalsPayload({{"timed", "red blink", 80, 1500, {}},
                        {"feed:ci", "red on", 30, std::nullopt, "build failed: api"}},
                       {"feed 'nightly' unreachable since 2026-12-25 21:31:05: HTTP 500"}, now),
        R"({"notes":["feed 'nightly' unreachable since 2026-12-25 21:31:05: HTTP 500"],)"
        R"("showing":{"command":"red blink","signal":"timed"},"signals":[)"
        R"({"command":"red blink","ends_at":"2026-12-25T22:25:00Z","name":"timed","priority":80,"reason":""},)"
        R"({"command":"red on","ends_at":null,"name":"feed:ci","priority":30,"reason":"build failed: api"}]})");
    const std::string odd = signalsPayload({{"webhook:x", "red on", 1, std::nullopt, "\xff"}}, {"\xc3"}, now);
    EXPECT_EQ(odd,
              "{\"notes\":[\"\xef\xbf\xbd\"],\"showing\":{\"command\":\"red on\",\"signal\":\"webhook:x\"},"
              "\"signals\":[{\"command\":\"red on\",\"ends_at\":null,\"name\":\"webhook:x\",\"priority\":1,"
              "\"reason\":\"\xef\xbf\xbd\"}]}")
        << "a byte that is not UTF-8 cannot end the node";
}

}  // namespace
}  // namespace tavirel::mqtt
