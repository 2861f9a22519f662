// Follows one build feed: reads it at its interval on a thread of its own and
// reports each reading. The thread sleeps until the next reading is due and
// wakes for nothing else; destroying the poller ends a reading under way
// within about a second and joins the thread.
#pragma once

#include "lamp/command_words.h"
#include "signals/cctray/feed_verdict.h"
#include "signals/feed/feed_settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavirel::sources {

// One reading of a feed.
struct FeedOutcome {
    std::string feed;  // FeedSettings::name
    // What the lamp should show; none when the feed could not be read (error
    // set) or its verdict has nothing to show. What to do with the feed's
    // signal meanwhile is the host's choice.
    std::optional<LampCommand> command;
    std::string reason;                        // the verdict's, "build failed: api"
    std::vector<std::string> missingProjects;  // followed names the feed does not list
    // One line when the feed could not be read: "feed 'ci': HTTP 404".
    // Text from the answer in it is escaped and cut short.
    std::string error;
    std::string failure;  // the same without the feed's name: "HTTP 404"
    // Set with error: the feed has not been read well for staleAfterOf() or
    // longer, and has failed every reading since failingSince.
    bool stale = false;
    std::chrono::system_clock::time_point failingSince;
    // Lines to log once: a followed project the feed lacks, a value outside
    // the format's words. Each is given once, until what it says changes.
    std::vector<std::string> warnings;
    bool unchanged = false;  // the server answered 304: the last verdict stands
    std::chrono::system_clock::time_point when;
};

// After this many failures in a row the wait stops doubling.
inline constexpr std::chrono::milliseconds kLongestBackoff = std::chrono::minutes{15};

// The wait before the next reading: the interval, doubled for each failure
// in a row up to kLongestBackoff (or the interval, when that is longer).
[[nodiscard]] std::chrono::milliseconds pollDelay(std::chrono::milliseconds interval,
                                                  unsigned failuresInARow);

class FeedPoller {
public:
    // deliver runs on the poller's thread, once per reading, the first at
    // once; the host hands the outcome to its own thread. It must not
    // destroy this poller.
    FeedPoller(FeedSettings settings, std::function<void(FeedOutcome)> deliver);
    ~FeedPoller();

    FeedPoller(const FeedPoller&) = delete;
    FeedPoller& operator=(const FeedPoller&) = delete;

private:
    void run();
    [[nodiscard]] FeedOutcome read();
    // The warnings of a good reading not yet given.
    void warnOnce(const FeedVerdict& verdict, const std::vector<std::string>& listed, FeedOutcome& outcome);

    const FeedSettings settings_;
    const std::function<void(FeedOutcome)> deliver_;

    // The last good reading, for a 304 and for conditional requests.
    std::string etag_;
    std::string lastModified_;
    std::optional<FeedOutcome> lastVerdict_;
    // What was warned of: the missing names as last said, the odd values.
    std::vector<std::string> missingSaid_;
    std::vector<std::string> oddValuesSaid_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;            // guarded by mutex_
    std::atomic<bool> cancel_{false};  // read by libcurl's progress callback
    std::thread thread_;               // last: starts once everything above is ready
};

}  // namespace tavirel::sources
