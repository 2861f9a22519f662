#include "text/percent_encoding.h"

namespace tavirel::text {

namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool plain(char c, std::string_view keep) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           keep.find(c) != std::string_view::npos;
}

}  // namespace

std::string percentEncoded(std::string_view text, std::string_view keep) {
    std::string out;
    for (const char c : text) {
        if (plain(c, keep)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view encoded, std::string_view keep) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c != '%' && plain(c, keep)) {
            out += c;
            continue;
        }
        if (c != '%' || encoded.size() - i < 3) return std::nullopt;
        const auto high = kHex.find(encoded[i + 1]);
        const auto low = kHex.find(encoded[i + 2]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        const auto byte = static_cast<char>(high * 16 + low);
        if (plain(byte, keep)) return std::nullopt;
        out += byte;
        i += 2;
    }
    return out;
}

}  // namespace tavirel::text
