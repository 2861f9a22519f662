#include "shell/signals/tray_signals.h"

#include "signals/config/check_config.h"
#include "shell/windows_option.h"
#include "text/wide_text.h"

using namespace tavirel;

namespace {

std::wstring wide(const std::string& text) {
    return text::wideText(text);
}

}  // namespace

TraySignals::Load TraySignals::load() {
    sources::SignalsHostLoad loaded = sources::loadSignalsHost(sources::ConfigPlaces::fromEnvironment());
    if (loaded.missing) return {};
    if (!loaded.host) return {nullptr, std::move(loaded.errors)};
    return {std::unique_ptr<TraySignals>(new TraySignals(std::move(loaded.host))), {}};
}

TraySignals::~TraySignals() {
    // The feeds and the webhook end first: no job is posted once they are gone.
    host_.reset();
}

void TraySignals::attach(HWND window, Session& session, const LampRecord* lamp) {
    window_ = window;
    // The tray holds one lamp, the one its session drives: by its id when
    // /lamp: chose it, else the first lamp found (id "").
    std::optional<LampRecord> record;
    if (lamp) record = *lamp;
    host_->attach({{record ? record->id : std::string(), &session, std::move(record)}}, *this);
}

void TraySignals::start() {
    host_->start();
}

void TraySignals::post(Job job) {
    const std::lock_guard lock(mutex_);
    const bool first = jobs_.empty();
    jobs_.push_back(std::move(job));
    // One message for all that wait; a window already gone drops them.
    if (first) ::PostMessageW(window_, WM_SIGNALS_JOB, 0, 0);
}

void TraySignals::runJobs() {
    std::deque<Job> waiting;
    {
        const std::lock_guard lock(mutex_);
        waiting.swap(jobs_);
    }
    for (Job& job : waiting) job();
}

// A program with no console logs where a debugger (or DebugView) reads it.
void TraySignals::log(const std::string& line) {
    ::OutputDebugStringW(wide("tavirel: " + line + "\n").c_str());
}

std::optional<std::string> checkConfigRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        const std::optional<WindowsOption> option = windowsOption(argument);
        if (!option || option->name != "check-config") continue;
        return std::string(option->value.value_or(std::string_view()));
    }
    return std::nullopt;
}

namespace {

// The console the program was started from: its own output when redirected
// (a file, a pipe), else the parent's console; none from Explorer.
HANDLE consoleOutput() {
    const HANDLE given = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return nullptr;
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

}  // namespace

int checkConfig(const std::string& path) {
    const sources::ConfigPlaces places = sources::ConfigPlaces::fromEnvironment();
    const std::string file = path.empty() ? places.signalsConfigPath() : path;
    const sources::SignalsConfigLoad load = sources::loadSignalsConfig(file, places);
    std::string text;
    if (load.config) {
        text = file + ": ok\n";
    } else {
        for (const std::string& error : load.errors) text += error + "\n";
    }
    if (const HANDLE output = consoleOutput()) {
        DWORD written = 0;
        ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        ::MessageBoxW(nullptr, wide(text).c_str(), L"Tavirel",
                      MB_OK | (load.config ? MB_ICONINFORMATION : MB_ICONERROR));
    }
    return load.config ? 0 : sources::kConfigErrorExit;
}

void saySignalsErrors(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& error : errors) text += error + "\n";
    text += "\nThe signals configuration has errors (check it with tavirel.exe /check-config).";
    ::MessageBoxW(nullptr, wide(text).c_str(), L"Tavirel", MB_OK | MB_ICONERROR);
}
