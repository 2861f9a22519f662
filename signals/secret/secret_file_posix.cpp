// A file on POSIX: a regular file, opened without blocking; a secret's mode
// gives others nothing.
#include "signals/secret/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"

namespace tavirel::secrets {

ReadSecret readWholeFile(const std::string& path, const std::string& named, std::size_t most, bool secret) {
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

}  // namespace tavirel::secrets
