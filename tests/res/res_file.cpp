/*
 * Turns the bytes of a compiled resource file into plain values. readResFile() cuts the file into
 * entries, findEntry() picks one, and a decoder for its kind walks the entry's data;
 * decodeStrings() instead takes the whole list, as strings are spread over several blocks. They
 * all read through one Reader, whose position moves on with each call, so the order of the reads
 * is the layout of the format, and fields nobody needs must still be read or skipped. Data that
 * ends too early makes the Reader throw, so no decoder checks lengths itself.
 */
#include "tests/res/res_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavirel::res {

namespace {

constexpr std::uint16_t kOrdinalMark = 0xFFFF;
constexpr std::uint16_t kMenuPopup = 0x10;  // MF_POPUP
constexpr std::uint16_t kMenuEnd = 0x80;    // MF_END: the last item of its level
constexpr std::uint16_t kAcceleratorEnd = 0x80;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kDialogSetFont = 0x40;  // DS_SETFONT
constexpr std::uint16_t kVersionText = 1;       // a version node whose value is text

// Little-endian reads with bounds checks; every error names the offset.
class Reader {
public:
    // Keeps a view and no copy, so the bytes must outlive the Reader.
    explicit Reader(std::span<const std::uint8_t> data, std::size_t at = 0) : data_(data), at_(at) {}

    std::size_t at() const { return at_; }
    bool done() const { return at_ >= data_.size(); }
    // Not checked here: a position past the end shows up at the next read, or ends a loop that
    // asks done().
    void seek(std::size_t at) { at_ = at; }
    // Rounds up to a multiple of four, counted from the start of the span: 5 becomes 8, and 8
    // stays 8.
    void align() { at_ = (at_ + 3) & ~std::size_t{3}; }
    void skip(std::size_t count) { need(count), at_ += count; }

    std::uint8_t u8() {
        need(1);
        return data_[at_++];
    }
    std::uint16_t u16() {
        need(2);
        // The low byte comes first: 34 12 in the data gives 0x1234.
        const auto value = std::uint16_t(data_[at_] | data_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::uint32_t u32() {
        // The low half is read in a statement of its own, which fixes the order of the two reads.
        const std::uint32_t low = u16();
        return low | std::uint32_t{u16()} << 16;
    }
    std::int16_t s16() { return std::int16_t(u16()); }

    // A NUL-terminated UTF-16 text; the resources hold ASCII only.
    std::string text() {
        std::string out;
        // A text without its terminator runs into the bounds check and throws. Units from 0x80
        // upwards become '?'.
        for (std::uint16_t unit = u16(); unit != 0; unit = u16()) out += unit < 0x80 ? char(unit) : '?';
        return out;
    }
    // A name or number: "#128" for a number, else the text.
    std::string nameOrNumber() {
        if (peek16() != kOrdinalMark) return text();
        skip(2);
        return "#" + std::to_string(u16());
    }
    // Reads and steps back, so at the very end of the data it throws like any other read.
    std::uint16_t peek16() {
        const std::uint16_t value = u16();
        at_ -= 2;
        return value;
    }

private:
    void need(std::size_t count) const {
        if (at_ + count > data_.size())
            throw std::runtime_error("resource data ends at byte " + std::to_string(at_));
    }
    std::span<const std::uint8_t> data_;
    std::size_t at_;
};

// A type or name in an entry header: a number, or a text (0 here).
std::uint16_t headerId(Reader& in) {
    if (in.peek16() == kOrdinalMark) {
        in.skip(2);
        return in.u16();
    }
    (void)in.text();
    return 0;
}

void decodeMenuLevel(Reader& in, std::vector<std::string>& lines) {
    for (bool last = false; !last;) {
        const std::uint16_t flags = in.u16();
        // Noted before a popup's children are read, so a popup that closes its own level still
        // gets them decoded first. Flags of 0x90, for instance, mean popup and last item at once.
        last = (flags & kMenuEnd) != 0;
        const std::uint16_t other = flags & ~(kMenuPopup | kMenuEnd);
        const std::string extra = other ? " flags=" + std::to_string(other) : "";
        // A popup has no id in the data: its text follows the flags directly, then its children up
        // to their own end mark.
        if (flags & kMenuPopup) {
            lines.push_back("popup " + in.text() + extra);
            decodeMenuLevel(in, lines);
            lines.emplace_back("end");
            continue;
        }
        const std::uint16_t id = in.u16();
        const std::string text = in.text();
        lines.push_back(id == 0 && text.empty() ? "separator" + extra
                                                : "item " + std::to_string(id) + " " + text + extra);
    }
}

// One node of the version tree and, for the string tables, its children.
void decodeVersionNode(Reader& in, const std::string& path, VersionBlock& out) {
    in.align();
    const std::size_t start = in.at();
    const std::uint16_t length = in.u16();
    // With length 0 the seek at the end would go back to the start of this node, and the caller's
    // loop would never finish.
    if (length == 0) throw std::runtime_error("empty version node at byte " + std::to_string(start));
    const std::uint16_t valueLength = in.u16();
    const std::uint16_t type = in.u16();
    const std::string key = in.text();
    in.align();
    const std::string here = path.empty() ? key : path + "/" + key;
    // The value is read up to its terminator and not by valueLength. A table node also has the
    // text type but no value, so it falls through to the skip of 0 bytes and its children follow.
    if (type == kVersionText && valueLength > 0) {
        // Under StringFileInfo/<table>/: keep "<table>/<name>".
        out.strings[here.substr(here.find('/') + 1)] = in.text();
    } else if (key == "Translation") {
        for (std::size_t i = 0; i < valueLength / 4; ++i) out.translations.push_back(in.u32());
    } else {
        in.skip(valueLength);
    }
    in.align();
    while (in.at() < start + length) decodeVersionNode(in, here, out);
    // The align before the loop may overshoot a leaf: a node of 30 bytes at offset 0 leaves the
    // position at 32. Going back to the exact end lets the parent compare it with its own.
    in.seek(start + length);
}

}  // namespace

std::vector<Entry> readResFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<Entry> entries;
    Reader in(bytes);
    while (!in.done()) {
        const std::size_t start = in.at();
        const std::uint32_t dataSize = in.u32();
        const std::uint32_t headerSize = in.u32();
        Entry entry;
        entry.type = headerId(in);
        entry.name = headerId(in);
        in.align();
        in.skip(4 + 2);  // data version, memory flags
        entry.language = in.u16();
        // Jumps over the header fields not read here. With a numbered type and name the header is
        // 32 bytes, of which 24 have been read by now.
        in.seek(start + headerSize);
        // Must stay ahead of the copy: this is where a data size beyond the end of the file
        // throws, before iterators are formed from it.
        in.skip(dataSize);
        entry.data.assign(bytes.begin() + std::ptrdiff_t(start + headerSize),
                          bytes.begin() + std::ptrdiff_t(start + headerSize + dataSize));
        // The data size leaves out the padding, so the next header is found by rounding up.
        in.align();
        // Entries whose type is a text also have type 0 and are dropped with it; one with only a
        // text name is kept under name 0.
        if (entry.type != 0) entries.push_back(std::move(entry));  // the file's empty first entry
    }
    return entries;
}

// Returns the first match. The pointer leads into the caller's vector and holds only as long as
// that is neither changed nor destroyed.
const Entry* findEntry(const std::vector<Entry>& entries, std::uint16_t type, std::uint16_t name) {
    const auto found = std::ranges::find_if(
        entries, [&](const Entry& entry) { return entry.type == type && entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

std::map<int, std::string> decodeStrings(const std::vector<Entry>& entries) {
    std::map<int, std::string> strings;
    for (const Entry& entry : entries) {
        if (entry.type != kString) continue;
        Reader in(entry.data);
        // Block n holds the strings numbered 16 (n - 1) to 16 (n - 1) + 15.
        for (int i = 0; i < 16; ++i) {
            // Strings are counted, not terminated, and an unused slot is a length of 0, which gets
            // no map entry. In block 2049, slot 8 is string 2048 * 16 + 8 = 32776.
            const std::uint16_t length = in.u16();
            std::string text;
            for (std::uint16_t unit = 0; unit < length; ++unit) text += char(in.u16());
            if (length > 0) strings[(entry.name - 1) * 16 + i] = text;
        }
    }
    return strings;
}

std::vector<std::string> decodeMenu(std::span<const std::uint8_t> data) {
    Reader in(data);
    (void)in.u16();  // version 0: a plain menu
    const std::uint16_t headerSize = in.u16();
    // The header size is the distance from here to the first item.
    in.skip(headerSize);
    std::vector<std::string> lines;
    decodeMenuLevel(in, lines);
    return lines;
}

std::vector<Accelerator> decodeAccelerators(std::span<const std::uint8_t> data) {
    Reader in(data);
    std::vector<Accelerator> table;
    for (bool last = false; !last;) {
        const std::uint16_t flags = in.u16();
        last = (flags & kAcceleratorEnd) != 0;
        const std::uint16_t key = in.u16();
        const std::uint16_t command = in.u16();
        (void)in.u16();  // padding
        // The end bit is cleared so that the last key compares like the others: 0x8B is stored as
        // 0x0B.
        table.push_back({std::uint16_t(flags & ~kAcceleratorEnd), key, command});
    }
    return table;
}

Dialog decodeDialog(std::span<const std::uint8_t> data) {
    Reader in(data);
    if (in.u16() != 1 || in.u16() != kOrdinalMark) throw std::runtime_error("not an extended dialog");
    Dialog dialog{};
    in.skip(4 + 4);  // help id, extended style
    dialog.style = in.u32();
    const std::uint16_t count = in.u16();
    dialog.x = in.s16(), dialog.y = in.s16(), dialog.width = in.s16(), dialog.height = in.s16();
    (void)in.nameOrNumber();  // menu
    (void)in.nameOrNumber();  // class
    dialog.caption = in.text();
    // The font fields exist in the data only with this style bit. Without it the size stays 0 and
    // the font empty, and the controls follow directly.
    if (dialog.style & kDialogSetFont) {
        dialog.fontPoints = in.u16();
        in.skip(2 + 1 + 1);  // weight, italic, character set
        dialog.font = in.text();
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each control starts on a four-byte boundary, while the texts and creation data before it
        // may end anywhere.
        in.align();
        DialogItem item{};
        in.skip(4 + 4);  // help id, extended style
        item.style = in.u32();
        item.x = in.s16(), item.y = in.s16(), item.width = in.s16(), item.height = in.s16();
        item.id = std::int32_t(in.u32());
        item.windowClass = in.nameOrNumber();
        item.text = in.nameOrNumber();
        in.skip(in.u16());  // creation data
        dialog.items.push_back(item);
    }
    return dialog;
}

VersionBlock decodeVersion(std::span<const std::uint8_t> data) {
    Reader in(data);
    VersionBlock block{};
    (void)in.u16();  // length
    const std::uint16_t valueLength = in.u16();
    (void)in.u16();  // type
    if (in.text() != "VS_VERSION_INFO" || valueLength == 0) throw std::runtime_error("not a version block");
    // The three words and the key with its terminator take 6 + 32 = 38 bytes, so the fixed
    // information starts at 40.
    in.align();
    if (in.u32() != kFixedInfoSignature) throw std::runtime_error("no fixed file information");
    (void)in.u32();  // structure version
    block.fileVersionHigh = in.u32(), block.fileVersionLow = in.u32();
    block.productVersionHigh = in.u32(), block.productVersionLow = in.u32();
    block.fileFlagsMask = in.u32(), block.fileFlags = in.u32(), block.fileOs = in.u32();
    block.fileType = in.u32(), block.fileSubtype = in.u32();
    in.skip(4 + 4);  // file date
    in.align();
    while (!in.done()) decodeVersionNode(in, "", block);
    return block;
}

ToolBar decodeToolBar(std::span<const std::uint8_t> data) {
    Reader in(data);
    if (in.u16() != 1) throw std::runtime_error("not a version 1 tool bar");
    ToolBar bar{};
    bar.width = in.u16();
    bar.height = in.u16();
    const std::uint16_t count = in.u16();
    for (std::uint16_t i = 0; i < count; ++i) bar.buttons.push_back(in.u16());
    return bar;
}

std::vector<std::string> decodeIconGroup(std::span<const std::uint8_t> data) {
    Reader in(data);
    in.skip(2 + 2);  // reserved, type
    const std::uint16_t count = in.u16();
    std::vector<std::string> images;
    for (std::uint16_t i = 0; i < count; ++i) {
        const int width = in.u8();
        const int height = in.u8();
        in.skip(1 + 1 + 2);  // colour count, reserved, planes
        const int bits = in.u16();
        in.skip(4 + 2);  // size, icon number
        // The size has one byte per side, so 256 is stored as 0: bytes 0 and 0 with 32 bits give
        // "256x256@32".
        images.push_back(std::to_string(width ? width : 256) + "x" + std::to_string(height ? height : 256) +
                         "@" + std::to_string(bits));
    }
    return images;
}

}  // namespace tavirel::res
