#include "cli/lamp_memory.h"

#include "text/percent_encoding.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tavirel::cli {

namespace {

constexpr std::string_view kHeader = "tavirel-lamp 1";
constexpr std::string_view kIdentityKey = "identity ";

}  // namespace

std::optional<LampMemory> LampMemory::ofSession() {
#ifdef _WIN32
    return std::nullopt;
#else
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    return LampMemory(std::filesystem::path(runtime) / "tavirel" / "lamps");
#endif
}

std::filesystem::path LampMemory::fileOf(std::string_view path) const {
    // Every byte but letters, digits and "._-" as %XX: two paths never share
    // a file, and none has a folder in it.
    const std::string name = text::percentEncoded(path, "._-");
    return folder_ / name;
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
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return std::nullopt;
    if (!std::getline(lines, line) || line != std::string(kIdentityKey) + std::string(identity)) {
        return std::nullopt;
    }
    Lights lights;
    for (const Colour colour : kColours) {
        const std::string prefix = std::string(colourName(colour)) + " ";
        if (!std::getline(lines, line) || !line.starts_with(prefix)) return std::nullopt;
        const auto state = lightStateFromName(std::string_view(line).substr(prefix.size()));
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
    std::ifstream file(fileOf(path), std::ios::binary);
    if (file) {
        // A kept file is a few dozen bytes and the plugging-in's text, which
        // names a sysfs entry (within PATH_MAX); more is not one of ours.
        std::string buffer(8192, '\0');
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got < buffer.size()) now.text = buffer.substr(0, got);
    }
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
    // Only this user reads what this user's lamps show.
    if (std::filesystem::create_directories(folder_, error)) {
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
    }
    if (error) return;
    const std::filesystem::path target = fileOf(path);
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
    std::filesystem::remove_all(folder_, error);
    seen_.reset();
}

}  // namespace tavirel::cli
