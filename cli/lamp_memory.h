// What lampctl last lit on each lamp, kept between runs: the lamp cannot be
// asked which lights are lit, and `lampctl red on --for 2s` must put back
// what was lit before it. One small file per lamp under
// $XDG_RUNTIME_DIR/tavirel/lamps/, named for the lamp's path and replaced
// whole (written beside it, then renamed), so a reader never sees half of one.
//
// A file also names which plugging-in of the lamp it was kept for, as the
// HID adapter tells it (HidDevice::plugging, new at every plug). A lamp
// pulled and plugged back, or another lamp on the same node, is another
// plugging-in: the file is then stale and nothing is recalled, so a put-back
// leaves that lamp all off rather than light what it never showed. Where the
// adapter cannot tell, the identity is empty: the file then holds for
// whatever lamp answers at that path.
//
// Only lampctl's own commands are kept. A command lampctl hands to the tray
// forgets them all (the tray drove a lamp); what the tray's menu or
// tavirel-mqtt lit in between is not seen here. Without XDG_RUNTIME_DIR (a
// CI job, cron) the files go to a private folder of this user's,
// $TMPDIR/tavirel-UID (or /tmp/tavirel-UID), made and checked as tmux does its
// own: a folder, not a link, of this user's, that nobody else may enter. Where
// that cannot be, nothing is kept (and lampctl --for says so). On Windows
// nothing is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/standard_streams.h"
#include "lamp/lights.h"

namespace tavirel::cli {

class LampMemory;

// Where this user's lamp memory is, or why there is none.
struct MemoryPlace {
    std::optional<std::string> folder;
    std::string problem;  // one line when folder is empty: what the user can mend
};

// runtime: $XDG_RUNTIME_DIR; tmp: $TMPDIR (either may be null); uid: this
// user's. The private folder is made here when it is missing.
[[nodiscard]] MemoryPlace memoryPlace(const char* runtime, const char* tmp, unsigned uid);

class LampMemory {
public:
    // The memory of this user's session; nullopt where there is none.
    [[nodiscard]] static std::optional<LampMemory> ofSession();
    // The same, with why there is none in problem.
    [[nodiscard]] static std::optional<LampMemory> ofSession(std::string& problem);
    // For a command that will put back what was lit (lampctl --for): where
    // there is no memory it says so on err, once, rather than end all off
    // without a word.
    [[nodiscard]] static std::optional<LampMemory> forPutBack(LazyStream& err);
    explicit LampMemory(std::string folder) : folder_(std::move(folder)) {}

    // The lights last kept for the lamp at path; nullopt when none were, the
    // file is malformed, or it was kept for another plugging-in than this.
    [[nodiscard]] std::optional<Lights> recall(const std::string& path,
                                               const std::optional<std::string>& plugging) const;
    // Keeps these lights for that plugging-in of the lamp at path. Quietly
    // does nothing when the folder cannot be written: the command itself has
    // been carried out.
    void keep(const std::string& path, const std::optional<std::string>& plugging,
              const Lights& lights) const;

    // Another program drove the lamps (a tray lampctl handed a command to):
    // nothing kept holds any more.
    void forgetAll() const;

    // The file of the lamp at path (for tests and the docs).
    [[nodiscard]] std::string fileOf(std::string_view path) const;

private:
    // The lamp last looked at: its file's text, read once a run (a run
    // drives one lamp, and asks of it twice).
    struct Seen {
        std::string path;
        std::optional<std::string> text;  // none: no file, or one too long
    };
    const Seen& seen(const std::string& path) const;

    std::string folder_;
    mutable std::optional<Seen> seen_;
};

// The text of one lamp's file; the parser accepts exactly what this writes.
// identity: the plugging-in's text, empty when it is not known.
[[nodiscard]] std::string memoryText(std::string_view identity, const Lights& lights);
[[nodiscard]] std::optional<Lights> lightsFromMemory(std::string_view text, std::string_view identity);

}  // namespace tavirel::cli
