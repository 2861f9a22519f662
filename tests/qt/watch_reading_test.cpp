// How the on-air watchers read the names and properties they are given: a
// PipeWire node's media class, an object id in a link's property, a node's
// name under /dev/snd. Each row is a text as it may arrive and what it must
// read as.
#include "qt/alsa_capture_watch.h"
#include "qt/pipewire_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

using tavirel::WatchedDevice;

namespace {

struct ClassCase {
    std::string_view mediaClass;
    std::optional<WatchedDevice> device;
};
constexpr ClassCase kClasses[] = {
    {"Audio/Source", WatchedDevice::Microphone},
    {"Audio/Source/Virtual", WatchedDevice::Microphone},
    {"Video/Source", WatchedDevice::Camera},
    {"Video/Source/Virtual", WatchedDevice::Camera},
    {"Video/Sources", std::nullopt},
    {"Audio/Sourcery", std::nullopt},
    {"Audio/Source/", std::nullopt},
    {"Audio/Sink", std::nullopt},
    {"Audio/Duplex", std::nullopt},
    {"Stream/Input/Audio", std::nullopt},
    {"Stream/Output/Video", std::nullopt},
    {"audio/source", std::nullopt},
    {" Audio/Source", std::nullopt},
    {"Audio/Source ", std::nullopt},
    {"", std::nullopt},
};

TEST(PipeWireRegistry, MediaClassesAreMatchedExactly) {
    for (const ClassCase& row : kClasses) {
        EXPECT_EQ(tavirel::qt::sourceKind(row.mediaClass), row.device)
            << "media class \"" << row.mediaClass << '"';
    }
}

struct IdCase {
    std::string_view text;
    std::optional<std::uint32_t> id;
};
constexpr IdCase kIds[] = {
    {"2", 2u},
    {"0", 0u},
    {"4294967295", 4294967295u},
    {"4294967298", std::nullopt},  // 2 past the 32-bit wrap
    {"18446744073709551618", std::nullopt},
    {" 2", std::nullopt},
    {"2 ", std::nullopt},
    {"+2", std::nullopt},
    {"-2", std::nullopt},
    {"2x", std::nullopt},
    {"0x2", std::nullopt},
    {"", std::nullopt},
};

TEST(PipeWireRegistry, ObjectIdsAreReadExactly) {
    for (const IdCase& row : kIds) {
        EXPECT_EQ(tavirel::qt::objectId(row.text), row.id) << "id \"" << row.text << '"';
    }
}

struct NodeCase {
    std::string_view name;
    bool capture;
};
constexpr NodeCase kNodes[] = {
    {"pcmC0D0c", true}, {"pcmC12D3c", true}, {"pcmC0D0p", false},  {"pcmC0D0c1", false}, {"pcmCD0c", false},
    {"pcmC0Dc", false}, {"pcmC0D0", false},  {"controlC0", false}, {"hwC0D0", false},    {"pcmC0D0C", false},
    {"timer", false},   {"", false},         {"xpcmC0D0c", false}, {"pcmCaD0c", false},
};

TEST(AlsaCaptureWatch, OnlyCaptureNodesAreMicrophones) {
    for (const NodeCase& row : kNodes) {
        EXPECT_EQ(tavirel::qt::isAlsaCaptureNode(row.name), row.capture) << "/dev/snd/" << row.name;
    }
}

}  // namespace
