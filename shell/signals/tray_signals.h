// The signals the Windows tray holds when %APPDATA%\tavirel\signals.toml
// exists: the build feeds and the local webhook, through the one signals
// host (signals/session/signals_host.h). Their threads' jobs come to the
// hidden main window as WM_SIGNALS_JOB and run there, where the session
// lives. Without the file none of this is made: no thread, no listener.
#pragma once

#include "lamp/session/session.h"
#include "signals/session/signals_host.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Posted when a job waits; it carries nothing, so a message posted by
// another program only runs what was posted here.
inline constexpr UINT WM_SIGNALS_JOB = WM_APP + 2;

class TraySignals final : private tavirel::sources::HostServices {
public:
    struct Load {
        std::unique_ptr<TraySignals> signals;  // none: no file, or errors
        std::vector<std::string> errors;       // one line each, "FILE:LINE: ..."
    };
    // Reads the configuration; without the file, nothing and no errors.
    [[nodiscard]] static Load load();

    ~TraySignals() override;

    // Before the session starts: the feeds and the webhook join it, their
    // jobs come to window.
    // lamp: the record /lamp: chose the session's lamp by; none: the first
    // lamp found.
    void attach(HWND window, tavirel::Session& session, const tavirel::LampRecord* lamp);
    // After it started: the feeds are read, the webhook listens.
    void start();
    // WM_SIGNALS_JOB: the jobs waiting, in order.
    void runJobs();
    // What the tip adds beside the signals (a feed that cannot be read).
    [[nodiscard]] std::vector<std::string> notes() const { return host_->notes(); }

private:
    explicit TraySignals(std::unique_ptr<tavirel::sources::SignalsHost> host) : host_(std::move(host)) {}

    void post(Job job) override;
    void log(const std::string& line) override;

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<Job> jobs_;  // guarded by mutex_
    std::unique_ptr<tavirel::sources::SignalsHost> host_;
};

// A configuration with errors: said in a box, as a program with no console
// says what keeps it from starting.
void saySignalsErrors(const std::vector<std::string>& errors);

// "tavirel.exe /check-config[:PATH]": the configuration checked, nothing
// started. The path when the line asks for it ("" for the usual file);
// none when it does not.
[[nodiscard]] std::optional<std::string> checkConfigRequest(const std::vector<std::string>& arguments);
// Prints "PATH: ok" or each error (to the console it was started from, or a
// box when there is none); the exit status, 0 or 2.
[[nodiscard]] int checkConfig(const std::string& path);
