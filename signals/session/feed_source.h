// The build feeds as a source of the session: each feed's latest verdict is
// the signal "feed:NAME" (its command, its priority — the feed's own, else the
// session's for feeds —, its reason in the tip).
// A reading that says nothing new changes nothing. A feed that cannot be
// read keeps its verdict for a while (a CI server restarting is not a broken
// build) and says so once, in one line; once it has not been read well for
// its stale-after time it stops claiming that verdict: its `unreachable`
// command shows, or by default its signal ends so what is below shows, and
// its note says "feed 'ci' unreachable since ...: HTTP 500" until the first
// good reading.
#pragma once

#include "lamp/session/source.h"
#include "signals/feed/feed_poller.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavirel::sources {

class FeedSource : public SessionSource {
public:
    using Log = std::function<void(const std::string& line)>;

    struct Rules {
        int priority = 0;
        std::optional<LampCommand> unreachable;  // none: the signal ends
    };

    // rules: by feed name; a feed not listed has the session's priority for
    // feeds and ends when unreachable.
    FeedSource(std::map<std::string, Rules> rules, Log log);

    // A reading, on the session's thread; the host then calls lookAgain().
    void deliver(FeedOutcome outcome);

    // A configuration read again: feeds gone or changed (names in ended)
    // end their signals and forget what they read; readings of a feed not
    // in rules are dropped.
    void reconfigure(std::map<std::string, Rules> rules, const std::vector<std::string>& ended);

    // One line for each feed that is unreachable, in the order of the names.
    [[nodiscard]] std::vector<std::string> notes() const;

    [[nodiscard]] SignalKind kind() const override { return SignalKind::Feed; }
    void update(SignalDesk& desk) override;

private:
    struct Feed {
        std::optional<LampCommand> command;  // as last read well
        std::string reason;
        std::string error;  // as last said; empty once it reads again
        std::string note;   // set while it is unreachable
        bool changed = false;
    };

    std::map<std::string, Rules> rules_;
    Log log_;
    std::map<std::string, Feed> feeds_;
    std::vector<std::string> ending_;  // signals to end at the next update
};

// "feed 'ci' unreachable since 2027-01-04 20:31:05: HTTP 500", in local time.
[[nodiscard]] std::string unreachableNote(std::string_view feed, std::chrono::system_clock::time_point since,
                                          std::string_view failure);

}  // namespace tavirel::sources
