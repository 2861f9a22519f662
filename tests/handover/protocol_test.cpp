// The Windows hand-over record and the tray's answers, byte by byte: every
// record the tray takes and every one it must refuse, and the status replies
// as the numbers on the wire. Pure functions, so no window and no Wine.
#include "handover/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavirel::handover {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A run record as it travels: u16 version, u16 operation, u8 autoOff, 3 reserved.
Bytes runRecord(std::uint16_t version, std::uint16_t operation, std::uint8_t autoOff,
                std::uint8_t reserved = 0) {
    return {std::uint8_t(version & 0xFF),
            std::uint8_t(version >> 8),
            std::uint8_t(operation & 0xFF),
            std::uint8_t(operation >> 8),
            autoOff,
            reserved,
            0,
            0};
}

TEST(RunRecord, EveryOperationByItsWireNumberWithEitherFlag) {
    const Operation byNumber[] = {Operation::GreenOn,  Operation::GreenBlink,  Operation::GreenOff,
                                  Operation::RedOn,    Operation::RedBlink,    Operation::RedOff,
                                  Operation::YellowOn, Operation::YellowBlink, Operation::YellowOff,
                                  Operation::AllOff};
    for (std::uint16_t number = 1; number <= 10; ++number) {
        for (const std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
            const Bytes record = runRecord(1, number, flag);
            const auto run = checkRunRecord(0x54415652, record.data(), record.size());
            ASSERT_TRUE(run) << "operation " << number << " flag " << int(flag);
            EXPECT_EQ(run->operation, byNumber[number - 1]) << number;
            EXPECT_EQ(run->autoOff, flag == 1) << number;
            EXPECT_EQ(wireCode(run->operation), number);
        }
    }
}

struct Malformed {
    const char* what;
    std::uint64_t kind;
    Bytes bytes;
};

TEST(RunRecord, EveryMalformedRecordIsRefused) {
    const Bytes good = runRecord(1, 4, 1);
    Bytes longer = good;
    longer.push_back(0);
    const Malformed cases[] = {
        {"empty", 0x54415652, {}},
        {"one byte short", 0x54415652, Bytes(good.begin(), good.end() - 1)},
        {"one byte long", 0x54415652, longer},
        {"version 0", 0x54415652, runRecord(0, 4, 1)},
        {"version 2", 0x54415652, runRecord(2, 4, 1)},
        {"version 0x0101", 0x54415652, runRecord(0x0101, 4, 1)},
        {"operation 0", 0x54415652, runRecord(1, 0, 1)},
        {"operation 11", 0x54415652, runRecord(1, 11, 1)},
        {"operation 0x0104", 0x54415652, runRecord(1, 0x0104, 1)},
        {"flag 2", 0x54415652, runRecord(1, 4, 2)},
        {"flag 0xFF", 0x54415652, runRecord(1, 4, 0xFF)},
        {"first reserved byte", 0x54415652, runRecord(1, 4, 1, 1)},
        {"last reserved byte", 0x54415652, {1, 0, 4, 0, 1, 0, 0, 0x80}},
        {"the status kind", 0x54415653, good},
        {"kind 0", 0, good},
        {"another kind", 0x12345678, good},
        {"the kind with bit 32 set", 0x1'54415652, good},
        {"the kind with every high bit set", 0xFFFFFFFF'54415652, good},
    };
    for (const Malformed& c : cases) {
        EXPECT_FALSE(checkRunRecord(c.kind, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
    }
    EXPECT_FALSE(checkRunRecord(0x54415652, nullptr, 8)) << "no data";
    ASSERT_TRUE(checkRunRecord(0x54415652, good.data(), good.size())) << "the record the cases start from";
}

TEST(StatusRecord, VersionsOneToThreeAreTakenAndNothingElse) {
    const Bytes v1{1, 0, 0, 0}, v2{2, 0, 0, 0}, v3{3, 0, 0, 0};
    EXPECT_EQ(checkStatusRecord(0x54415653, v1.data(), v1.size()), std::uint16_t{1});
    EXPECT_EQ(checkStatusRecord(0x54415653, v2.data(), v2.size()), std::uint16_t{2});
    EXPECT_EQ(checkStatusRecord(0x54415653, v3.data(), v3.size()), std::uint16_t{3});
    const Malformed cases[] = {
        {"empty", 0x54415653, {}},
        {"short", 0x54415653, {1, 0, 0}},
        {"long", 0x54415653, {1, 0, 0, 0, 0}},
        {"version 0", 0x54415653, {0, 0, 0, 0}},
        {"version 4", 0x54415653, {4, 0, 0, 0}},
        {"reserved low byte", 0x54415653, {1, 0, 1, 0}},
        {"reserved high byte", 0x54415653, {2, 0, 0, 1}},
        {"the run kind", 0x54415652, v1},
        {"the kind with high bits", 0xFFFFFFFF'54415653, v1},
    };
    for (const Malformed& c : cases) {
        EXPECT_FALSE(checkStatusRecord(c.kind, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
    }
}

// A signal record as it travels: u16 version, u16 operation, u8 autoOff, 3
// reserved, i32 priority, u32 milliseconds, 64 bytes of NUL-padded name.
Bytes signalRecord(std::uint16_t operation, std::uint8_t autoOff, std::int32_t priority, std::uint32_t ms,
                   const std::string& name) {
    const auto u32 = static_cast<std::uint32_t>(priority);
    Bytes bytes{1,
                0,
                std::uint8_t(operation & 0xFF),
                std::uint8_t(operation >> 8),
                autoOff,
                0,
                0,
                0,
                std::uint8_t(u32),
                std::uint8_t(u32 >> 8),
                std::uint8_t(u32 >> 16),
                std::uint8_t(u32 >> 24),
                std::uint8_t(ms),
                std::uint8_t(ms >> 8),
                std::uint8_t(ms >> 16),
                std::uint8_t(ms >> 24)};
    Bytes field(64, 0);
    std::copy(name.begin(), name.end(), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
}

TEST(SignalRecord, TheTimedStateOfLampctlByteForByte) {
    // lampctl red blink --for 25m, as lampctl.exe sends it.
    const Bytes record = signalRecord(5, 1, 80, 1'500'000, "timed");
    const Bytes head{1, 0, 5, 0, 1, 0, 0, 0, 80, 0, 0, 0, 0x60, 0xE3, 0x16, 0x00, 't', 'i', 'm', 'e', 'd', 0};
    ASSERT_EQ(Bytes(record.begin(), record.begin() + head.size()), head);
    const auto signal = checkSignalRecord(0x54415654, record.data(), record.size());
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->name, "timed");
    EXPECT_EQ(signal->operation, Operation::RedBlink);
    EXPECT_TRUE(signal->autoOff);
    EXPECT_EQ(signal->priority, 80);
    EXPECT_EQ(signal->milliseconds, 1'500'000u);

    const Bytes longest = signalRecord(10, 0, -1, 604'800'000, std::string(64, 'n'));
    const auto full = checkSignalRecord(0x54415654, longest.data(), longest.size());
    ASSERT_TRUE(full) << "a name filling the field, a week, priority -1";
    EXPECT_EQ(full->name, std::string(64, 'n'));
    EXPECT_EQ(full->operation, Operation::AllOff);
    EXPECT_FALSE(full->autoOff);
    EXPECT_EQ(full->priority, -1);
}

TEST(SignalRecord, EveryMalformedRecordIsRefused) {
    const Bytes good = signalRecord(4, 1, 80, 2000, "timed");
    ASSERT_TRUE(checkSignalRecord(0x54415654, good.data(), good.size())) << "the record the cases start from";
    const auto with = [&good](std::size_t at, std::uint8_t byte) {
        Bytes changed = good;
        changed[at] = byte;
        return changed;
    };
    Bytes longer = good;
    longer.push_back(0);
    const Malformed cases[] = {
        {"empty", 0x54415654, {}},
        {"one byte short", 0x54415654, Bytes(good.begin(), good.end() - 1)},
        {"one byte long", 0x54415654, longer},
        {"version 2", 0x54415654, with(0, 2)},
        {"operation 0", 0x54415654, signalRecord(0, 1, 80, 2000, "timed")},
        {"operation 11", 0x54415654, signalRecord(11, 1, 80, 2000, "timed")},
        {"flag 2", 0x54415654, signalRecord(4, 2, 80, 2000, "timed")},
        {"a reserved byte", 0x54415654, with(6, 1)},
        {"no time", 0x54415654, signalRecord(4, 1, 80, 0, "timed")},
        {"a week and a millisecond", 0x54415654, signalRecord(4, 1, 80, 604'800'001, "timed")},
        {"no name", 0x54415654, signalRecord(4, 1, 80, 2000, "")},
        {"bytes after the name's end", 0x54415654, with(16 + 63, 'x')},
        {"the run kind", 0x54415652, good},
        {"the kind with high bits", 0xFFFFFFFF'54415654, good},
    };
    for (const Malformed& c : cases) {
        EXPECT_FALSE(checkSignalRecord(c.kind, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
    }
    EXPECT_FALSE(checkSignalRecord(0x54415654, nullptr, 80)) << "no data";
}

TEST(Replies, ResultsAreTheNumbersOnTheWire) {
    EXPECT_EQ(replyFor(CommandResult::Done), 1);
    EXPECT_EQ(replyFor(CommandResult::NoLamp), 2);
    EXPECT_EQ(replyFor(CommandResult::WriteFailed), 3);
    for (std::intptr_t reply :
         {std::intptr_t{0}, std::intptr_t{4}, std::intptr_t{-1}, INTPTR_MIN, INTPTR_MAX}) {
        EXPECT_FALSE(resultFromReply(reply)) << reply;
    }
}

Lights lights(LightState green, LightState red, LightState yellow) {
    Lights l;
    l.set(Colour::Green, green);
    l.set(Colour::Red, red);
    l.set(Colour::Yellow, yellow);
    return l;
}

struct StatusCase {
    IndicatorState picture;
    bool autoOff;
    Lights lit;
    std::intptr_t v1;  // 0x100 + 2 * picture + autoOff
    std::intptr_t v2;  // + 0x1000 * (green + 4 * red + 16 * yellow); 0 unknown, 1 off, 2 on, 3 blink
};

TEST(Replies, StatusIsBuiltFromTheNamedCodes) {
    using L = LightState;
    const StatusCase cases[] = {
        {IndicatorState::Off, false, Lights{}, 0x100, 0x100},
        {IndicatorState::Off, true, Lights{}, 0x101, 0x101},
        {IndicatorState::Green, false, lights(L::On, L::Off, L::Off), 0x102, 0x102 + 0x1000 * (2 + 4 + 16)},
        {IndicatorState::Red, true, lights(L::Off, L::Blink, L::Unknown), 0x105, 0x105 + 0x1000 * (1 + 12)},
        {IndicatorState::Yellow, true, lights(L::Off, L::Off, L::Blink), 0x107,
         0x107 + 0x1000 * (1 + 4 + 48)},
        {IndicatorState::NoLamp, false, lights(L::Blink, L::Blink, L::Blink), 0x108, 0x108 + 0x1000 * 63},
    };
    for (const StatusCase& c : cases) {
        const TrayStatus status{c.picture, c.autoOff, c.lit, std::nullopt, {}};
        EXPECT_EQ(statusReply(1, status), c.v1) << pictureName(c.picture);
        EXPECT_EQ(statusReply(2, status), c.v2) << pictureName(c.picture);
        // Version 3 is answered as 2 is; its signals come in a record of their own.
        EXPECT_EQ(statusReply(3, status), c.v2) << pictureName(c.picture);
        EXPECT_EQ(statusFromReply(3, c.v2)->lights, std::optional(c.lit));
        // And back: version 1 says nothing of the lights.
        const auto old = statusFromReply(1, c.v1);
        ASSERT_TRUE(old) << c.v1;
        EXPECT_EQ(old->indicator, c.picture);
        EXPECT_EQ(old->autoOff, c.autoOff);
        EXPECT_FALSE(old->lights);
        const auto now = statusFromReply(2, c.v2);
        ASSERT_TRUE(now) << c.v2;
        EXPECT_EQ(now->indicator, c.picture);
        EXPECT_EQ(now->lights, std::optional(c.lit));
    }
}

TEST(Replies, AnythingElseIsNoStatus) {
    const std::intptr_t notStatus[] = {
        0, 1, 4, 0xFF, 0x10A, 0x1FF, 0x1000, INTPTR_MIN, INTPTR_MIN + 1, -1, INTPTR_MAX};
    for (std::intptr_t reply : notStatus) {
        EXPECT_FALSE(statusFromReply(1, reply)) << reply;
        EXPECT_FALSE(statusFromReply(2, reply)) << reply;
    }
    // Lights in a version 1 answer, or lights beyond the codes, are no answer.
    EXPECT_FALSE(statusFromReply(1, 0x101 + 0x1000));
    EXPECT_FALSE(statusFromReply(2, 0x101 + 0x1000 * 64));
}

// The tray's signals as they travel: the feed's verdict holding the lamp
// with its reason, a timed state under it, and a note.
const Bytes kSignalsBytes = {
    1, 0, 2, 0, 1, 0, 0, 0,  // version 1, two signals, one note, reserved
    30, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 6, 0, 15, 0, 0, 0,               // priority 30, no end,
                                                                                // 7 6 15 bytes
    'f', 'e', 'e', 'd', ':', 'c', 'i', 'r', 'e', 'd', ' ', 'o', 'n',            // name, command
    'b', 'u', 'i', 'l', 'd', ' ', 'f', 'a', 'i', 'l', 'e', 'd', ':', ' ', 'x',  // reason
    20, 0, 0, 0, 0x2C, 0x01, 0, 0, 5, 0, 8, 0, 0, 0, 0, 0,                      // priority 20, 300 s
                                                                                // left, 5 8 0 bytes
    't', 'i', 'm', 'e', 'd', 'g', 'r', 'e', 'e', 'n', ' ', 'o', 'n', 3, 0, 'a', 'b', 'c',  // the note
};

TraySignals someSignals() {
    return {{{"feed:ci", "red on", 30, std::nullopt, "build failed: x"}, {"timed", "green on", 20, 300, ""}},
            {"abc"}};
}

TEST(SignalsRecord, TheTraysSignalsByteForByteAndBack) {
    EXPECT_EQ(signalsRecord(someSignals()), kSignalsBytes);
    const auto read = checkSignalsRecord(0x54415655, kSignalsBytes.data(), kSignalsBytes.size());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->active.size(), 2u);
    EXPECT_EQ(read->active[0].name, "feed:ci");
    EXPECT_EQ(read->active[0].reason, "build failed: x");
    EXPECT_FALSE(read->active[0].secondsLeft);
    EXPECT_EQ(read->active[1].command, "green on");
    EXPECT_EQ(read->active[1].secondsLeft, std::optional<long long>(300));
    EXPECT_EQ(read->notes, std::vector<std::string>{"abc"});
    const Bytes none{1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(signalsRecord({}), none);
    const auto empty = checkSignalsRecord(0x54415655, none.data(), none.size());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->active.empty() && empty->notes.empty());
}

// What every tray and tavirel-mqtt give a status query of a session's active
// signals: the command in the core's words, the time left in whole seconds
// rounded up, none for a signal without an end.
TEST(SignalsRecord, ASessionsSignalsAsTheTrayShowsThem) {
    const SessionClock::time_point now{std::chrono::hours(1)};
    const auto signal = [](std::string name, std::string_view words, int priority) {
        Signal made;
        made.name = std::move(name);
        made.command = parseCommandText(words).command.value();
        made.priority = priority;
        return made;
    };
    Signal feed = signal("feed:ci", "red on", 30);
    feed.reason = "build failed: x";
    Signal timed = signal("timed", "green blink", 20);
    timed.until = now + std::chrono::milliseconds(299'300);
    Signal ending = signal("webhook:deploy", "yellow on", 10);
    ending.until = now - std::chrono::seconds(1);
    const std::vector<TraySignal> shown = traySignals({feed, timed, ending}, now);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].name, "feed:ci");
    EXPECT_EQ(shown[0].command, "red on");
    EXPECT_EQ(shown[0].priority, 30);
    EXPECT_EQ(shown[0].secondsLeft, std::nullopt);
    EXPECT_EQ(shown[0].reason, "build failed: x");
    EXPECT_EQ(shown[1].command, "green blink");
    EXPECT_EQ(shown[1].secondsLeft, std::optional<long long>(300));
    EXPECT_EQ(shown[1].reason, "");
    EXPECT_EQ(shown[2].secondsLeft, std::optional<long long>(0));
    EXPECT_TRUE(traySignals({}, now).empty());
}

TEST(SignalsRecord, AtMostTheLimitsAreSentAndTakenAndOnePastIsRefused) {
    TraySignals many;
    for (std::size_t i = 0; i <= kMaxListed; ++i)
        many.active.push_back({"s" + std::to_string(i), "red on", 1, {}, ""});
    // A text one past the limit, whose last character does not fit whole:
    // cut before it.
    many.active[0].reason = std::string(kMaxListedText - 1, 'r') + "\u00e9";
    const Bytes sent = signalsRecord(many);
    const auto read = checkSignalsRecord(0x54415655, sent.data(), sent.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->active.size(), kMaxListed);
    EXPECT_EQ(read->active[0].reason, std::string(kMaxListedText - 1, 'r'));
    // The same by hand, one past: 65 signals, and a name of 513 bytes.
    Bytes tooMany = sent;
    tooMany[2] = static_cast<std::uint8_t>(kMaxListed + 1);
    EXPECT_FALSE(checkSignalsRecord(0x54415655, tooMany.data(), tooMany.size()));
    Bytes longName{1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 0, 0, 0, 0, 0, 0};
    longName.resize(longName.size() + kMaxListedText + 1, 'n');
    EXPECT_FALSE(checkSignalsRecord(0x54415655, longName.data(), longName.size()));
}

TEST(SignalsRecord, EveryMalformedRecordIsRefused) {
    auto with = [](std::size_t at, std::uint8_t value) {
        Bytes bytes = kSignalsBytes;
        bytes[at] = value;
        return bytes;
    };
    Bytes shorter = kSignalsBytes, longer = kSignalsBytes;
    shorter.pop_back();
    longer.push_back(0);
    const Malformed cases[] = {
        {"empty", 0x54415655, {}},
        {"only part of the head", 0x54415655, {1, 0, 0, 0}},
        {"one byte short", 0x54415655, shorter},
        {"one byte over", 0x54415655, longer},
        {"version 0", 0x54415655, with(0, 0)},
        {"version 2", 0x54415655, with(0, 2)},
        {"the head's reserved bytes", 0x54415655, with(6, 1)},
        {"a signal's reserved bytes", 0x54415655, with(22, 1)},
        {"seconds left under -1", 0x54415655, with(12, 0xFE)},
        {"a name longer than what follows", 0x54415655, with(16, 200)},
        {"the status kind", 0x54415653, kSignalsBytes},
        {"the kind with high bits", 0xFFFFFFFF'54415655, kSignalsBytes},
    };
    for (const Malformed& c : cases) {
        EXPECT_FALSE(checkSignalsRecord(c.kind, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
    }
    ASSERT_TRUE(checkSignalsRecord(0x54415655, kSignalsBytes.data(), kSignalsBytes.size()));
}

}  // namespace
}  // namespace tavirel::handover

// Each id is one valid path element, the same one sd_bus_path_encode makes,
// so that a client may build it either way; distinct ids stay distinct.
TEST(LampObjectPath, IdsEscapedAsSystemdEscapesAPathElement) {
    const struct {
        std::string id;
        std::string element;
    } cases[] = {
        {"TB1", "TB1"},                        // a serial: as it is
        {"1-3", "_31_2d3"},                    // a port: a first digit and the dash escaped
        {"/dev/hidraw2", "_2fdev_2fhidraw2"},  // a path
        {"a_b", "a_5fb"},                      // the escape character itself
        {"", "_"},                             // the first lamp found, no id
        {"\xc3\xa9", "_c3_a9"},                // bytes above 0x7f, each on its own
        {"Z9z0", "Z9z0"},                      // digits after the first character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavirel::handover::lampObjectPath(c.id),
                  std::string(tavirel::handover::kLampsPath) + "/" + c.element)
            << "id '" << c.id << "'";
    }
}
