#include "signals/session/feed_source.h"

namespace tavirel::sources {

FeedSource::FeedSource(std::map<std::string, int> priorities, Log log)
    : priorities_(std::move(priorities)), log_(std::move(log)) {}

void FeedSource::deliver(FeedOutcome outcome) {
    Feed& feed = feeds_[outcome.feed];
    if (!outcome.error.empty()) {
        if (outcome.error != feed.error && log_) log_(outcome.error);
        feed.error = outcome.error;
        return;
    }
    if (!feed.error.empty() && log_) log_("feed '" + outcome.feed + "' reads again");
    feed.error.clear();
    if (outcome.unchanged) return;
    if (outcome.command == feed.command && outcome.reason == feed.reason) return;
    feed.command = outcome.command;
    feed.reason = outcome.reason;
    feed.changed = true;
}

void FeedSource::update(SignalDesk& desk) {
    for (auto& [name, feed] : feeds_) {
        if (!feed.changed) continue;
        feed.changed = false;
        const std::string signalName = tavirel::signalName(SignalKind::Feed, name);
        if (!feed.command) {
            desk.endSignal(signalName);
            continue;
        }
        Signal signal;
        signal.name = signalName;
        signal.command = *feed.command;
        const auto priority = priorities_.find(name);
        signal.priority =
            priority == priorities_.end() ? desk.priorityOf(SignalKind::Feed) : priority->second;
        signal.reason = feed.reason;
        desk.setSignal(std::move(signal));
    }
}

}  // namespace tavirel::sources
