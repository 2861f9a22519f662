#include "state/kept_signals.h"

#include "posix/unique_fd.h"
#include "signals/secret/secret_file.h"
#include "text/outside_text.h"
#include "text/path_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tavirel::state {

namespace {

std::string errorText() {
    return std::strerror(errno);
}

// The folder for the file, made private to the user when it is new; an
// error line when it cannot be made.
std::string makeFolders(const std::string& folder) {
    std::string made;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        made = folder.substr(0, slash);
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make " + text::quoted(made) + ": " + errorText();
        if (slash == std::string::npos) break;
    }
    return {};
}

// Writes text to path atomically: a scratch file in the same folder, synced,
// renamed over path, and the folder synced so the rename itself lasts.
std::string writeAtomically(const std::string& path, const std::string& text) {
    const std::string folder = text::parentPath(path);
    if (std::string problem = makeFolders(folder); !problem.empty()) return problem;
    const std::string scratch = path + ".new." + std::to_string(::getpid());
    {
        const posix::UniqueFd file(
            ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (!file) return "cannot write " + text::quoted(scratch) + ": " + errorText();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                const std::string problem = "cannot write " + text::quoted(scratch) + ": " + errorText();
                ::unlink(scratch.c_str());
                return problem;
            }
            done += static_cast<std::size_t>(wrote);
        }
        if (::fsync(file.get()) != 0) {
            const std::string problem = "cannot sync " + text::quoted(scratch) + ": " + errorText();
            ::unlink(scratch.c_str());
            return problem;
        }
    }
    if (::rename(scratch.c_str(), path.c_str()) != 0) {
        const std::string problem = "cannot rename " + text::quoted(scratch) + ": " + errorText();
        ::unlink(scratch.c_str());
        return problem;
    }
    const posix::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) (void)::fsync(dir.get());
    return {};
}

}  // namespace

std::optional<std::string> keptSignalsPath(std::string_view program,
                                           const std::function<const char*(const char*)>& environment) {
    std::string base;
    // The XDG rule: a relative XDG_STATE_HOME is to be ignored.
    if (const char* state = environment("XDG_STATE_HOME"); state && text::isAbsolutePath(state)) {
        base = state;
    } else if (const char* home = environment("HOME"); home && text::isAbsolutePath(home)) {
        base = text::joinedPath(home, ".local/state");
    } else {
        return std::nullopt;
    }
    return text::joinedPath(text::joinedPath(base, "tavirel"), std::string(program) + ".state");
}

KeptSignals::KeptSignals(std::optional<std::string> file, Held held, Log log)
    : file_(std::move(file)), held_(std::move(held)), log_(std::move(log)) {}

void KeptSignals::restore() {
    if (!file_) {
        log_(
            "neither XDG_STATE_HOME nor HOME is set: signals set from outside are not kept across a restart");
        return;
    }
    const std::string named = "the kept signals " + text::quoted(*file_);
    // A regular file only, opened without blocking: a FIFO in its place
    // cannot hang the start.
    const secrets::ReadSecret read = secrets::readWholeFile(*file_, named, kMaxKeptFile, false);
    if (read.secret) {
        restoring_ = true;
        const KeptRestore restored = restoreSessions(held_(), *read.secret, std::chrono::system_clock::now());
        restoring_ = false;
        if (restored.taken) {
            written_ = *read.secret;
            if (restored.restored > 0)
                log_("restored " + std::to_string(restored.restored) + " kept signal" +
                     (restored.restored == 1 ? "" : "s") + " from " + text::quoted(*file_));
        } else {
            const std::string aside = *file_ + ".refused";
            const bool moved = ::rename(file_->c_str(), aside.c_str()) == 0;
            log_(named + " is not a file this program writes: nothing of it is restored" +
                 (moved ? "; set aside as " + text::quoted(aside) : "; cannot set it aside: " + errorText()));
        }
    } else {
        struct stat status {};
        const bool absent = ::lstat(file_->c_str(), &status) != 0 && errno == ENOENT;
        if (!absent) {
            const std::string aside = *file_ + ".refused";
            const bool moved = ::rename(file_->c_str(), aside.c_str()) == 0;
            log_(read.error + ": nothing of it is restored" +
                 (moved ? "; set aside as " + text::quoted(aside) : std::string()));
        }
    }
    changed();
}

void KeptSignals::changed() {
    if (stopped_ || restoring_ || !file_) return;
    const std::string text = keepSessions(held_(), std::chrono::system_clock::now());
    if (text == written_) return;
    write(text);
}

void KeptSignals::write(const std::string& text) {
    const std::string problem = writeAtomically(*file_, text);
    if (problem.empty()) {
        written_ = text;
        failing_ = false;
        return;
    }
    written_.reset();
    if (!failing_) log_(problem + ": signals set from outside may not come back after a restart");
    failing_ = true;
}

}  // namespace tavirel::state
