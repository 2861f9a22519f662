#include "shell/signal_handover.h"

#include "handover/protocol.h"

#include <chrono>
#include <memory>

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
