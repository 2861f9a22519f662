#include "shell/app.h"

#include "hid/platform_factory.h"
#include "lamp/session/lamp_by_id.h"
#include "res/resource.h"
#include "shell/lamp_option.h"
#include "shell/on_air/command_line.h"
#include "shell/signals/tray_signals.h"
#include "text/wide_text.h"

#include <shellapi.h>

#include <string>
#include <vector>

// The one application object; WinMain finds it through AfxGetApp.
CTavirelApp theApp;

namespace {

// A malformed command line, as a tool that cannot start says so.
constexpr int kExitBadCommandLine = 2;
// The lamp /lamp: names is not attached: as the Linux tray ends then.
constexpr int kExitNoSuchLamp = 1;

struct LocalDeleter {
    void operator()(LPWSTR* memory) const { ::LocalFree(memory); }
};

std::string utf8(const wchar_t* wide) {
    return tavirel::text::utf8Text(wide);
}

std::wstring wide(const std::string& text) {
    return tavirel::text::wideText(text);
}

// The arguments after the program's name, split the way C programs split
// them (quotes group, so /on-air:"red blink" is one).
std::vector<std::string> commandLineArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    for (int i = 1; argv && i < count; ++i) arguments.push_back(utf8(argv.get()[i]));
    return arguments;
}

}  // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

const MessageMapEntry CTavirelApp::messageEntries[] = {
    onCommand<&CTavirelApp::OnAppAbout>(ID_APP_ABOUT),
};
const MessageMap CTavirelApp::messageMap{&CWinApp::messageMap, messageEntries};

BOOL CTavirelApp::InitInstance() {
    if (!CWinApp::InitInstance()) return FALSE;
    SetRegistryKey("Local AppWizard-Generated Applications");
    // Read before anything else is made: a malformed line ends the program.
    const std::vector<std::string> arguments = commandLineArguments();
    if (const auto path = checkConfigRequest(arguments)) {
        exitCode_ = checkConfig(*path);
        return FALSE;
    }
    const tavirel::OnAirOptions options = tavirel::on_air::parseCommandLine(arguments);
    if (!options.error.empty()) {
        sayBadCommandLine(options.error, tavirel::on_air::kUsage);
        return FALSE;
    }
    const tavirel::SelectorParse lampOption = tavirel::shell::readLampOption(arguments);
    if (!lampOption.error.empty()) {
        sayBadCommandLine(lampOption.error, tavirel::shell::kLampUsage);
        return FALSE;
    }
    // Only with %APPDATA%\tavirel\signals.toml; one with errors ends the program.
    TraySignals::Load signals = TraySignals::load();
    if (!signals.errors.empty()) {
        saySignalsErrors(signals.errors);
        exitCode_ = kExitBadCommandLine;
        return FALSE;
    }
    std::unique_ptr<tavirel::HidPlatform> platform = tavirel::makeHidPlatform();
    std::optional<tavirel::LampRecord> lamp;
    if (!lampOption.selectors.empty() && !chooseLamp(*platform, lampOption.selectors, lamp)) return FALSE;
    mainFrame_ = std::make_unique<CMainFrame>(std::move(platform), std::move(lamp));
    if (options.settings) mainFrame_->goOnAirWith(*options.settings);
    if (signals.signals) mainFrame_->holdSignals(std::move(signals.signals));
    m_pMainWnd = mainFrame_.get();
    constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    static_assert(kFrameStyle == 0x00CF8000);
    if (!mainFrame_->LoadFrame(IDR_MAINFRAME, kFrameStyle)) return FALSE;
    mainFrame_->ShowWindow(SW_HIDE);
    mainFrame_->UpdateWindow();
    return TRUE;
}

int CTavirelApp::ExitInstance() {
    m_pMainWnd = nullptr;
    mainFrame_.reset();
    const int code = CWinApp::ExitInstance();
    return exitCode_ ? exitCode_ : code;
}

// A program with no console says it in a box, and starts no tray icon.
void CTavirelApp::sayBadCommandLine(const std::string& error, std::string_view usage) {
    const std::string text = error + "\n\nUsage: " + std::string(usage);
    ::MessageBoxW(nullptr, wide(text).c_str(), wide(appName()).c_str(), MB_OK | MB_ICONERROR);
    exitCode_ = kExitBadCommandLine;
}

bool CTavirelApp::chooseLamp(tavirel::HidPlatform& platform, std::span<const tavirel::LampSelector> selectors,
                             std::optional<tavirel::LampRecord>& lamp) {
    tavirel::HeldLamp held = tavirel::chooseHeldLamp(platform, selectors);
    if (held.lamp) {
        lamp = std::move(held.lamp);
        return true;
    }
    ::MessageBoxW(nullptr, wide(held.refusal).c_str(), wide(appName()).c_str(), MB_OK | MB_ICONERROR);
    exitCode_ = held.several ? kExitBadCommandLine : kExitNoSuchLamp;
    return false;
}

void CTavirelApp::OnAppAbout() {
    CAboutDlg dialog;
    dialog.DoModal();
}
