// On air on the simulated bus, driven as a tray drives it: the watchers'
// state changes, the session is told to look again, and its on-air source
// sets or ends the "on-air" signal. Each story is a table of steps and what
// the lamp shows after each.
#include "lamp/on_air.h"

#include "hid/sim/simulated_bus.h"
#include "lamp/session/on_air_source.h"
#include "lamp/session/session.h"
#include "options/on_air.h"
#include "tests/core/quiet_shell.h"
#include "tests/core/recording_host.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavirel {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;
using testing::FakeDeviceUse;
using testing::menuItem;
using testing::QuietShell;
using testing::shows;

// One thing that happens, in words:
//   "camera in use", "camera idle", "microphone in use", "microphone idle"
//   "menu TEXT"   the tray menu item with that text
//   "run WORDS"   a command in lampctl's words, as lampctl hands it over
//   "pull", "plug back"
struct Step {
    std::string_view event;
    std::string_view lamp;  // what it shows afterwards, as "green on, red off, yellow blink"; "pulled"
    std::size_t sent;       // reports the step sent
    bool onAir;
};

struct Story {
    std::string_view name;
    std::vector<std::string_view> options;  // besides --on-air
    std::vector<Step> steps;
};

const std::vector<Story> kStories = {
    {"NestedUseIsOneUse",
     {},
     {
         {"run green on", "green on, red off, yellow off", 4, false},
         {"camera in use", "green off, red on, yellow off", 4, true},
         {"microphone in use", "green off, red on, yellow off", 0, true},
         {"camera idle", "green off, red on, yellow off", 0, true},
         // all off, then green on without auto-off
         {"microphone idle", "green on, red off, yellow off", 4, false},
     }},
    {"EveryLitLightIsPutBackAsItWas",
     {},
     {
         {"run green on", "green on, red off, yellow off", 4, false},
         {"run --no-auto-off yellow blink", "green on, red off, yellow blink", 2, false},
         {"microphone in use", "green off, red on, yellow off", 4, true},
         {"microphone idle", "green on, red off, yellow blink", 6, false},
     }},
    {"AMenuCommandOnAirIsTheUsersAndTheNextChangeActsAgain",
     {},
     {
         {"menu Green On", "green on, red off, yellow off", 4, false},
         {"camera in use", "green off, red on, yellow off", 4, true},
         {"menu Yellow Blink", "green off, red off, yellow blink", 4, true},
         {"microphone in use", "green off, red off, yellow blink", 0, true},
         {"run red off", "green off, red off, yellow blink", 2, true},
         {"camera idle", "green off, red off, yellow blink", 0, true},
         {"microphone idle", "green on, red off, yellow off", 4, false},
         {"camera in use", "green off, red on, yellow off", 4, true},
     }},
    {"TheLampPulledOnAir",
     {},
     {
         {"run green on", "green on, red off, yellow off", 4, false},
         {"microphone in use", "green off, red on, yellow off", 4, true},
         {"pull", "pulled", 0, true},
         {"microphone idle", "pulled", 0, false},
         {"plug back", "green off, red on, yellow off", 0, false},
         // Pulled, the lamp's lights became unknown, but what the session
         // showed on it is known (green, once the call ended): that comes back.
         {"camera in use", "green off, red on, yellow off", 4, true},
         {"camera idle", "green on, red off, yellow off", 4, false},
     }},
    {"UnknownLightsArePutBackAllOff",
     {},
     {
         // Lit before the program started: the program cannot know it.
         {"camera in use", "green off, red on, yellow off", 4, true},
         {"camera idle", "green off, red off, yellow off", 2, false},
     }},
    {"TheChosenCommands",
     {"--on-air=--no-auto-off red blink", "--off-air=yellow on"},
     {
         {"run green on", "green on, red off, yellow off", 4, false},
         {"camera in use", "green on, red blink, yellow off", 2, true},
         {"camera idle", "green off, red off, yellow on", 4, false},
     }},
    {"OnlyTheWatchedKind",
     {"--watch=camera"},
     {
         {"microphone in use", "green off, red off, yellow off", 0, false},
         {"camera in use", "green off, red on, yellow off", 4, true},
         {"microphone idle", "green off, red on, yellow off", 0, true},
         {"camera idle", "green off, red off, yellow off", 2, false},
     }},
};

// gtest names a failing story by this.
void PrintTo(const Story& story, std::ostream* out) {
    *out << story.name;
}

class OnAir : public ::testing::TestWithParam<Story> {
protected:
    SimulatedBus bus;
    QuietShell shell;
    Session session{bus, shell, EndPolicy::LeaveLit};
    FakeDeviceUse use;
    SimDevice& lamp = bus.addLamp("lamp");

    void happen(std::string_view event) {
        for (const auto& [kind, name] : {std::pair{WatchedDevice::Camera, "camera"},
                                         std::pair{WatchedDevice::Microphone, "microphone"}}) {
            for (const bool inUse : {true, false}) {
                if (event == std::string(name) + (inUse ? " in use" : " idle")) {
                    use.set(kind, inUse);
                    EXPECT_EQ(session.lookAgain(), Session::Admission::Ran);
                    return;
                }
            }
        }
        if (event.starts_with("menu ")) {
            session.menu(menuItem(event.substr(5)));
        } else if (event.starts_with("run ")) {
            const ParsedCommand parsed = parseCommandText(event.substr(4));
            ASSERT_TRUE(parsed.command) << parsed.error;
            session.handOver(*parsed.command, {});
        } else if (event == "pull") {
            bus.unplug(lamp.path);
        } else if (event == "plug back") {
            bus.replug(lamp.path);
        } else {
            FAIL() << "no such event '" << event << "'";
        }
    }
};

TEST_P(OnAir, Story) {
    const Story& story = GetParam();
    std::vector<std::string_view> arguments{"--on-air"};
    arguments.insert(arguments.end(), story.options.begin(), story.options.end());
    const OnAirOptions options = options::readOnAirOptions(arguments, options::Strays::Ignored);
    ASSERT_TRUE(options.settings) << options.error;
    auto source = std::make_unique<OnAirSource>(*options.settings, use);
    const OnAirSource& onAir = *source;
    session.addSource(std::move(source));
    session.start();
    // "UnknownLightsArePutBackAllOff": green lit by someone before the start.
    if (story.name == "UnknownLightsArePutBackAllOff") lamp.litBits = ledMasks(0).of(Colour::Green);

    for (const Step& step : story.steps) {
        const std::size_t before = lamp.reports.size();
        happen(step.event);
        const std::string shown = lamp.present ? shows(lamp) : "pulled";
        EXPECT_EQ(shown, step.lamp) << "after '" << step.event << "'";
        EXPECT_EQ(lamp.reports.size() - before, step.sent) << "reports sent by '" << step.event << "'";
        EXPECT_EQ(onAir.onAir(), step.onAir) << "on air after '" << step.event << "'";
        EXPECT_EQ(session.view().tip, step.onAir ? "Varnor Lamp Ctrl \u2014 on air" : "Varnor Lamp Ctrl")
            << "the tip after '" << step.event << "'";
        EXPECT_EQ(bus.openHandles(), 0) << "'" << step.event << "' left the lamp open";
    }
}

INSTANTIATE_TEST_SUITE_P(Stories, OnAir, ::testing::ValuesIn(kStories),
                         [](const auto& story) { return std::string(story.param.name); });

TEST(OnAirPutBack, IsAllOffThenEachLitLightWithoutAutoOff) {
    SimulatedBus bus;
    testing::RecordingHost host;
    LampController controller{bus, host};
    bus.addLamp("lamp");
    EXPECT_EQ(putBackCommands(controller.lights()), (std::vector<LampCommand>{{Operation::AllOff, true}}))
        << "unknown lights";
    controller.runLampCommand(Operation::YellowBlink, true);
    controller.runLampCommand(Operation::GreenOn, false);
    EXPECT_EQ(putBackCommands(controller.lights()),
              (std::vector<LampCommand>{
                  {Operation::AllOff, true}, {Operation::GreenOn, false}, {Operation::YellowBlink, false}}));
}

// The command line: what each tray program is given, and what it makes of it.
struct OptionCase {
    std::vector<std::string_view> arguments;
    bool onAir;
    std::string_view error;  // "" for none
    LampCommand onAirCommand{Operation::RedOn, true};
    std::optional<LampCommand> offAirCommand{};
    bool camera = true;
    bool microphone = true;
};

const OptionCase kOptionCases[] = {
    {{}, false, ""},
    {{"-platform", "offscreen", "--on-airs"}, false, ""},
    {{"--on-air"}, true, ""},
    {{"--on-air=red blink"}, true, "", {Operation::RedBlink, true}},
    {{"--on-air=yellow-on", "--no-auto-off"}, true, "", {Operation::YellowOn, true}},
    {{"--on-air=--no-auto-off red on", "--off-air=all off"},
     true,
     "",
     {Operation::RedOn, false},
     LampCommand{Operation::AllOff, true}},
    {{"--off-air=green-on", "--on-air"},
     true,
     "",
     {Operation::RedOn, true},
     LampCommand{Operation::GreenOn, true}},
    {{"--on-air", "--watch=camera"}, true, "", {Operation::RedOn, true}, std::nullopt, true, false},
    {{"--on-air", "--watch=microphone"}, true, "", {Operation::RedOn, true}, std::nullopt, false, true},
    {{"--on-air", "--watch=camera", "--watch=both"}, true, ""},
    {{"--on-air", "--watch=cam"}, false, "--watch: 'cam' is not camera, microphone or both"},
    {{"--on-air", "--off-air"}, false, "--off-air: needs the command words, as --off-air=WORDS"},
    {{"--watch=camera"}, false, "--watch: only goes with --on-air"},
    {{"--off-air=all off"}, false, "--off-air: only goes with --on-air"},
};

TEST(OnAirOptions, AreReadAlikeByEveryProgram) {
    for (const OptionCase& c : kOptionCases) {
        std::string line;
        for (const std::string_view argument : c.arguments) line += "[" + std::string(argument) + "]";
        const OnAirOptions options = options::readOnAirOptions(c.arguments, options::Strays::Ignored);
        EXPECT_EQ(options.error, c.error) << line;
        ASSERT_EQ(options.settings.has_value(), c.onAir) << line;
        if (!options.settings) continue;
        EXPECT_EQ(options.settings->onAir, c.onAirCommand) << line;
        EXPECT_EQ(options.settings->offAir, c.offAirCommand) << line;
        EXPECT_EQ(options.settings->watchCamera, c.camera) << line;
        EXPECT_EQ(options.settings->watchMicrophone, c.microphone) << line;
    }
}

TEST(OnAirOptions, PassOnTheWordsErrors) {
    const std::string_view arguments[] = {"--on-air=blue on"};
    const OnAirOptions options = options::readOnAirOptions(arguments, options::Strays::Ignored);
    EXPECT_FALSE(options.settings);
    EXPECT_TRUE(options.error.starts_with("--on-air: ")) << options.error;
    EXPECT_GT(options.error.size(), std::string_view("--on-air: ").size()) << options.error;
}

}  // namespace
}  // namespace tavirel
