#include "text/outside_text.h"

#include <algorithm>
#include <cstdio>

namespace tavirel::text {

namespace {

std::string hexByte(unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    return escaped;
}

// Length of the well-formed UTF-8 sequence at the start of text, or 0.
// The ranges are those of the Unicode standard's table of well-formed
// sequences (overlongs and surrogates excluded by the second byte's range).
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

bool isUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string forLog(std::string_view text) {
    std::string shown;
    for (char c : text.substr(0, kLoggedBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown += c;
        } else {
            shown += hexByte(byte);
        }
    }
    if (text.size() > kLoggedBytes) shown += "...";
    return shown;
}

namespace {

// The code point of a well-formed sequence of length 2 to 4.
char32_t codePoint(std::string_view sequence) {
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i) point = (point << 6) | (sequence[i] & 0x3F);
    return point;
}

// Characters a terminal or a log should not be handed as they are: the
// Unicode noncharacters, and the line and paragraph separators, which some
// readers take for a line break.
bool unfitToShow(std::string_view sequence) {
    if (sequence.size() < 3) return false;
    const char32_t point = codePoint(sequence);
    return (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE || point == 0x2028 ||
           point == 0x2029;
}

}  // namespace

std::string shown(std::string_view text) {
    std::string result;
    std::size_t used = 0;
    while (used < text.size()) {
        const std::string_view rest = text.substr(used);
        const std::size_t length = sequenceLength(rest);
        const auto lead = static_cast<unsigned char>(rest.front());
        // U+0080..U+009F (C1 controls) are C2 80..C2 9F in UTF-8.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0;
        const bool control = length == 1 && (lead < 0x20 || lead == 0x7f);
        const bool unfit = length >= 3 && unfitToShow(rest.substr(0, length));
        const std::size_t take = length == 0 || c1 || control ? 1 : length;
        if (used + take > kShownBytes) break;
        if (unfit) {
            for (const char byte : rest.substr(0, length))
                result += hexByte(static_cast<unsigned char>(byte));
        } else if (take == length && !c1 && !control) {
            result += rest.substr(0, length);
        } else {
            result += hexByte(lead);
        }
        used += take;
    }
    if (used < text.size()) result += "...";
    return result;
}

std::string quoted(std::string_view text) {
    return "'" + shown(text) + "'";
}

std::string utf8OrEscaped(std::string_view text) {
    std::string result;
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            result += hexByte(static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        } else {
            result += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return result;
}

}  // namespace tavirel::text
