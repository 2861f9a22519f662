// The tray's signals besides on air — build feeds and the local webhook —
// from the signals configuration ($XDG_CONFIG_HOME/tavirel/signals.toml),
// through the signals host of the part loaded only when that file exists.
// Without the file the tray holds none, behaves as before and maps none of
// the signals' libraries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::qt {

class TrayWindow;

class SignalSetup {
public:
    // Reads the configuration; on errors, says each (one line, file and line)
    // and why the program ends. nullopt then; a setup holding nothing when
    // there is no file. Call before the session starts.
    [[nodiscard]] static std::optional<SignalSetup> load(TrayWindow& window);

    SignalSetup(SignalSetup&&) noexcept;
    ~SignalSetup();

    // Once the session started: the feeds are read, the webhook listens.
    void start();

    // SIGHUP or the bus's Reload: signals.toml read again. A good file is
    // applied (feeds added, removed or changed, the webhook restarted when
    // its table changed); a file with errors keeps what runs. Each line is
    // also logged.
    struct Reload {
        bool applied = false;
        std::vector<std::string> lines;  // what was done, or the errors and what was kept
    };
    [[nodiscard]] Reload reload();

    // What the tip and the bus show beside the signals: a feed unreachable
    // ("feed 'ci' unreachable since ...: HTTP 500"), one line each. The
    // window is given them again (TrayWindow::showNotes) whenever they change.
    [[nodiscard]] std::vector<std::string> notes() const;

private:
    struct Impl;
    explicit SignalSetup(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// --check-config where the signals part cannot be loaded.
inline constexpr int kExitCannotCheck = 1;

// --check-config [PATH]: the exit status of checking the file; the signals
// part is loaded for it (signals/session/signals_module.h).
[[nodiscard]] int checkSignalsConfig(const std::optional<std::string>& path);

}  // namespace tavirel::qt
