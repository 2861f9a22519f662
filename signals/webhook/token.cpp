#include "signals/webhook/token.h"

#include <algorithm>

#include "text/outside_text.h"

namespace tavirel::webhook {

namespace {

bool isTokenCharacter(char c) {
    return c > 0x20 && c < 0x7f;
}

// Equal texts, looked at in full whatever the first difference.
bool sameInConstantTime(std::string_view given, std::string_view expected) {
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const char other = expected.empty() ? '\0' : expected[i % expected.size()];
        difference |= static_cast<unsigned char>(given[i] ^ other);
    }
    return difference == 0;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

ReadToken tokenFrom(const std::string& named, std::string content) {
    if (content.size() > kMaxTokenFile) {
        return {std::nullopt, named + " is longer than " + std::to_string(kMaxTokenFile) + " bytes"};
    }
    if (content.ends_with('\n')) content.pop_back();
    if (content.empty()) return {std::nullopt, named + " is empty"};
    if (!std::all_of(content.begin(), content.end(), isTokenCharacter)) {
        return {std::nullopt, named + " must hold one line of printable ASCII without spaces"};
    }
    if (content.size() < kMinTokenLength) {
        return {std::nullopt, named + " holds fewer than " + std::to_string(kMinTokenLength) + " characters"};
    }
    return {std::move(content), {}};
}

bool bearerMatches(std::string_view authorization, std::string_view token) {
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.size() < kScheme.size() ||
        !equalsIgnoringCase(authorization.substr(0, kScheme.size()), kScheme)) {
        return false;
    }
    return sameInConstantTime(authorization.substr(kScheme.size()), token);
}

}  // namespace tavirel::webhook
