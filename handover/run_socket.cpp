#include "handover/run_socket.h"

#include "handover/tray_lock.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "posix/unique_fd.h"
#include "text/outside_text.h"

namespace tavirel::handover {

namespace {

constexpr std::string_view kRefusedPrefix = "refused: ";
// The longest answer: a refusal's reason is one line of the session's.
constexpr std::size_t kMaxAnswer = 1024;

std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void sendText(int connection, std::string_view text) {
    // MSG_NOSIGNAL: a client that left must not end the tray with SIGPIPE.
    (void)send(connection, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

std::optional<std::string> runSocketPath() {
    const auto lock = trayLockPath();
    if (!lock) return std::nullopt;
    return lock->substr(0, lock->rfind('/')) + "/run.socket";
}

RunSocketAnswer runThroughSocket(Operation operation, bool autoOff) {
    const auto path = runSocketPath();
    const auto address = path ? addressOf(*path) : std::nullopt;
    if (!address) return {};
    const posix::UniqueFd connection(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) return {};
    // A hung tray whose queue of connections is full must not hold the
    // connect for ever either.
    const timeval bound{static_cast<time_t>(kTrayAnswerTimeout.count()), 0};
    (void)setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        // Nothing sent yet, so nothing can have run.
        if (errno == EAGAIN) return {true, std::nullopt, "the tray program takes no more connections"};
        return {};  // no socket there (a tray without one), or nobody listens
    }
    RunRecord record;
    record.operation = wireCode(operation);
    record.autoOff = autoOff ? 1 : 0;
    if (send(connection.get(), &record, sizeof record, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof record)) {
        return {true, std::nullopt,
                std::string("the tray program did not take the command: ") + std::strerror(errno)};
    }
    // From here on the command may have run: whatever goes wrong is told,
    // never retried.
    pollfd ready{connection.get(), POLLIN, 0};
    const int timeout = static_cast<int>(std::chrono::milliseconds(kTrayAnswerTimeout).count());
    int polled = 0;
    do {
        polled = poll(&ready, 1, timeout);
    } while (polled < 0 && errno == EINTR);
    if (polled == 0) return {true, std::nullopt, "the tray program gave no answer in time"};
    std::array<char, kMaxAnswer> buffer;
    const ssize_t length = polled < 0 ? -1 : recv(connection.get(), buffer.data(), buffer.size(), 0);
    if (length <= 0) return {true, std::nullopt, "the tray program ended before it answered"};
    const std::string_view answer(buffer.data(), static_cast<std::size_t>(length));
    if (const auto result = resultFromName(answer)) return {true, result, {}};
    if (answer.starts_with(kRefusedPrefix))
        return {true, std::nullopt, std::string(answer.substr(kRefusedPrefix.size()))};
    return {true, std::nullopt, "the tray's answer is malformed"};
}

std::optional<RunSocket> RunSocket::listen(std::string& error) {
    error.clear();
    const auto path = runSocketPath();
    if (!path) return std::nullopt;
    const auto address = addressOf(*path);
    if (!address) {
        error = text::shown(*path) + ": the path is too long for a socket";
        return std::nullopt;
    }
    posix::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The lock's holder alone binds here: what is in the way was left by a
    // tray that ended.
    if (unlink(path->c_str()) != 0 && errno != ENOENT) {
        const int failure = errno;
        error = text::shown(*path) + ": " + std::strerror(failure);
        return std::nullopt;
    }
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd.get(), 16) != 0) {
        const int failure = errno;
        error = text::shown(*path) + ": " + std::strerror(failure);
        return std::nullopt;
    }
    return RunSocket(fd.release(), *path);
}

RunSocket::~RunSocket() {
    if (fd_ < 0) return;
    close(fd_);
    // Only the path this socket was bound to, and it is still ours: the lock
    // is held until after this.
    unlink(path_.c_str());
}

RunSocket::RunSocket(RunSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

RunSocket& RunSocket::operator=(RunSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
}

RunSocket::Accepted RunSocket::accept() const {
    for (;;) {
        posix::UniqueFd connection(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.get() < 0) {
            // One that left before it was taken (ECONNABORTED), or a signal.
            if (errno == ECONNABORTED || errno == EINTR) continue;
            const bool out = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
            return {-1, out};
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
            peer.uid == geteuid()) {
            return {connection.release(), false};
        }
    }
}

std::optional<CheckedRun> readRunRequest(int connection) {
    // One byte more than a record: a longer message must not pass for one.
    std::array<std::uint8_t, sizeof(RunRecord) + 1> buffer{};
    const ssize_t length = recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (length <= 0) return std::nullopt;
    return checkRunRecord(kCopyDataRun, buffer.data(), static_cast<std::size_t>(length));
}

void answerRun(int connection, CommandResult result) {
    sendText(connection, resultName(result));
}

void refuseRun(int connection, const std::string& reason) {
    sendText(connection, std::string(kRefusedPrefix) + reason);
}

}  // namespace tavirel::handover
