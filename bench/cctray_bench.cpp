// Reading a build feed and judging it, the work a poller does for each answer
// that changed: a feed of N projects (about 100 bytes each; 10 000 is a
// feed of about 1 MB), one of them failed, followed whole.
#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"

#include <benchmark/benchmark.h>

namespace {

std::string feedOf(std::int64_t projects) {
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Projects>\n";
    for (std::int64_t i = 0; i < projects; ++i) {
        feed += "  <Project name=\"project-" + std::to_string(i) +
                "\" activity=\"Sleeping\" lastBuildStatus=\"" + (i == projects / 2 ? "Failure" : "Success") +
                "\" lastBuildLabel=\"" + std::to_string(i) + "\"/>\n";
    }
    return feed + "</Projects>\n";
}

void readAndJudge(benchmark::State& state) {
    const std::string feed = feedOf(state.range(0));
    const tavirel::sources::FeedRules rules;
    for (auto _ : state) {
        const auto parsed = tavirel::sources::parseCctray(feed);
        benchmark::DoNotOptimize(tavirel::sources::feedVerdict(*parsed.projects, rules));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(feed.size()));
    state.counters["bytes"] = static_cast<double>(feed.size());
}

BENCHMARK(readAndJudge)->Arg(10)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
