// The shared option parser (options/) every Linux program reads its command
// line with: what it takes, what it refuses and in which words, and the help
// it makes from the option table.
#include "options/command_line.h"

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::options {
namespace {

constexpr std::array<ExitStatus, 2> kStatuses{{{0, "done"}, {kExitUsage, "malformed command line"}}};

// A program with one flag, one option with a value and its words.
struct Program {
    CLI::App app{"Does one thing.", "prog"};
    CLI::Option* json = nullptr;
    CLI::Option* device = nullptr;
    std::vector<std::string> words;

    explicit Program(Help help = {}) {
        prepare(app, "1.2.3", kStatuses, std::move(help));
        json = flag(app, "--json", "one line of JSON");
        device = valued(app, "--device", "the lamp at PATH")->option_text("PATH");
        app.add_option("words", words)->group("");
    }
};

struct Line {
    std::vector<std::string> args;
    Outcome outcome;
    std::string refusal;
};

TEST(CommandLine, TakesOrRefusesInOneLine) {
    const Line cases[] = {
        {{}, Outcome::Go, ""},
        {{"--json"}, Outcome::Go, ""},
        {{"--device", "/dev/hidraw0", "red", "on"}, Outcome::Go, ""},
        {{"--help"}, Outcome::Help, ""},
        {{"-h"}, Outcome::Help, ""},
        {{"--version"}, Outcome::Version, ""},
        {{"--json=1"}, Outcome::Refused, "option '--json' takes no value"},
        {{"--version=2"}, Outcome::Refused, "option '--version' takes no value"},
        {{"--help=yes"}, Outcome::Refused, "option '--help' takes no value"},
        {{"--bogus"}, Outcome::Refused, "unknown option '--bogus'"},
        {{"-x"}, Outcome::Refused, "unknown option '-x'"},
        // A lone "-" is an argument, not an option; "--" ends the options.
        {{"-"}, Outcome::Go, ""},
        {{"--", "--json"}, Outcome::Go, ""},
    };
    for (const Line& c : cases) {
        Program program;
        const Reading reading = read(program.app, std::span<const std::string>(c.args));
        EXPECT_EQ(reading.outcome, c.outcome) << testing::PrintToString(c.args);
        EXPECT_EQ(reading.refusal, c.refusal) << testing::PrintToString(c.args);
    }
}

// A program that takes no words refuses the first one left over, named as
// an option or an argument by its first byte.
TEST(CommandLine, NamesTheFirstStray) {
    const Line cases[] = {
        {{"now"}, Outcome::Refused, "unexpected argument 'now'"},
        {{"-"}, Outcome::Refused, "unexpected argument '-'"},
        {{"--", "now"}, Outcome::Refused, "unexpected argument 'now'"},
        {{"--", "-x"}, Outcome::Refused, "unknown option '-x'"},
        {{"--check", "now"}, Outcome::Refused, "unknown option '--check'"},
    };
    for (const Line& c : cases) {
        CLI::App app("", "prog");
        prepare(app, "1.2.3", kStatuses);
        const Reading reading = read(app, std::span<const std::string>(c.args));
        EXPECT_EQ(reading.outcome, c.outcome) << testing::PrintToString(c.args);
        EXPECT_EQ(reading.refusal, c.refusal) << testing::PrintToString(c.args);
    }
}

struct Valued {
    std::vector<std::string> args;
    std::optional<std::string> last;
    std::vector<std::string> all;
};

TEST(CommandLine, AValueIsTheLastGivenAndNeverTheNextOption) {
    const Valued cases[] = {
        {{}, std::nullopt, {}},
        {{"--device", "/dev/a"}, "/dev/a", {"/dev/a"}},
        {{"--device=/dev/a"}, "/dev/a", {"/dev/a"}},
        {{"--device="}, "", {""}},
        {{"--device"}, "", {""}},
        {{"--device", "--json"}, "", {""}},
        {{"--device=/dev/a", "--device", "/dev/b"}, "/dev/b", {"/dev/a", "/dev/b"}},
        {{"--device=a=b"}, "a=b", {"a=b"}},
    };
    for (const Valued& c : cases) {
        Program program;
        ASSERT_EQ(read(program.app, std::span<const std::string>(c.args)).outcome, Outcome::Go)
            << testing::PrintToString(c.args);
        EXPECT_EQ(lastValue(*program.device), c.last) << testing::PrintToString(c.args);
        EXPECT_EQ(allValues(*program.device), c.all) << testing::PrintToString(c.args);
    }
}

// The help, made from the table: the usage lines, the description, the
// options with their value names, the exit statuses, what follows them.
TEST(CommandLine, TheHelpIsMadeFromTheTable) {
    Program program(
        {{"prog [--json] [--device PATH] WORDS", "prog --help | --version"}, "Examples:\n  prog red\n"});
    EXPECT_EQ(program.app.help(),
              "Usage: prog [--json] [--device PATH] WORDS\n"
              "       prog --help | --version\n"
              "\n"
              "Does one thing.\n"
              "\n"
              "Options:\n"
              "  -h, --help                  print this help and exit\n"
              "  --version                   print the version and exit\n"
              "  --json                      one line of JSON\n"
              "  --device PATH               the lamp at PATH\n"
              "\n"
              "Exit status:\n"
              "  0  done\n"
              "  2  malformed command line\n"
              "\n"
              "Examples:\n"
              "  prog red\n");
    EXPECT_EQ(program.app.version(), "prog 1.2.3");
    // Without usage lines, CLI11's own.
    Program plain;
    EXPECT_TRUE(plain.app.help().starts_with("Usage: prog [OPTIONS]")) << plain.app.help();
    EXPECT_NE(plain.app.help().find("\n\nDoes one thing.\n"), std::string::npos) << plain.app.help();
}

TEST(CommandLine, ParseSaysItAndGivesTheStatus) {
    Program program;
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> bad{"--bogus"};
    EXPECT_EQ(parse(program.app, bad, out, err), kExitUsage);
    EXPECT_EQ(err.str(), "prog: unknown option '--bogus'\n");
    EXPECT_EQ(out.str(), "");
    Program again;
    std::ostringstream version;
    EXPECT_EQ(parse(again.app, std::vector<std::string>{"--version"}, version, err), 0);
    EXPECT_EQ(version.str(), "prog 1.2.3\n");
}

}  // namespace
}  // namespace tavirel::options
