#include "signals/webhook/token.h"

#include <algorithm>

#include "signals/secret/secret_file.h"

namespace tavirel::webhook {

namespace {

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

ReadToken readTokenFile(const std::string& path) {
    secrets::ReadSecret read = secrets::readSecretFile(path, "token file", {kMinTokenLength, false});
    return {std::move(read.secret), std::move(read.error)};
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
