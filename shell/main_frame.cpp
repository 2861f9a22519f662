#include "shell/main_frame.h"

#include "handover/protocol.h"
#include "lamp/session/on_air_source.h"
#include "lamp/info_boxes.h"
#include "res/resource.h"
#include "shell/framework/win_app.h"
#include "shell/signal_handover.h"

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace tavirel;

namespace {

bool ownedByController(UINT id) {
    return id <= 0xFFFF && tavirel::LampController::owns(static_cast<tavirel::CommandId>(id));
}

// The shell broadcasts this when the taskbar is (re)created, e.g. after
// explorer crashed; icons added before are gone by then.
UINT taskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageA("TaskbarCreated");
    return message;
}

struct MenuDeleter {
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// The framework's class under a fixed name, so that lamp tools find this
// window by class and title (FindWindow) and no other window of that title.
const char* mainFrameClass() {
    static const char* const name = [] {
        WNDCLASSA windowClass{};
        if (!::GetClassInfoA(AfxGetInstanceHandle(), AfxRegisterWndClass(0), &windowClass)) return "";
        windowClass.lpszClassName = handover::kWindowClass;
        return ::RegisterClassA(&windowClass) ? handover::kWindowClass : "";
    }();
    return name;
}

constexpr std::array<UINT, 4> kStatusIndicators{ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                                ID_INDICATOR_SCRL};

}  // namespace

// The controller's commands (the ten lamp commands, Auto Off, Terminate) are
// the core's to list: one entry takes them all into the session
// (LampController::onCommand runs them there).
const MessageMapEntry CMainFrame::messageEntries[] = {
    onMessage<&CMainFrame::OnCreate>(WM_CREATE),
    onMessage<&CMainFrame::OnSetFocus>(WM_SETFOCUS),
    onMessage<&CMainFrame::OnTrayNotify>(WM_TRAYNOTIFY),
    onRegisteredMessage<&CMainFrame::OnTaskbarCreated>(&taskbarCreatedMessage),
    onMessage<&CMainFrame::OnCopyData>(WM_COPYDATA),
    onMessage<&CMainFrame::OnDeviceUse>(WM_DEVICE_USE),
    onMessage<&CMainFrame::OnTimer>(WM_TIMER),
    onMessage<&CMainFrame::OnSignalsJob>(WM_SIGNALS_JOB),
    onMessage<&CMainFrame::OnDeviceChange>(WM_DEVICECHANGE),
    onCommands<&CMainFrame::OnControllerCommand>(&ownedByController),
    onCommand<&CMainFrame::OnCancel>(ID_CANCEL),
    onCommand<&CMainFrame::showAboutBox>(ID_ABOUT),
    onCommand<&CMainFrame::showSetupBox>(ID_SETUP),
};
const MessageMap CMainFrame::messageMap{&CFrameWnd::messageMap, messageEntries};

CMainFrame::CMainFrame(std::unique_ptr<HidPlatform> platform, std::optional<LampRecord> lamp)
    : bigIcon_(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))),
      platform_(std::move(platform)),
      chosen_(lamp ? std::make_unique<LampByIdPlatform>(*platform_, std::move(*lamp)) : nullptr),
      session_(chosen_ ? static_cast<HidPlatform&>(*chosen_) : *platform_, *this, EndPolicy::LeaveLit) {
    // Started plainly, the tray drives its maker's lamp and no other; one
    // chosen by /lamp: may be any supported lamp.
    if (!chosen_) session_.driveOnly(tavirel::drivers::kSignalLamp);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    const char* fixed = mainFrameClass();
    cs.lpszClass = *fixed ? fixed : AfxRegisterWndClass(0);
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTA createStruct) {
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(bigIcon_));
    if (CFrameWnd::OnCreate(createStruct) == -1) return -1;

    const RECT empty{};
    if (!view_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, empty, this, AFX_IDW_PANE_FIRST))
        return -1;

    RECT client;
    ::GetClientRect(m_hWnd, &client);
    constexpr DWORD kTerminalStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                     ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN;
    static_assert(kTerminalStyle == 0x503011C4);
    if (!terminal_.Create(kTerminalStyle, client, this, 0)) return -1;

    constexpr DWORD kToolBarStyle =
        WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    static_assert(kToolBarStyle == 0x50402834);
    if (!toolBar_.CreateEx(this, TBSTYLE_FLAT, kToolBarStyle, {}, AFX_IDW_TOOLBAR) ||
        !toolBar_.LoadToolBar(IDR_MAINFRAME))
        return -1;

    constexpr DWORD kStatusBarStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM;
    static_assert(kStatusBarStyle == 0x50008200);
    if (!statusBar_.Create(this, kStatusBarStyle, AFX_IDW_STATUS_BAR) ||
        !statusBar_.SetIndicators(kStatusIndicators))
        return -1;

    toolBar_.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&toolBar_);

    addTrayIcon();
    startOnAirWatch();
    timer_.attach(m_hWnd);
    if (signals_) signals_->attach(m_hWnd, session_, chosen_ ? &chosen_->record() : nullptr);
    // Before the session looks for the lamp: one plugged in just after is
    // heard of.
    if (chosen_ || signals_) watchLampReturns();
    session_.start();
    if (signals_) signals_->start();
    return 0;
}

void CMainFrame::OnSetFocus(HWND) {
    view_.SetFocus();
}

bool CMainFrame::OnCmdMsg(UINT commandId) {
    // The view sees every command first, as a document view would.
    if (view_.OnCmdMsg(commandId)) return true;
    return CFrameWnd::OnCmdMsg(commandId);
}

BOOL CMainFrame::DestroyWindow() {
    removeTrayIcon();
    return CFrameWnd::DestroyWindow();
}

void CMainFrame::addTrayIcon() {
    trayIcon_.add(m_hWnd, indicatorIcon(tavirel::IndicatorState::Off));
}

void CMainFrame::showPicture(tavirel::IndicatorState picture) {
    trayIcon_.setPicture(indicatorIcon(picture));
}

void CMainFrame::sessionChanged(unsigned changes) {
    if (changes & kTipChanged) trayIcon_.setTip(ansiTip(session_.view().tip));
}

void CMainFrame::removeTrayIcon() {
    trayIcon_.remove();
}

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam != WM_LBUTTONDOWN && lParam != WM_RBUTTONDOWN) return 0;
    POINT cursor;
    ::GetCursorPos(&cursor);
    // Built afresh for every press, so the Auto Off mark mirrors the flag.
    const MenuHandle menu(::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_TRAYMENU)));
    if (!menu) return 0;
    const HMENU popup = ::GetSubMenu(menu.get(), 0);
    if (session_.view().autoOff) ::CheckMenuItem(popup, ID_AUTO_OFF, MF_BYCOMMAND | MF_CHECKED);
    // A tray menu only closes on a click elsewhere when its owner is the
    // foreground window; the WM_NULL afterwards makes a second press work.
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(popup, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnTaskbarCreated(WPARAM, LPARAM) {
    trayIcon_.readd();
    return 0;
}

// One that arrives while a command runs (a sent message is delivered whenever
// this thread waits on another one, e.g. inside Shell_NotifyIcon) waits its
// turn in the session.
void CMainFrame::OnControllerCommand(UINT commandId) {
    (void)session_.menu(static_cast<tavirel::CommandId>(commandId));
}

// A lamp command, or a status query, from another program of this desktop.
// Every byte is checked before anything happens; what does not check out is
// refused with 0, the answer of a window that ignores the message.
LRESULT CMainFrame::OnCopyData(WPARAM sender, LPARAM lParam) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!copy) return handover::kReplyRefused;
    // Pointer-sized on 64-bit Windows: checked in full, so a kind with high
    // bits set is not taken for one without.
    const std::uint64_t kind = copy->dwData;
    const SessionView& view = session_.view();
    if (const auto version = handover::checkStatusRecord(kind, copy->lpData, copy->cbData)) {
        // A tray with no signals configured and none held has none to list:
        // its status reads as it always has.
        if (*version >= handover::kStatusWithSignalsVersion && (signals_ || !view.active.empty()))
            tellSignals(reinterpret_cast<HWND>(sender), m_hWnd, session_,
                        signals_ ? signals_->notes() : std::vector<std::string>());
        return handover::statusReply(*version, {view.picture, view.autoOff, view.lights, std::nullopt, {}});
    }
    if (const auto reply = handOverSignal(session_, kind, copy->lpData, copy->cbData)) {
        if (*reply != handover::kReplyRefused) watchLampReturns();
        return *reply;
    }
    const auto run = handover::checkRunRecord(kind, copy->lpData, copy->cbData);
    if (!run) return handover::kReplyRefused;
    // What another program lit is shown again on a lamp plugged back in.
    watchLampReturns();
    // The flag travels with the command; the menu's Auto Off is the menu's.
    // The sender waits for the answer, so a record that comes while a
    // command runs cannot wait its turn here: busy, and it is sent again.
    const auto result = session_.handOverNow({run->operation, run->autoOff});
    return result ? handover::replyFor(*result) : handover::kReplyBusy;
}

void CMainFrame::showAboutBox() {
    // Every line ends with CR LF, the last included.
    std::string text;
    for (const char* line : kAboutLines) text.append(line).append("\r\n");
    ::MessageBoxA(m_hWnd, text.c_str(), kAboutCaption, MB_OK | MB_ICONINFORMATION);
}

void CMainFrame::showSetupBox() {
    ::MessageBoxA(m_hWnd, kSetupText, kSetupCaption, MB_OK);
}

void CMainFrame::goOnAirWith(tavirel::OnAirSettings settings) {
    onAirSettings_ = std::move(settings);
}

void CMainFrame::startOnAirWatch() {
    if (!onAirSettings_) return;
    std::vector<WatchedDevice> devices;
    for (const WatchedDevice device : {WatchedDevice::Camera, WatchedDevice::Microphone}) {
        if (onAirSettings_->watches(device)) devices.push_back(device);
    }
    onAirWatch_ = std::make_unique<tavirel::on_air::OnAirWatch>(devices, m_hWnd, WM_DEVICE_USE);
    session_.addSource(std::make_unique<OnAirSource>(*onAirSettings_, *onAirWatch_));
}

// A signal's time is up. One that ends while a command runs waits its turn
// in the session.
LRESULT CMainFrame::OnTimer(WPARAM id, LPARAM) {
    if (timer_.fired(id)) (void)session_.tick();
    return 0;
}

void CMainFrame::holdSignals(std::unique_ptr<TraySignals> signals) {
    signals_ = std::move(signals);
}

LRESULT CMainFrame::OnSignalsJob(WPARAM, LPARAM) {
    if (signals_) signals_->runJobs();
    return 0;
}

LRESULT CMainFrame::OnDeviceUse(WPARAM, LPARAM) {
    (void)session_.lookAgain();
    return 0;
}

// A HID interface came or went while the watch runs: the session looks for
// its lamp, and one that came back is sent what the session shows. Every
// other device message is the default window procedure's, as before.
LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM data) {
    if (!lampReturns_.concerns(event, data)) return ::DefWindowProcA(m_hWnd, WM_DEVICECHANGE, event, data);
    (void)session_.lampsChanged();
    return TRUE;
}
