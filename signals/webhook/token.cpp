#include "signals/webhook/token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/outside_text.h"

#include "posix/unique_fd.h"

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

ReadToken readTokenFile(const std::filesystem::path& path) {
    const std::string named = "token file " + text::forLog(path.string());
    const posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return {std::nullopt, "cannot open " + named + ": " + std::strerror(errno)};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return {std::nullopt, "cannot read " + named + ": " + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {std::nullopt, named + " is not a regular file"};
    if ((status.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        return {std::nullopt, named + " can be read or written by others (chmod o-rw it)"};
    }
    if (static_cast<std::size_t>(status.st_size) > kMaxTokenFile) {
        return {std::nullopt, named + " is longer than " + std::to_string(kMaxTokenFile) + " bytes"};
    }

    std::string content(kMaxTokenFile + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + length, content.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {std::nullopt, "cannot read " + named + ": " + std::strerror(errno)};
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > kMaxTokenFile) {
        return {std::nullopt, named + " is longer than " + std::to_string(kMaxTokenFile) + " bytes"};
    }
    content.resize(length);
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
