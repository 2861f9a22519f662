#include "signals/cctray/feed_encoding.h"

#include <cstdint>

namespace tavirel::sources {
namespace {

enum class Order { Little, Big };

std::uint16_t unitAt(std::string_view bytes, std::size_t at, Order order) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return order == Order::Little ? static_cast<std::uint16_t>(first | (second << 8))
                                  : static_cast<std::uint16_t>((first << 8) | second);
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

FeedText fromUtf16(std::string_view bytes, Order order) {
    if (bytes.size() % 2 != 0) return {std::nullopt, "not UTF-16: an odd number of bytes"};
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const std::uint16_t unit = unitAt(bytes, at, order);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return {std::nullopt, "not UTF-16: a low surrogate alone at byte " + std::to_string(at)};
        if (unit < 0xD800 || unit > 0xDBFF) {
            appendUtf8(out, unit);
            continue;
        }
        const std::uint16_t low = at + 3 < bytes.size() ? unitAt(bytes, at + 2, order) : 0;
        if (low < 0xDC00 || low > 0xDFFF)
            return {std::nullopt, "not UTF-16: a high surrogate alone at byte " + std::to_string(at)};
        appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
    }
    return {std::move(out), {}};
}

}  // namespace

FeedText feedTextAsUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return {std::string(bytes.substr(3)), {}};
    if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), Order::Little);
    if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), Order::Big);
    if (bytes.starts_with(std::string_view("<\0", 2))) return fromUtf16(bytes, Order::Little);
    if (bytes.starts_with(std::string_view("\0<", 2))) return fromUtf16(bytes, Order::Big);
    return {std::string(bytes), {}};
}

}  // namespace tavirel::sources
