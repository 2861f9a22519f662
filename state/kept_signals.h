// The signals that outlast the program holding them (a webhook's, a D-Bus or
// MQTT timed state; not a feed's, read again at start, nor on air, observed
// again): kept in one file per program, with every lamp's sessions in it,
//
//   $XDG_STATE_HOME/tavirel/PROGRAM.state   (~/.local/state/tavirel/ without it)
//
// in the one form of lamp/session/session_text.h ("clock wall": each end a
// time on the wall clock), written whole each time what is kept changes (a
// scratch file in the same folder, synced, renamed over the last), and read
// back at the next start. A file that is not exactly one the program writes
// is never half read: it is set aside as PROGRAM.state.refused, in one log
// line, and the program starts with nothing kept.
#pragma once

#include "lamp/session/sessions_carry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::state {

// A kept file is a few lines per signal; far more is no file of ours.
inline constexpr std::size_t kMaxKeptFile = 256 * 1024;

// The file for program ("tavireld"), from the environment given
// (XDG_STATE_HOME, HOME, as getenv reads them); none when it names neither
// (an absolute XDG_STATE_HOME, else HOME).
[[nodiscard]] std::optional<std::string> keptSignalsPath(
    std::string_view program, const std::function<const char*(const char*)>& environment);

class KeptSignals {
public:
    using Log = std::function<void(const std::string& line)>;
    using Held = std::function<std::vector<HeldSession>()>;

    // file: none keeps nothing (said once, at restore()). held: the
    // program's sessions, asked each time; log: one line each.
    KeptSignals(std::optional<std::string> file, Held held, Log log);

    // After the sessions started: what the last run kept comes back
    // (restoreSessions), and the file is brought up to date.
    void restore();
    // After any change of a session's signals: written again when what is
    // kept is not what the file holds.
    void changed();
    // The program stops: nothing is written from here on, so its end policy
    // (PutBack ends every signal) does not empty what the next start gets.
    void stop() { stopped_ = true; }

private:
    void write(const std::string& text);

    std::optional<std::string> file_;
    Held held_;
    Log log_;
    std::optional<std::string> written_;  // what the file holds, as far as known
    bool stopped_ = false;
    bool restoring_ = false;  // the restore's own changes are written once, at its end
    bool failing_ = false;    // a write failed and was said; said again only after one succeeds
};

}  // namespace tavirel::state
