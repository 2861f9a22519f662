// The one host of the signals a program holds from its configuration
// (signals.toml: the priorities, build feeds, the local webhook), for every
// program that holds a lamp session: the Linux tray, tavireld, and whichever
// program comes next. It needs nothing of a toolkit or a system: the program
// gives what it has through HostServices; a timed signal ends by the
// session's own timer (its shell's wakeAt()). Nothing here names the
// libraries behind the feeds and the webhook, so a program can keep them in a
// part it loads only when it holds any.
#pragma once

#include "lamp/lamp_record.h"
#include "lamp/session/session.h"
#include "signals/config/signals_config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavirel::sources {

// One of the program's lamps as the host sees it: its id (lamp/lamp_record.h;
// "" for the first lamp found, afresh for every command), its session, and
// the record it was chosen by, which a signal's "lamp" selector is matched
// against (none for the first lamp found: only lamps a program was told to
// hold can be named).
struct HostLamp {
    std::string id;
    Session* session = nullptr;
    std::optional<LampRecord> record;
};

// What the program gives the signals it holds.
class HostServices {
public:
    using Job = std::function<void()>;

    virtual ~HostServices() = default;
    // Runs job on the session's thread soon; called from any thread. A job
    // posted while the host is being destroyed may be dropped.
    virtual void post(Job job) = 0;
    // Writes one line to the program's log (the program adds its name).
    virtual void log(const std::string& line) = 0;
    // On the session's thread: the host's notes() are not what they were (a
    // program that shows them, in a tip or on a bus, shows them again).
    virtual void notesChanged() {}
};

// signals.toml read again: applied, or kept as it ran (a file with errors).
struct HostReload {
    bool applied = false;
    std::vector<std::string> lines;  // to log: what was done, or the errors and what was kept
};

class SignalsHost {
public:
    virtual ~SignalsHost() = default;

    // Adds the feeds and the webhook to every lamp's session, none of which
    // has started, and gives each the configuration's priorities: a signal
    // goes to all of them. At least one lamp; the first is the program's
    // first. The host must go before services and the sessions do.
    virtual void attach(std::vector<HostLamp> lamps, HostServices& services) = 0;
    // After the session started: the feeds are read, the webhook listens. A
    // webhook that cannot listen is said in the log; the feeds run on.
    virtual void start() = 0;

    // The port the webhook listens on; 0 without one.
    [[nodiscard]] virtual std::uint16_t webhookPort() const = 0;

    // On the session's thread, after start(): signals.toml read again (on
    // SIGHUP, say). A good file is applied (feeds added, removed or changed;
    // the webhook restarted when its table changed); a file with errors
    // changes nothing.
    [[nodiscard]] virtual HostReload reload(const ConfigPlaces& places) = 0;

    // On the session's thread: what a program shows beside the signals, one
    // line each, in the words of the log ("feed 'ci' unreachable since
    // 2027-01-04 20:31:05: HTTP 500"); services' notesChanged() says when
    // they change.
    [[nodiscard]] virtual std::vector<std::string> notes() const = 0;
};

struct SignalsHostLoad {
    // The host; none when errors holds any.
    std::unique_ptr<SignalsHost> host;
    std::vector<std::string> errors;  // one line each, "FILE:LINE: ..."
    bool missing = false;             // there is no file (errors says so too)
};

// Reads places' signals.toml.
[[nodiscard]] SignalsHostLoad loadSignalsHost(const ConfigPlaces& places);

}  // namespace tavirel::sources
