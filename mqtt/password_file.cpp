#include "mqtt/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"

namespace tavirel::mqtt {

namespace {

// The longest password and the longest line ending.
constexpr std::size_t kMaxFileBytes = kMaxPasswordBytes + 2;

PasswordRead refuse(std::string problem) {
    return {std::nullopt, std::move(problem), false};
}

}  // namespace

std::string passwordProblem(std::string_view password) {
    if (password.empty()) return "the password is empty";
    if (password.size() > kMaxPasswordBytes) {
        return "the password is longer than MQTT carries (" + std::to_string(kMaxPasswordBytes) + " bytes)";
    }
    return {};
}

PasswordRead readPasswordFile(const std::string& path) {
    // O_NONBLOCK: a FIFO with no writer would hold start-up silently; it is
    // refused below as not a regular file.
    const posix::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return refuse(std::string("cannot open it: ") + std::strerror(errno));
    struct stat info {};
    if (fstat(file.get(), &info) != 0) return refuse(std::string("cannot read it: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refuse("it is not a regular file");
    if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) {
        return refuse("it is larger than a password line (" + std::to_string(kMaxFileBytes) + " bytes)");
    }
    // Read one byte past the cap, in case the file grew since fstat.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = read(file.get(), text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("cannot read it: ") + std::strerror(errno));
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxFileBytes) return refuse("it is larger than a password line");
    text.resize(size);
    if (text.find('\0') != std::string::npos) return refuse("it holds a NUL byte");
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
    if (text.find_first_of("\r\n") != std::string::npos) return refuse("it holds more than one line");
    if (std::string problem = passwordProblem(text); !problem.empty()) return refuse(std::move(problem));
    return {std::move(text), {}, (info.st_mode & S_IROTH) != 0};
}

}  // namespace tavirel::mqtt
