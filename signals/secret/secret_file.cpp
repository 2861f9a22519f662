#include "signals/secret/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"
#include "text/outside_text.h"

namespace tavirel::secrets {

namespace {

// The whole file at path, checked as a secret's (or a certificate's) is.
ReadSecret readWhole(const std::filesystem::path& path, const std::string& named, std::size_t most,
                     bool secret) {
    const posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return {std::nullopt, "cannot open " + named + ": " + std::strerror(errno)};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return {std::nullopt, "cannot read " + named + ": " + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {std::nullopt, named + " is not a regular file"};
    if (secret && (status.st_mode & (S_IROTH | S_IWOTH)) != 0)
        return {std::nullopt, named + " can be read or written by others (chmod o-rw it)"};
    const std::string tooLong = named + " is longer than " + std::to_string(most) + " bytes";
    if (static_cast<std::size_t>(status.st_size) > most) return {std::nullopt, tooLong};

    std::string content(most + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + length, content.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {std::nullopt, "cannot read " + named + ": " + std::strerror(errno)};
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > most) return {std::nullopt, tooLong};
    content.resize(length);
    return {std::move(content), {}};
}

}  // namespace

ReadSecret readPemFile(const std::filesystem::path& path, std::string_view what, bool secret) {
    const std::string named = std::string(what) + " " + text::forLog(path.string());
    ReadSecret read = readWhole(path, named, kMaxPemFile, secret);
    if (read.secret && read.secret->find("-----BEGIN ") == std::string::npos)
        return {std::nullopt, named + " is not PEM (no -----BEGIN line)"};
    return read;
}

ReadSecret readSecretFile(const std::filesystem::path& path, std::string_view what, SecretShape shape) {
    const std::string named = std::string(what) + " " + text::forLog(path.string());
    ReadSecret read = readWhole(path, named, kMaxSecretFile, true);
    if (!read.secret) return read;
    std::string content = std::move(*read.secret);
    if (content.ends_with('\n')) content.pop_back();
    if (content.empty()) return {std::nullopt, named + " is empty"};
    const bool printable = std::all_of(content.begin(), content.end(), [&](char c) {
        return (c > 0x20 && c < 0x7f) || (shape.spaces && c == ' ');
    });
    if (!printable)
        return {std::nullopt,
                named + (shape.spaces ? " must hold one line of printable ASCII"
                                      : " must hold one line of printable ASCII without spaces")};
    if (content.size() < shape.shortest)
        return {std::nullopt, named + " holds fewer than " + std::to_string(shape.shortest) + " characters"};
    return {std::move(content), {}};
}

}  // namespace tavirel::secrets
