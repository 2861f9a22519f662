// The Windows program's compiled resources, as windres builds them for the
// 32-bit and the 64-bit program, against the values they must have, written
// out here. Each failure names the resource and the item.
#include "tests/res/res_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tavirel::res {
namespace {

// Windows' numbers, spelt out so the expectations read as the script does.
constexpr std::uint16_t FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
// Virtual key codes, which the accelerator table stores in place of characters when FVIRTKEY is
// set.
constexpr std::uint16_t VK_BACK = 0x08, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F6 = 0x75;
// WS_CHILD (0x40000000) and WS_VISIBLE (0x10000000) together, which every control of the dialog
// carries.
constexpr std::uint32_t WS_CHILD_VISIBLE = 0x50000000;
// Control styles sit in the low bits and window styles in the high ones, so they combine with |
// without overlapping. The OK button comes to 0x50030001.
constexpr std::uint32_t SS_ICON = 0x03, SS_NOPREFIX = 0x80, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x01;
// Controls that no code addresses share the id -1. It is stored as 0xFFFFFFFF, which is why the
// decoder converts the id to a signed number.
constexpr std::int32_t IDC_STATIC = -1, IDOK = 1;

// The parameter is the path of one compiled resource file. Every TEST_P below runs once for each
// path given at the end, against the same literals, so the two builds must carry equal resources.
class CompiledResources : public testing::TestWithParam<const char*> {
protected:
    // Reads the file afresh for each test. An exception from an unreadable file counts as a
    // failure of that test.
    void SetUp() override { entries_ = readResFile(GetParam()); }

    // Throws instead of using ASSERT, whose plain return does not compile in a function that
    // returns a value. The test framework turns the exception into a failure that carries this
    // message.
    const Entry& entry(std::uint16_t type, std::uint16_t name) {
        const Entry* found = findEntry(entries_, type, name);
        if (!found)
            throw std::runtime_error("no resource of type " + std::to_string(type) + " numbered " +
                                     std::to_string(name));
        return *found;
    }

    // The references and pointers the tests take from entry() and findEntry() lead in here, so
    // this must not change while a test runs.
    std::vector<Entry> entries_;
};

void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 const std::string& resource) {
    // Runs to the longer of the two lists, so a missing or surplus line is reported against
    // "(none)". One line too many in the middle also makes the lines after it differ, so the first
    // failure is the one to read.
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "(none)", i < expected.size() ? expected[i] : "(none)")
            << resource << ", line " << i + 1;
    }
}

TEST_P(CompiledResources, StringTable) {
    // Where a text has a line break, the part before it is the long description for the status bar
    // and the part after it the short name for the tool tip. Both are one string in the table and
    // are compared as one.
    const std::map<int, std::string> expected{
        {128, "Tavirel"},
        {32776, "Terminate the program"},
        {32777, "Close this popup window"},
        {32778, "Program information"},
        {32790, "Turns off all lights"},
        {32791, "When enabled, turns off all lights before new command is run"},
        {32792, "Enter setup panel"},
        {57344, "Tavirel"},
        {57632, "Erase the selection\nErase"},
        {57633, "Erase everything\nErase All"},
        {57634, "Copy the selection and put it on the Clipboard\nCopy"},
        {57635, "Cut the selection and put it on the Clipboard\nCut"},
        {57636, "Find the specified text\nFind"},
        {57637, "Insert Clipboard contents\nPaste"},
        {57640, "Repeat the last action\nRepeat"},
        {57641, "Replace specific text with different text\nReplace"},
        {57642, "Select the entire document\nSelect All"},
        {57643, "Undo the last action\nUndo"},
        {57644, "Redo the previously undone action\nRedo"},
        {57653, "Split the active window into panes\nSplit"},
        {57664, "Display program information, version number and copyright\nAbout"},
        {57665, "Quit the application; prompts to save documents\nExit"},
        {57680, "Switch to the next window pane\nNext Pane"},
        {57681, "Switch back to the previous window pane\nPrevious Pane"},
        {59136, "EXT"},
        {59137, "CAP"},
        {59138, "NUM"},
        {59139, "SCRL"},
        {59140, "OVR"},
        {59141, "REC"},
        {59392, "Show or hide the toolbar\nToggle ToolBar"},
        {59393, "Show or hide the status bar\nToggle StatusBar"},
    };
    const std::map<int, std::string> actual = decodeStrings(entries_);
    // Two passes are needed: this one finds texts that are missing or wrong, the next one numbers
    // that nobody expects. Empty slots never count as unexpected, because decodeStrings() leaves
    // them out. The block from 32768 to 32783, for example, gives only 32776, 32777 and 32778.
    for (const auto& [number, text] : expected) {
        const auto found = actual.find(number);
        EXPECT_EQ(found == actual.end() ? "(none)" : found->second, text) << "string " << number;
    }
    for (const auto& [number, text] : actual) {
        EXPECT_TRUE(expected.contains(number)) << "string " << number << " is not expected: " << text;
    }
}

// Every "popup" line needs its own "end", since the decoder writes one after each list of
// children. The key after a tab is only text shown in the menu; the keys that really work come
// from the accelerator table, so a changed shortcut has to be changed in both tests.
TEST_P(CompiledResources, MainMenu) {
    // clang-format off
    expectLines(decodeMenu(entry(kMenu, 128).data),
                {
                    "popup &File", "item 57665 E&xit", "end",
                    "popup &Edit", "item 57643 &Undo\tCtrl+Z", "separator", "item 57635 Cu&t\tCtrl+X",
                    "item 57634 &Copy\tCtrl+C", "item 57637 &Paste\tCtrl+V", "end",
                    "popup &View", "item 59392 &Toolbar", "item 59393 &Status Bar", "end",
                    "popup &Help", "item 57664 &About Tavirel...", "end",
                },
                "menu 128");
    // clang-format on
}

// The whole tray menu sits inside a single top-level popup, so the lines open with that popup and
// close with one "end". The numbers and texts are also those the Qt tray test expects.
TEST_P(CompiledResources, TrayMenu) {
    // clang-format off
    expectLines(decodeMenu(entry(kMenu, 135).data),
                {
                    "popup PopUp Top",
                    "item 32779 Green On", "item 32780 Green Blink", "item 32788 Green Off", "separator",
                    "item 32775 Red On", "item 32774 Red Blink", "item 32773 Red Off", "separator",
                    "item 32787 Yelow On", "item 32783 Yellow Blink", "item 32784 Yellow Off", "separator",
                    "item 32790 ALL OFF", "item 32791 Auto Off", "separator",
                    "item 32778 About", "item 32792 Setup", "item 32776 Terminate", "item 32777 Cancel",
                    "end",
                },
                "menu 135");
    // clang-format on
}

// The keys are compared by position, so the order in the table matters. Letters are written as
// capitals because the virtual key code of a letter is its capital in ASCII: 'C' is 0x43. A
// command may have several keys, as 57634 has with Ctrl+C and Ctrl+Insert.
TEST_P(CompiledResources, Accelerators) {
    // clang-format off
    const std::vector<Accelerator> expected{
        {FVIRTKEY | FNOINVERT | FCONTROL, 'C', 57634}, {FVIRTKEY | FNOINVERT | FCONTROL, 'V', 57637},
        {FVIRTKEY | FNOINVERT | FALT, VK_BACK, 57643},  {FVIRTKEY | FNOINVERT | FSHIFT, VK_DELETE, 57635},
        {FVIRTKEY | FNOINVERT, VK_F6, 57680},           {FVIRTKEY | FNOINVERT | FSHIFT, VK_F6, 57681},
        {FVIRTKEY | FNOINVERT | FCONTROL, VK_INSERT, 57634}, {FVIRTKEY | FNOINVERT | FSHIFT, VK_INSERT, 57637},
        {FVIRTKEY | FNOINVERT | FCONTROL, 'X', 57635}, {FVIRTKEY | FNOINVERT | FCONTROL, 'Z', 57643},
    };
    // clang-format on
    const std::vector<Accelerator> actual = decodeAccelerators(entry(kAccelerator, 128).data);
    // ASSERT and not EXPECT, since the loop indexes both lists with the same number and must not
    // start when one is shorter.
    ASSERT_EQ(actual.size(), expected.size()) << "accelerator table 128: number of keys";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The fields are compared one at a time, so that a failure names the field and prints its
        // number; comparing whole structures would not.
        EXPECT_EQ(actual[i].flags, expected[i].flags) << "accelerator table 128, key " << i + 1;
        EXPECT_EQ(actual[i].key, expected[i].key) << "accelerator table 128, key " << i + 1;
        EXPECT_EQ(actual[i].command, expected[i].command) << "accelerator table 128, key " << i + 1;
    }
}

TEST_P(CompiledResources, AboutDialog) {
    const Dialog dialog = decodeDialog(entry(kDialog, 100).data);
    // The low byte 0xC8 includes the font bit 0x40. Without that bit decodeDialog() would read no
    // font, and the checks of font size and name below would fail too.
    EXPECT_EQ(dialog.style, 0x80C800C8u) << "dialog 100: style";
    EXPECT_EQ(dialog.x, 0) << "dialog 100: x";
    EXPECT_EQ(dialog.y, 0) << "dialog 100: y";
    EXPECT_EQ(dialog.width, 235) << "dialog 100: width";
    EXPECT_EQ(dialog.height, 55) << "dialog 100: height";
    EXPECT_EQ(dialog.caption, "About Varnor lamp Control") << "dialog 100: caption";
    EXPECT_EQ(dialog.fontPoints, 8) << "dialog 100: font size";
    EXPECT_EQ(dialog.font, "MS Shell Dlg") << "dialog 100: font";

    // clang-format off
    // Classes by number: 0x80 Button, 0x82 Static.
    const std::vector<DialogItem> expected{
        {WS_CHILD_VISIBLE | SS_ICON, 11, 17, 20, 20, IDC_STATIC, "#130", "#128"},
        {WS_CHILD_VISIBLE | SS_NOPREFIX, 41, 11, 119, 8, IDC_STATIC, "#130", "Tavirel2 Version 1.5"},
        {WS_CHILD_VISIBLE | WS_GROUP, 41, 22, 119, 8, IDC_STATIC, "#130", "Copyright (C) 2026 Varnor Products Inc"},
        {WS_CHILD_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 178, 7, 50, 16, IDOK, "#128", "OK"},
        {WS_CHILD_VISIBLE | WS_GROUP, 41, 33, 119, 8, IDC_STATIC, "#130", "http://www.varnor.example/"},
    };
    // clang-format on
    ASSERT_EQ(dialog.items.size(), expected.size()) << "dialog 100: number of controls";
    // "#128" has two meanings in the list above: as the class of the fourth control it is the
    // button class 0x80, and as the text of the first it is the number of the icon to show.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DialogItem& is = dialog.items[i];
        const DialogItem& want = expected[i];
        // Built from the expected text, so the label stays recognizable even when the actual text
        // is wrong, for example "dialog 100, control 4 (OK)".
        const std::string where = "dialog 100, control " + std::to_string(i + 1) + " (" + want.text + ")";
        EXPECT_EQ(is.style, want.style) << where << ": style";
        EXPECT_EQ(is.x, want.x) << where << ": x";
        EXPECT_EQ(is.y, want.y) << where << ": y";
        EXPECT_EQ(is.width, want.width) << where << ": width";
        EXPECT_EQ(is.height, want.height) << where << ": height";
        EXPECT_EQ(is.id, want.id) << where << ": id";
        EXPECT_EQ(is.windowClass, want.windowClass) << where << ": class";
        EXPECT_EQ(is.text, want.text) << where << ": text";
    }
}

TEST_P(CompiledResources, VersionBlock) {
    const VersionBlock block = decodeVersion(entry(kVersion, 1).data);
    EXPECT_EQ(block.fileVersionHigh, 0x00010005u) << "version block: file version 1.5";
    EXPECT_EQ(block.fileVersionLow, 0x00000000u) << "version block: file version .0.0";
    EXPECT_EQ(block.productVersionHigh, 0x00010005u) << "version block: product version 1.5";
    EXPECT_EQ(block.productVersionLow, 0x00000000u) << "version block: product version .0.0";
    EXPECT_EQ(block.fileFlagsMask, 0x3Fu) << "version block: file flags mask";
    EXPECT_EQ(block.fileFlags, 0u) << "version block: file flags";
    EXPECT_EQ(block.fileOs, 0x00040004u) << "version block: file OS (VOS_NT_WINDOWS32)";
    EXPECT_EQ(block.fileType, 1u) << "version block: file type (VFT_APP)";
    EXPECT_EQ(block.fileSubtype, 0u) << "version block: file subtype";
    // The part before the slash is the name of the string table: language 0x0409, US English,
    // followed by code page 0x04B0, which is 1200, Unicode.
    const std::map<std::string, std::string> expected{
        {"040904B0/CompanyName", "Varnor Products Inc"},
        {"040904B0/FileDescription", "Varnor lamp control"},
        {"040904B0/FileVersion", "1.5.0.0"},
        {"040904B0/InternalName", "Tavirel"},
        {"040904B0/LegalCopyright", "Copyright (C) 2026 Varnor Products Inc"},
        {"040904B0/OriginalFilename", "tavirel.exe"},
        {"040904B0/ProductName", "Tavirel"},
        {"040904B0/ProductVersion", "1.5.0.0"},
    };
    for (const auto& [name, text] : expected) {
        const auto found = block.strings.find(name);
        EXPECT_EQ(found == block.strings.end() ? "(none)" : found->second, text) << "version block: " << name;
    }
    // The loop looks up expected names only; the count catches a string that was added.
    EXPECT_EQ(block.strings.size(), expected.size()) << "version block: number of strings";
    // The same pair as in the table name, but with the language in the low half: 0x0409 | 0x04B0
    // << 16 gives 0x04B00409. Windows programs use this value to find the string table, so the two
    // must agree.
    EXPECT_EQ(block.translations, std::vector<std::uint32_t>{0x04B00409}) << "version block: translation";
}

TEST_P(CompiledResources, ToolBar) {
    const ToolBar bar = decodeToolBar(entry(kToolBar, 128).data);
    EXPECT_EQ(bar.width, 16) << "tool bar 128: button width";
    EXPECT_EQ(bar.height, 15) << "tool bar 128: button height";
    // Cut, copy, paste, a separator and about, by the command numbers the menus use. The inner
    // parentheses keep the commas of the list from being taken as separate macro arguments.
    EXPECT_EQ(bar.buttons, (std::vector<std::uint16_t>{57635, 57634, 57637, 0, 57664}))
        << "tool bar 128: buttons";
    // Only the presence of the bitmap is checked, not its size or picture.
    EXPECT_NE(findEntry(entries_, kBitmap, 128), nullptr) << "bitmap 128, the tool bar's";
}

TEST_P(CompiledResources, Icons) {
    const std::vector<std::string> bulb{"32x32@32", "16x16@32"};
    // The sizes are listed in the order in which the group stores them, so a reordered icon fails
    // even with the same images.
    const std::map<std::uint16_t, std::vector<std::string>> expected{
        {128, {"48x48@32", "32x32@32", "16x16@32"}},  // the program's
        {130, bulb},
        {131, bulb},
        {132, bulb},
        {133, bulb},
        {134, bulb},
        {136, bulb},
    };
    for (const auto& [number, images] : expected) {
        const Entry* group = findEntry(entries_, kGroupIcon, number);
        // Has to end the test on a missing icon, because the next line dereferences the pointer.
        ASSERT_NE(group, nullptr) << "icon " << number;
        EXPECT_EQ(decodeIconGroup(group->data), images) << "icon " << number << ": images";
    }
    // Finds icons beyond the seven listed. It counts the groups and not the kIcon entries, which
    // hold the single images, several to a group.
    EXPECT_EQ(std::ranges::count(entries_, kGroupIcon, &Entry::type), std::ssize(expected))
        << "number of icons";
}

TEST_P(CompiledResources, Manifest) {
    const std::vector<std::uint8_t>& data = entry(kManifest, 1).data;
    // The manifest is raw text without a terminator, so the string is built from both ends of the
    // data.
    const std::string manifest(data.begin(), data.end());
    // Each fragment must occur exactly as written, including quotes and spacing; whatever else the
    // manifest contains is left open. The version here is one more copy of the number in the
    // version block.
    for (const char* item : {
             R"(<assemblyIdentity type="win32" name="Varnor.Tavirel" version="1.5.0.0"/>)",
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
         }) {
        EXPECT_NE(manifest.find(item), std::string::npos) << "manifest 1: " << item;
    }
}

// The two paths are macros that the build has to define as string literals.
INSTANTIATE_TEST_SUITE_P(Builds, CompiledResources, testing::Values(TAVIREL_RES_WIN32, TAVIREL_RES_WIN64),
                         [](const testing::TestParamInfo<const char*>& build) {
                             // The name comes from the position alone, so the order of the paths
                             // above must stay 32-bit first. A test then reads like
                             // Builds/CompiledResources.Icons/win32.
                             return build.index == 0 ? std::string("win32") : std::string("win64");
                         });

}  // namespace
}  // namespace tavirel::res
