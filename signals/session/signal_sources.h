// The signals a program holds from its configuration — the build feeds and
// the local webhook — plugged into its lamps' sessions, each of which gets
// its own sources: a signal goes to every lamp. No toolkit here: the program
// gives post(), which runs a job on the session's thread soon (from any
// thread), and log(), which writes one line.
//
// Feeds: each poller reads on its own thread; a reading is posted to the
// session's thread, handed to the FeedSource, and the session looks again.
// Webhook: the server calls from its own thread; each call is posted to the
// session's thread and waited for (a few seconds at most), so the answer
// shows the state after the change.
#pragma once

#include "lamp/session/session.h"
#include "signals/config/signals_config.h"
#include "signals/session/signals_host.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavirel::sources {

class SignalSources {
public:
    using Job = std::function<void()>;
    using Post = std::function<void(Job)>;
    using Log = std::function<void(const std::string& line)>;
    using Noted = std::function<void()>;

    // Adds the sources to each lamp's session and gives it the
    // configuration's priorities: before they start. At least one lamp.
    // noted: on the session's thread, when notes() changed.
    SignalSources(SignalsConfig config, std::vector<HostLamp> lamps, Post post, Log log, Noted noted = {});
    // Stops the webhook and the pollers: no job is posted once it returns.
    ~SignalSources();
    SignalSources(const SignalSources&) = delete;
    SignalSources& operator=(const SignalSources&) = delete;

    // After the session started: the pollers begin, the webhook listens.
    // Empty, or one line saying why the webhook could not start.
    [[nodiscard]] std::string start();

    // On the session's thread, after start(): the configuration read again.
    // Feeds added, removed or changed are followed as it says (a changed one
    // from scratch), the priorities are the new ones, and the webhook is
    // started afresh when its table changed. Empty, or why the new webhook
    // could not start.
    [[nodiscard]] std::string reload(SignalsConfig config);

    // On the session's thread: what the tip and the state add to the
    // signals, one line each ("feed 'ci' unreachable since ...: HTTP 500").
    [[nodiscard]] std::vector<std::string> notes() const;

    // The port the webhook listens on; 0 without one.
    [[nodiscard]] std::uint16_t webhookPort() const;

private:
    // The pollers, and the webhook too when asked.
    [[nodiscard]] std::string start(bool webhook);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavirel::sources
