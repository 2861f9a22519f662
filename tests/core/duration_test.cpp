// Durations as lampctl's --for, the timed commands and the signals
// configuration read them: every accepted spelling with its value in
// milliseconds, every refusal with its text, and the written form.
#include "lamp/duration.h"

#include <gtest/gtest.h>

namespace tavirel {
namespace {

struct Accepted {
    const char* text;
    long long milliseconds;
};

TEST(Duration, AcceptedTextsAndTheirValues) {
    const Accepted cases[] = {
        {"25m", 1'500'000},
        {"2s", 2'000},
        {"1h30m", 5'400'000},
        {"500ms", 500},
        {"1ms", 1},
        {"90s", 90'000},
        {"1m500ms", 60'500},
        {"1h5s", 3'605'000},
        {"1d12h", 129'600'000},
        {"7d", 604'800'000},
        {"168h", 604'800'000},
        {"6d23h59m59s999ms", 604'799'999},
        {"0h25m", 1'500'000},
        {"005s", 5'000},
        {"1000ms", 1'000},
        // The longest text read (32 bytes), each part at most 12 digits.
        {"00000000001d000000000001h00001ms", 90'000'001},
        {"000000000005s", 5'000},
    };
    for (const Accepted& c : cases) {
        const DurationParse parsed = parseDuration(c.text);
        ASSERT_TRUE(parsed.value) << "'" << c.text << "': " << parsed.error;
        EXPECT_EQ(parsed.value->count(), c.milliseconds) << c.text;
        EXPECT_TRUE(parsed.error.empty()) << c.text;
    }
}

struct Refused {
    std::string text;
    const char* error;
};

TEST(Duration, RefusalsSayWhy) {
    const Refused cases[] = {
        {"", "missing duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"90", "'90' has no unit: add d, h, m, s or ms (e.g. 90s)"},
        {"1h30", "'1h30' has no unit: add d, h, m, s or ms (e.g. 30s)"},
        {"0s", "'0s' is zero: a duration is longer than zero"},
        {"0h0m", "'0h0m' is zero: a duration is longer than zero"},
        {"-5m", "'-5m' is negative: a duration is longer than zero"},
        {"5x", "'5x' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"m", "'m' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"1.5h", "'1.5h' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"5M", "'5M' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"+5m", "'+5m' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"30m1h", "'30m1h' is not a duration: write each unit once, largest first (e.g. 1h30m)"},
        {"1m1m", "'1m1m' is not a duration: write each unit once, largest first (e.g. 1h30m)"},
        {"7d1ms", "'7d1ms' is longer than 7d"},
        {"8d", "'8d' is longer than 7d"},
        {"169h", "'169h' is longer than 7d"},
        {"9999999999999s", "'9999999999999s' is longer than 7d"},
        {"166610666676d", "'166610666676d' is longer than 7d"},
        {"6d23h59m59s1001ms", "'6d23h59m59s1001ms' is longer than 7d"},
        {"25 m", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"25m\n", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {std::string("2s\0", 3), "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"1111111111111111111111111111111111s", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        // One byte past the longest text; a part of 13 digits.
        {"00000000001d000000000001h000001ms", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"0000000000005s", "'0000000000005s' is longer than 7d"},
        // The first and the last printable byte are quoted back; the bytes
        // just outside them are not.
        {"5s!", "'5s!' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"5s~", "'5s~' is not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"5s ", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
        {"5s\x7f", "not a duration (e.g. 25m, 1h30m, 2s, 500ms)"},
    };
    for (const Refused& c : cases) {
        const DurationParse parsed = parseDuration(c.text);
        EXPECT_FALSE(parsed.value) << "'" << c.text << "' gave " << parsed.value->count() << "ms";
        EXPECT_EQ(parsed.error, c.error) << "'" << c.text << "'";
    }
}

struct Written {
    long long milliseconds;
    const char* text;
};

TEST(Duration, WrittenInItsShortestForm) {
    const Written cases[] = {
        {1'500'000, "25m"},  {5'400'000, "1h30m"}, {2'000, "2s"},          {500, "500ms"},
        {60'500, "1m500ms"}, {3'605'000, "1h5s"},  {129'600'000, "1d12h"}, {604'800'000, "7d"},
        {0, "0s"},           {-2'000, "-2s"},      {86'400'001, "1d1ms"},
    };
    for (const Written& c : cases)
        EXPECT_EQ(formatDuration(std::chrono::milliseconds{c.milliseconds}), c.text) << c.milliseconds;
}

// A signal's time left, as every program shows it: rounded up, never below 0.
TEST(Duration, SecondsLeftRoundUpAndStopAtZero) {
    using namespace std::chrono;
    const steady_clock::time_point now{hours(1)};
    const std::pair<milliseconds, long long> cases[] = {
        {milliseconds(2000), 2}, {milliseconds(2001), 3}, {milliseconds(1999), 2}, {milliseconds(300), 1},
        {milliseconds(1), 1},    {milliseconds(0), 0},    {milliseconds(-1), 0},   {milliseconds(-5000), 0},
    };
    for (const auto& [left, seconds] : cases)
        EXPECT_EQ(secondsLeft(now + left, now).count(), seconds) << left.count();
}

}  // namespace
}  // namespace tavirel
