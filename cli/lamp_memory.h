// What lampctl last lit on each lamp, kept between runs: the lamp cannot be
// asked which lights are lit, and `lampctl red on --for 2s` must put back
// what was lit before it. One small file per lamp under
// $XDG_RUNTIME_DIR/tavirel/lamps/, named for the lamp's path and replaced
// whole (written beside it, then renamed), so a reader never sees half of one.
//
// A file also names the kernel's instance of the device behind the path
// (hidraw's parent, "0003:VVVV:PPPP.NNNN", numbered afresh at every plug). A
// lamp pulled and plugged back, or another lamp on the same node, has another
// instance: the file is then stale and nothing is recalled, so a put-back
// leaves that lamp all off rather than light what it never showed.
//
// Only lampctl's own commands are kept. A command lampctl hands to the tray
// forgets them all (the tray drove a lamp); what the tray's menu or
// tavirel-mqtt lit in between is not seen here. Without XDG_RUNTIME_DIR (and
// on Windows) nothing is kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lamp/lights.h"

namespace tavirel::cli {

class LampMemory {
public:
    // The memory of this user's session; nullopt without XDG_RUNTIME_DIR.
    [[nodiscard]] static std::optional<LampMemory> ofSession();
    explicit LampMemory(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The lights last kept for the lamp at path; nullopt when none were, the
    // file is malformed, or the device behind path is another one now.
    [[nodiscard]] std::optional<Lights> recall(const std::string& path) const;
    // Keeps these lights for the lamp at path. Quietly does nothing when the
    // folder cannot be written: the command itself has been carried out.
    void keep(const std::string& path, const Lights& lights) const;

    // Another program drove the lamps (a tray lampctl handed a command to):
    // nothing kept holds any more.
    void forgetAll() const;

    // The file of the lamp at path (for tests and the docs).
    [[nodiscard]] std::filesystem::path fileOf(std::string_view path) const;

private:
    // The lamp last looked at: its instance and its file's text, read once
    // a run (a run drives one lamp, and asks of it twice).
    struct Seen {
        std::string path;
        std::string identity;
        std::optional<std::string> text;  // none: no file, or one too long
    };
    const Seen& seen(const std::string& path) const;

    std::filesystem::path folder_;
    mutable std::optional<Seen> seen_;
};

// The text of one lamp's file; the parser accepts exactly what this writes.
[[nodiscard]] std::string memoryText(std::string_view identity, const Lights& lights);
[[nodiscard]] std::optional<Lights> lightsFromMemory(std::string_view text, std::string_view identity);

// The kernel's instance of the device behind a hidraw node; empty when it
// cannot be told (not a hidraw path, no sysfs, Windows).
[[nodiscard]] std::string deviceInstance(std::string_view path);

}  // namespace tavirel::cli
