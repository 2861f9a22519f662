#include "cli/lamp_memory.h"

#include "text/outside_text.h"
#include "text/percent_encoding.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"
#endif

namespace tavirel::cli {

namespace {

constexpr std::string_view kHeader = "tavirel-lamp 1";
constexpr std::string_view kIdentityKey = "identity ";

// FOLDER/NAME with one slash between them, as std::filesystem::path's /
// joins them: this runs on every lamp command, and a path object parses its
// text into parts on each step.
std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    return path.append(name);
}

}  // namespace

MemoryPlace memoryPlace(const char* runtime, const char* tmp, unsigned uid) {
#ifdef _WIN32
    (void)runtime, (void)tmp, (void)uid;
    return {std::nullopt, {}};  // none, as the Windows lampctl always was
#else
    if (runtime != nullptr && runtime[0] == '/') return {joined(runtime, "tavirel/lamps"), {}};
    const std::string folder =
        joined(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", "tavirel-" + std::to_string(uid));
    const std::string named = text::quoted(folder);
    const std::string without = "no XDG_RUNTIME_DIR, and ";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {std::nullopt, without + "cannot make " + named + ": " + std::strerror(errno)};
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return {std::nullopt, without + "cannot look at " + named + ": " + std::strerror(errno)};
    if (!S_ISDIR(status.st_mode)) return {std::nullopt, without + named + " is not a folder"};
    if (status.st_uid != uid)
        return {std::nullopt,
                without + named + " belongs to another user (uid " + std::to_string(status.st_uid) + ")"};
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {std::nullopt, without + named + " is open to others (chmod 700 it)"};
    return {joined(folder, "lamps"), {}};
#endif
}

std::optional<LampMemory> LampMemory::ofSession(std::string& problem) {
#ifdef _WIN32
    const MemoryPlace place = memoryPlace(nullptr, nullptr, 0);
#else
    const MemoryPlace place = memoryPlace(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), ::getuid());
#endif
    problem = place.problem;
    if (!place.folder) return std::nullopt;
    return LampMemory(*place.folder);
}

std::optional<LampMemory> LampMemory::forPutBack(LazyStream& err) {
    std::string problem;
    auto memory = ofSession(problem);
    if (!memory && !problem.empty())
        err << "lampctl: " << problem << ": what was lit before will not be put back\n";
    return memory;
}

std::optional<LampMemory> LampMemory::ofSession() {
    std::string ignored;
    return ofSession(ignored);
}

std::string LampMemory::fileOf(std::string_view path) const {
    // Every byte but letters, digits and "._-" as %XX: two paths never share
    // a file, and none has a folder in it.
    return joined(folder_, text::percentEncoded(path, "._-"));
}

std::string memoryText(std::string_view identity, const Lights& lights) {
    std::string text(kHeader);
    text += '\n';
    text.append(kIdentityKey).append(identity) += '\n';
    for (const Colour colour : kColours) {
        text.append(colourName(colour)).append(" ").append(lightStateName(lights.of(colour))) += '\n';
    }
    return text;
}

std::optional<Lights> lightsFromMemory(std::string_view text, std::string_view identity) {
    // Read on every lamp command: line by line in place, with no stream to
    // set up. Each line ends with a line end, as memoryText writes it.
    std::string_view rest = text;
    const auto line = [&rest]() -> std::optional<std::string_view> {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view first = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return first;
    };
    if (line() != kHeader) return std::nullopt;
    const auto identityLine = line();
    if (!identityLine || !identityLine->starts_with(kIdentityKey) ||
        identityLine->substr(kIdentityKey.size()) != identity) {
        return std::nullopt;
    }
    Lights lights;
    for (const Colour colour : kColours) {
        const auto colourLine = line();
        const std::string_view name = colourName(colour);
        if (!colourLine || !colourLine->starts_with(name) || colourLine->substr(name.size(), 1) != " ")
            return std::nullopt;
        const auto state = lightStateFromName(colourLine->substr(name.size() + 1));
        if (!state) return std::nullopt;
        lights.set(colour, *state);
    }
    // Exactly as written, to the last line end: anything else is no file of
    // lampctl's (a half-written or an edited one).
    if (memoryText(identity, lights) != text) return std::nullopt;
    return lights;
}

const LampMemory::Seen& LampMemory::seen(const std::string& path) const {
    if (seen_ && seen_->path == path) return *seen_;
    Seen now{path, std::nullopt};
    // A kept file is a few dozen bytes and the plugging-in's text, which
    // names a sysfs entry (within PATH_MAX); more is not one of ours.
    std::array<char, 8192> buffer;
    std::size_t got = 0;
#ifdef _WIN32
    std::ifstream file(fileOf(path), std::ios::binary);
    if (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        got = static_cast<std::size_t>(file.gcount());
        if (got < buffer.size()) now.text = std::string(buffer.data(), got);
    }
#else
    // Without blocking, and only a regular file: a FIFO in its place must
    // not hang the command.
    const posix::UniqueFd file(::open(fileOf(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        bool failed = false;
        while (got < buffer.size()) {
            const ssize_t read = ::read(file.get(), buffer.data() + got, buffer.size() - got);
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) {
                failed = read < 0;
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        if (!failed && got < buffer.size()) now.text = std::string(buffer.data(), got);
    }
#endif
    seen_ = std::move(now);
    return *seen_;
}

namespace {

// Nothing known of the plugging-in: kept, and recalled, as an empty identity.
std::string_view identityOf(const std::optional<std::string>& plugging) {
    return plugging ? std::string_view(*plugging) : std::string_view();
}

}  // namespace

std::optional<Lights> LampMemory::recall(const std::string& path,
                                         const std::optional<std::string>& plugging) const {
    const Seen& kept = seen(path);
    if (!kept.text) return std::nullopt;
    return lightsFromMemory(*kept.text, identityOf(plugging));
}

void LampMemory::keep(const std::string& path, const std::optional<std::string>& plugging,
                      const Lights& lights) const {
    const Seen& kept = seen(path);
    std::string text = memoryText(identityOf(plugging), lights);
    // Most commands leave what was kept as it was: nothing to write then.
    if (kept.text == text) return;
    std::error_code error;
    const std::filesystem::path folder(folder_);
    // Only this user reads what this user's lamps show.
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    if (error) return;
    const std::filesystem::path target(fileOf(path));
    std::filesystem::path scratch = target;
#ifdef _WIN32
    scratch += ".new";
#else
    scratch += ".new." + std::to_string(::getpid());
#endif
    {
        std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            std::filesystem::remove(scratch, error);
            return;
        }
    }
    std::filesystem::rename(scratch, target, error);
    if (error) {
        std::filesystem::remove(scratch, error);
        return;
    }
    seen_->text = std::move(text);
}

void LampMemory::forgetAll() const {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folder_), error);
    seen_.reset();
}

}  // namespace tavirel::cli
