// The checks and escapes for outside text, held to the Unicode standard's
// table of well-formed UTF-8 and to literal escaped lines.
#include "text/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavirel::text {
namespace {

struct Utf8Case {
    const char* why;
    std::string bytes;
    bool wellFormed;
};

TEST(OutsideText, IsUtf8AtEveryEdgeOfTheTable) {
    const Utf8Case cases[] = {
        {"ASCII", "red on", true},
        {"empty", "", true},
        {"U+0080, the lowest two-byte", "\xC2\x80", true},
        {"overlong two-byte (C0)", "\xC0\xAF", false},
        {"overlong two-byte (C1)", "\xC1\xBF", false},
        {"U+07FF", "\xDF\xBF", true},
        {"U+0800, the lowest three-byte", "\xE0\xA0\x80", true},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true},
        {"U+D800, a surrogate", "\xED\xA0\x80", false},
        {"U+DFFF, a surrogate", "\xED\xBF\xBF", false},
        {"U+E000", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10000, the lowest four-byte", "\xF0\x90\x80\x80", true},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"U+10FFFF, the highest", "\xF4\x8F\xBF\xBF", true},
        {"U+110000, above Unicode", "\xF4\x90\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"lead F6", "\xF6\x80\x80\x80", false},
        {"lead F7", "\xF7\x80\x80\x80", false},
        {"lead FF", "\xFF", false},
        {"a stray continuation byte", "\x80", false},
        {"second byte no continuation", "\xC3\x28", false},
        {"third byte no continuation", "\xE2\x82\x28", false},
        {"third byte above BF", "\xE2\x82\xC0", false},
        {"fourth byte no continuation", "\xF0\x90\x80\x28", false},
        {"cut short", "\xE2\x82", false},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.wellFormed) << c.why;
}

TEST(OutsideText, ControlCharactersAreC0AndDel) {
    const std::pair<std::string, bool> cases[] = {
        {std::string("a\0b", 3), true},
        {"\x1F", true},
        {"\x7F", true},
        {" ", false},
        {"~", false},
        {"\xC2\x85", false},
        {"tab\t", true},
    };
    for (const auto& [bytes, control] : cases)
        EXPECT_EQ(hasControlCharacter(bytes), control) << forLog(bytes);
}

TEST(OutsideText, ForLogKeepsPrintableAsciiAndCutsAt64Bytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"red on", "red on"},
        {std::string("a\nb\0\\\x7F\xC3\xA9", 8), "a\\x0ab\\x00\\x5c\\x7f\\xc3\\xa9"},
        {" ~", " ~"},
        {std::string(64, 'x'), std::string(64, 'x')},
        {std::string(65, 'x'), std::string(64, 'x') + "..."},
        {std::string(63, 'x') + "\x1b", std::string(63, 'x') + "\\x1b"},
        {std::string(64, 'x') + "\x1b", std::string(64, 'x') + "..."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(forLog(in), out);
}

TEST(OutsideText, ShownKeepsUtf8AndBackslashesAndEscapesControls) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/hidraw0", "/dev/hidraw0"},
        {"\\\\?\\hid#vid", "\\\\?\\hid#vid"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"--bad\x1b[31mRED", "--bad\\x1b[31mRED"},
        {"--x\nsecond", "--x\\x0asecond"},
        {"\x7F", "\\x7f"},
        {"\xC2\x9B", "\\xc2\\x9b"},           // U+009B, the C1 CSI
        {"\xC2\xA0", "\xC2\xA0"},             // U+00A0, printable
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xFF", "\\xff"},
        {"a\xEF\xBF\xBF", "a\\xef\\xbf\\xbf"},           // U+FFFF, a noncharacter
        {"ha\xEF\xB7\x90", "ha\\xef\\xb7\\x90"},         // U+FDD0
        {"u\xF0\x9F\xBF\xBE", "u\\xf0\\x9f\\xbf\\xbe"},  // U+1FFFE
        {"a\xE2\x80\xA8"
         "b",
         "a\\xe2\\x80\\xa8b"},             // U+2028, a line separator
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // the euro sign, printable
        {std::string(256, 'x'), std::string(256, 'x')},
        {std::string(257, 'x'), std::string(256, 'x') + "..."},
        // The cut never splits a character: 255 bytes and a two-byte one.
        {std::string(255, 'x') + "\xC3\xA9", std::string(255, 'x') + "..."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(shown(in), out) << forLog(in);
    EXPECT_EQ(quoted("blu\n"), "'blu\\x0a'");
}

TEST(OutsideText, Utf8OrEscapedEscapesOnlyWhatIsNoUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/hidraw0", "/dev/hidraw0"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\\xffb"},
        {"\xC0\xAF", "\\xc0\\xaf"},
        {"\xE2\x82", "\\xe2\\x82"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"tab\t", "tab\t"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8OrEscaped(in), out) << forLog(in);
}

}  // namespace
}  // namespace tavirel::text
