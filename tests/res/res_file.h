// A reader of compiled Windows resources (.res, as windres -O res writes
// them): a sequence of entries, each a header (sizes, type, name, language)
// and its data, both padded to four bytes. The decoders turn the data of the
// kinds the program carries into plain values a test compares with literals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavirel::res {

// Resource types, as the Windows headers number them.
enum ResourceType : std::uint16_t {
    kBitmap = 2,
    kIcon = 3,
    kMenu = 4,
    kDialog = 5,
    kString = 6,
    kAccelerator = 9,
    kGroupIcon = 14,
    kVersion = 16,
    kManifest = 24,
    kToolBar = 241,  // the class library's own type
};

struct Entry {
    std::uint16_t type = 0;  // entries named by string are not used here
    std::uint16_t name = 0;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

// Every entry with a numbered type and name; throws std::runtime_error naming
// the offset where the file stops making sense.
[[nodiscard]] std::vector<Entry> readResFile(const std::filesystem::path& path);

// The one entry of this type and number; nullptr when there is none.
[[nodiscard]] const Entry* findEntry(const std::vector<Entry>& entries, std::uint16_t type,
                                     std::uint16_t name);

// Every string of every string table block, by number.
[[nodiscard]] std::map<int, std::string> decodeStrings(const std::vector<Entry>& entries);

// A menu item as a line: "popup &File", "item 57665 E&xit", "separator",
// "end" closing a popup.
[[nodiscard]] std::vector<std::string> decodeMenu(std::span<const std::uint8_t> data);

struct Accelerator {
    std::uint16_t flags;  // FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT (end bit cleared)
    std::uint16_t key;
    std::uint16_t command;
    bool operator==(const Accelerator&) const = default;
};
[[nodiscard]] std::vector<Accelerator> decodeAccelerators(std::span<const std::uint8_t> data);

struct DialogItem {
    std::uint32_t style;
    int x, y, width, height;
    std::int32_t id;
    std::string windowClass;  // "#130" for a class given by number
    std::string text;         // "#128" for a resource given by number
    bool operator==(const DialogItem&) const = default;
};
struct Dialog {
    std::uint32_t style;
    int x, y, width, height;
    std::string caption;
    int fontPoints;
    std::string font;
    std::vector<DialogItem> items;
};
[[nodiscard]] Dialog decodeDialog(std::span<const std::uint8_t> data);

struct VersionBlock {
    std::uint32_t fileVersionHigh, fileVersionLow, productVersionHigh, productVersionLow;
    std::uint32_t fileFlagsMask, fileFlags, fileOs, fileType, fileSubtype;
    std::map<std::string, std::string> strings;  // "040904B0/CompanyName" -> text
    std::vector<std::uint32_t> translations;     // language | code page << 16
};
[[nodiscard]] VersionBlock decodeVersion(std::span<const std::uint8_t> data);

struct ToolBar {
    int width, height;
    std::vector<std::uint16_t> buttons;  // 0: a separator
};
[[nodiscard]] ToolBar decodeToolBar(std::span<const std::uint8_t> data);

// An icon group's images as "WxH@bits", largest first as stored.
[[nodiscard]] std::vector<std::string> decodeIconGroup(std::span<const std::uint8_t> data);

}  // namespace tavirel::res
