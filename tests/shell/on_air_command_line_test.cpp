#include "shell/on_air/command_line.h"

#include "options/on_air.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavirel::Operation;

struct Accepted {
    std::vector<std::string> arguments;
    Operation onAir;
    bool autoOff;
    std::optional<Operation> offAir;
    bool camera;
    bool microphone;
};

const Accepted kAccepted[] = {
    {{"/on-air"}, Operation::RedOn, true, std::nullopt, true, true},
    {{"/ON-AIR:red blink"}, Operation::RedBlink, true, std::nullopt, true, true},
    {{"-on-air=red-blink"}, Operation::RedBlink, true, std::nullopt, true, true},
    {{"/on-air:--no-auto-off yellow on"}, Operation::YellowOn, false, std::nullopt, true, true},
    {{"--on-air=green on"}, Operation::GreenOn, true, std::nullopt, true, true},
    {{"/on-air", "/Off-Air:all off"}, Operation::RedOn, true, Operation::AllOff, true, true},
    {{"/watch:camera", "/on-air"}, Operation::RedOn, true, std::nullopt, true, false},
    {{"/on-air", "/WATCH:Microphone"}, Operation::RedOn, true, std::nullopt, false, true},
    {{"/on-air", "/watch:camera", "/watch:both"}, Operation::RedOn, true, std::nullopt, true, true},
    {{"/S", "/on-air", "report.txt"}, Operation::RedOn, true, std::nullopt, true, true},
    {{"--", "/on-air:green on", "--help"}, Operation::GreenOn, true, std::nullopt, true, true},
};

TEST(OnAirCommandLine, AcceptsTheWindowsAndTheCoreSpelling) {
    for (const Accepted& c : kAccepted) {
        const std::string line = testing::PrintToString(c.arguments);
        const tavirel::OnAirOptions options = tavirel::on_air::parseCommandLine(c.arguments);
        ASSERT_TRUE(options.error.empty()) << line << ": " << options.error;
        ASSERT_TRUE(options.settings) << line;
        EXPECT_EQ(options.settings->onAir.operation, c.onAir) << line;
        EXPECT_EQ(options.settings->onAir.autoOff, c.autoOff) << line;
        EXPECT_EQ(
            options.settings->offAir ? std::optional(options.settings->offAir->operation) : std::nullopt,
            c.offAir)
            << line;
        EXPECT_EQ(options.settings->watchCamera, c.camera) << line;
        EXPECT_EQ(options.settings->watchMicrophone, c.microphone) << line;
    }
}

TEST(OnAirCommandLine, WithoutOnAirNothingChangesAndOtherArgumentsAreLeftAlone) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"/S"}, {"/onair"}, {"/on-air-please"}, {"on-air"}, {"report.txt", "-x"}}) {
        const tavirel::OnAirOptions options = tavirel::on_air::parseCommandLine(arguments);
        EXPECT_FALSE(options.settings) << testing::PrintToString(arguments);
        EXPECT_EQ(options.error, "") << testing::PrintToString(arguments);
    }
}

struct Refused {
    std::vector<std::string> arguments;
    std::string errorStart;  // the option, named as the user wrote it
};

const Refused kRefused[] = {
    {{"/on-air:blu on"}, "/on-air: "},       {{"/on-air:"}, "/on-air: "},
    {{"/on-air", "/off-air"}, "/off-air: "}, {{"/on-air", "/off-air:all sideways"}, "/off-air: "},
    {{"/on-air", "/watch:cam"}, "/watch: "}, {{"/on-air", "/watch"}, "/watch: "},
    {{"/off-air:all off"}, "/off-air: "},    {{"/watch:camera"}, "/watch: "},
};

TEST(OnAirCommandLine, RefusesMalformedOptionsNamingThemTheWindowsWay) {
    for (const Refused& c : kRefused) {
        const std::string line = testing::PrintToString(c.arguments);
        const tavirel::OnAirOptions options = tavirel::on_air::parseCommandLine(c.arguments);
        EXPECT_FALSE(options.settings) << line;
        EXPECT_TRUE(options.error.starts_with(c.errorStart)) << line << ": " << options.error;
        EXPECT_EQ(options.error.find("--"), std::string::npos) << line << ": " << options.error;
    }
}

// The whole line, as the shared parser words it in this program's spelling.
TEST(OnAirCommandLine, ErrorsReadInTheWindowsSpelling) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/watch:camera"}, "/watch: only goes with /on-air"},
        {{"-Off-Air=all off"}, "/off-air: only goes with /on-air"},
        {{"/on-air", "/off-air"}, "/off-air: needs the command words, as /off-air:WORDS"},
        {{"/on-air", "/off-air:"}, "/off-air: needs the command words, as /off-air:WORDS"},
        {{"/on-air", "/WATCH:Cam"}, "/watch: 'cam' is not camera, microphone or both"},
        {{"/on-air:blu on"}, "/on-air: unknown colour 'blu' (green, red, yellow or all)"},
        {{"/on-air:red\x1b[2J on"}, "/on-air: unknown colour 'red\\x1b[2J' (green, red, yellow or all)"},
    };
    for (const auto& [arguments, error] : cases) {
        const tavirel::OnAirOptions options = tavirel::on_air::parseCommandLine(arguments);
        EXPECT_FALSE(options.settings) << testing::PrintToString(arguments);
        EXPECT_EQ(options.error, error) << testing::PrintToString(arguments);
    }
}

// The tray picks its three options out by hand; in the other programs'
// spelling it must read every line as their shared parser does, refusals
// word for word. (A lone "--" is the one difference, kept from before: to
// this program it ends nothing.)
TEST(OnAirCommandLine, ReadsTheLinuxSpellingAsTheSharedParserDoes) {
    const std::vector<std::vector<std::string>> lines{
        {},
        {"--on-air"},
        {"--on-air="},
        {"--on-air=red blink"},
        {"--on-air=--no-auto-off yellow on"},
        {"--on-air=blu on"},
        {"--on-air", "--on-air=green on"},
        {"--on-air=green on", "--on-air"},
        {"--on-air", "--off-air"},
        {"--on-air", "--off-air="},
        {"--on-air", "--off-air=all off"},
        {"--on-air", "--off-air=all sideways"},
        {"--on-air", "--watch"},
        {"--on-air", "--watch=camera"},
        {"--on-air", "--watch=Camera"},
        {"--on-air", "--watch=camera", "--watch=both"},
        {"--watch=camera"},
        {"--off-air=all off"},
        {"--ON-AIR"},
        {"--on-airs"},
        {"--on-air", "red-blink"},
        {"--help", "--on-air", "report.txt", "-x"},
    };
    for (const std::vector<std::string>& line : lines) {
        const std::vector<std::string_view> views(line.begin(), line.end());
        const tavirel::OnAirOptions shared =
            tavirel::options::readOnAirOptions(views, tavirel::options::Strays::Ignored);
        const tavirel::OnAirOptions windows = tavirel::on_air::parseCommandLine(line);
        const std::string shown = testing::PrintToString(line);
        ASSERT_EQ(windows.settings.has_value(), shared.settings.has_value())
            << shown << ": " << windows.error;
        if (shared.settings) {
            EXPECT_EQ(windows.settings->onAir, shared.settings->onAir) << shown;
            EXPECT_EQ(windows.settings->offAir, shared.settings->offAir) << shown;
            EXPECT_EQ(windows.settings->watchCamera, shared.settings->watchCamera) << shown;
            EXPECT_EQ(windows.settings->watchMicrophone, shared.settings->watchMicrophone) << shown;
        }
        // Named the Windows way, the same refusal.
        std::string expected = shared.error;
        for (const auto& [core, win] : {std::pair{"--on-air", "/on-air"}, std::pair{"--off-air", "/off-air"},
                                        std::pair{"--watch", "/watch"}}) {
            for (auto at = expected.find(core); at != std::string::npos; at = expected.find(core, at)) {
                expected.replace(at, std::string_view(core).size(), win);
            }
        }
        for (auto at = expected.find("=WORDS"); at != std::string::npos; at = expected.find("=WORDS", at))
            expected.replace(at, 1, ":");
        EXPECT_EQ(windows.error, expected) << shown;
    }
}

}  // namespace
