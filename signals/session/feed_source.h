// The build feeds as a source of the session: each feed's latest verdict is
// the signal "feed:NAME" (its command, its priority — the feed's own, else the
// session's for feeds —, its reason in the tip).
// A reading that says nothing new changes nothing; a feed that cannot be read
// keeps the verdict it had (a CI server that is down is not a broken build)
// and says so once, in one line, until it reads again.
#pragma once

#include "lamp/session/source.h"
#include "signals/feed/feed_poller.h"

#include <functional>
#include <map>
#include <string>

namespace tavirel::sources {

class FeedSource : public SessionSource {
public:
    using Log = std::function<void(const std::string& line)>;

    // priorities: by feed name; a feed not listed has the session's for feeds.
    FeedSource(std::map<std::string, int> priorities, Log log);

    // A reading, on the session's thread; the host then calls lookAgain().
    void deliver(FeedOutcome outcome);

    [[nodiscard]] SignalKind kind() const override { return SignalKind::Feed; }
    void update(SignalDesk& desk) override;

private:
    struct Feed {
        std::optional<LampCommand> command;  // as last read well
        std::string reason;
        std::string error;  // as last said; empty once it reads again
        bool changed = false;
    };

    std::map<std::string, int> priorities_;
    Log log_;
    std::map<std::string, Feed> feeds_;
};

}  // namespace tavirel::sources
