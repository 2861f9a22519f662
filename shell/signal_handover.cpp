#include "shell/signal_handover.h"

#include "handover/protocol.h"

#include <chrono>
#include <memory>
#include <vector>

using namespace tavirel;

std::optional<LRESULT> handOverSignal(Session& session, std::uint64_t kind, const void* data,
                                      std::size_t size) {
    if (kind != handover::kCopyDataSignal) return std::nullopt;
    const auto checked = handover::checkSignalRecord(kind, data, size);
    if (!checked || session.ended()) return handover::kReplyRefused;
    // The sender waits for the answer: a record that comes while a command
    // runs (a nested message loop) cannot wait its turn, so it is sent again.
    if (session.running() || session.waiting() > 0) return handover::kReplyBusy;
    Signal signal;
    signal.name = checked->name;
    signal.command = {checked->operation, checked->autoOff};
    // A timed state gets the session's own priority for it.
    signal.priority = checked->priority;
    signal.until = session.now() + std::chrono::milliseconds(checked->milliseconds);
    auto heard = std::make_shared<std::optional<Session::Outcome>>();
    (void)session.setSignal(std::move(signal),
                            [heard](const Session::Outcome& outcome) { *heard = outcome; });
    // Nothing ran before it, so it ran at once (or was refused: a name of
    // one of the tray's own sources).
    if (!*heard || !(*heard)->result) return handover::kReplyRefused;
    return handover::replyFor(*(*heard)->result);
}

void tellSignals(HWND asker, HWND tray, const Session& session, const std::vector<std::string>& notes) {
    if (!::IsWindow(asker)) return;
    handover::TraySignals shows;
    shows.active = handover::traySignals(session.view().active, session.now());
    shows.notes = notes;
    const std::vector<std::uint8_t> record = handover::signalsRecord(shows);
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(handover::kCopyDataSignals);
    copy.cbData = static_cast<DWORD>(record.size());
    copy.lpData = const_cast<std::uint8_t*>(record.data());  // WM_COPYDATA only reads it
    // Blocking: nothing else sent to the tray runs while the asker reads.
    constexpr UINT kAskerTimeoutMs = 1000;
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(asker, WM_COPYDATA, reinterpret_cast<WPARAM>(tray), reinterpret_cast<LPARAM>(&copy),
                          SMTO_ABORTIFHUNG | SMTO_BLOCK, kAskerTimeoutMs, &ignored);
}
