// How often a poller's thread wakes: it follows one feed for SECONDS at an
// interval of INTERVAL_MS and prints, from the thread's own counters, its
// context switches per reading (the request's waits and the one timed sleep
// included). Run by feed_idle.sh against tests/signals/feed_server.py.
// Usage: feed_idle URL SECONDS INTERVAL_MS
#include "signals/feed/feed_poller.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: feed_idle URL SECONDS INTERVAL_MS\n");
        return 2;
    }
    tavirel::sources::FeedSettings settings;
    settings.name = "bench";
    settings.url = argv[1];
    settings.interval = std::chrono::milliseconds{std::atol(argv[3])};
    std::mutex mutex;
    long readings = 0;
    long errors = 0;
    long firstSwitches = -1;
    long lastSwitches = 0;
    {
        tavirel::sources::FeedPoller poller(settings, [&](tavirel::sources::FeedOutcome outcome) {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);  // this is the poller's thread
            const std::lock_guard lock(mutex);
            const long switches = usage.ru_nvcsw + usage.ru_nivcsw;
            if (firstSwitches < 0) firstSwitches = switches;
            lastSwitches = switches;
            ++readings;
            if (!outcome.error.empty()) ++errors;
        });
        std::this_thread::sleep_for(std::chrono::seconds{std::atol(argv[2])});
    }
    if (readings < 2 || errors > 0) {
        std::fprintf(stderr, "feed_idle: %ld readings, %ld failed\n", readings, errors);
        return 1;
    }
    std::printf("readings=%ld switches_per_reading=%.2f\n", readings,
                static_cast<double>(lastSwitches - firstSwitches) / static_cast<double>(readings - 1));
    return 0;
}
