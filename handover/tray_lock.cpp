#include "handover/tray_lock.h"

#include "text/outside_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavirel::handover {

namespace {

constexpr const char* kFolder = "/tavirel";
constexpr const char* kFile = "/tray.lock";

// Open-file-description locks: tied to the open file, not to the process's
// other descriptors, so no library that opens and closes the same file can
// drop it by accident; and a client can ask with F_OFD_GETLK, which places
// nothing. A test that placed a shared lock for a moment (flock) could make a
// tray starting at that very moment fail to take its own.
flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however long the file grows
    return lock;
}

std::optional<std::string> runtimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    return std::string(dir);
}

}  // namespace

std::optional<std::string> trayLockPath() {
    const auto dir = runtimeDir();
    if (!dir) return std::nullopt;
    return *dir + kFolder + kFile;
}

TrayPresence trayPresence() {
    const auto path = trayLockPath();
    if (!path) return TrayPresence::Unknown;
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? TrayPresence::Absent : TrayPresence::Unknown;
    flock lock = wholeFile(F_RDLCK);
    const int r = fcntl(fd, F_OFD_GETLK, &lock);
    close(fd);
    if (r < 0) return TrayPresence::Unknown;
    return lock.l_type == F_UNLCK ? TrayPresence::Absent : TrayPresence::Running;
}

std::optional<TrayLock> TrayLock::take(std::string& error) {
    const auto dir = runtimeDir();
    error.clear();
    if (!dir) return std::nullopt;
    const std::string folder = *dir + kFolder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int failure = errno;
        error = text::shown(folder) + ": " + std::strerror(failure);
        return std::nullopt;
    }
    const std::string path = folder + kFile;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int failure = errno;
        error = text::shown(path) + ": " + std::strerror(failure);
        return std::nullopt;
    }
    TrayLock owner(fd);
    flock lock = wholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int failure = errno;
        if (failure != EAGAIN && failure != EACCES) error = text::shown(path) + ": " + std::strerror(failure);
        return std::nullopt;
    }
    return owner;
}

}  // namespace tavirel::handover
