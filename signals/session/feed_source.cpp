#include "signals/session/feed_source.h"

#include <ctime>

namespace tavirel::sources {

std::string unreachableNote(std::string_view feed, std::chrono::system_clock::time_point since,
                            std::string_view failure) {
    const std::time_t when = std::chrono::system_clock::to_time_t(since);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &when) == 0;
#else
    const bool known = localtime_r(&when, &local) != nullptr;
#endif
    char text[32] = {};
    if (!known || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) text[0] = '\0';
    return "feed '" + std::string(feed) + "' unreachable since " + (text[0] != '\0' ? text : "?") + ": " +
           std::string(failure);
}

FeedSource::FeedSource(std::map<std::string, Rules> rules, Log log)
    : rules_(std::move(rules)), log_(std::move(log)) {}

void FeedSource::reconfigure(std::map<std::string, Rules> rules, const std::vector<std::string>& ended) {
    rules_ = std::move(rules);
    for (const std::string& name : ended) {
        feeds_.erase(name);
        ending_.push_back(name);
    }
}

void FeedSource::deliver(FeedOutcome outcome) {
    // A reading of a feed the configuration no longer has, posted before it
    // was read again.
    if (!rules_.contains(outcome.feed)) return;
    Feed& feed = feeds_[outcome.feed];
    if (log_)
        for (const std::string& warning : outcome.warnings) log_(warning);
    if (!outcome.error.empty()) {
        if (outcome.error != feed.error && log_) log_(outcome.error);
        feed.error = outcome.error;
        if (outcome.stale) {
            std::string note = unreachableNote(outcome.feed, outcome.failingSince, outcome.failure);
            if (note != feed.note) {
                if (feed.note.empty() && log_) log_(note + "; its last verdict no longer shows");
                feed.note = std::move(note);
                feed.changed = true;
            }
        }
        return;
    }
    if (!feed.error.empty() && log_) log_("feed '" + outcome.feed + "' reads again");
    feed.error.clear();
    if (!feed.note.empty()) {
        feed.note.clear();
        feed.changed = true;
    }
    if (outcome.unchanged) return;
    if (outcome.command == feed.command && outcome.reason == feed.reason) return;
    feed.command = outcome.command;
    feed.reason = outcome.reason;
    feed.changed = true;
}

std::vector<std::string> FeedSource::notes() const {
    std::vector<std::string> notes;
    for (const auto& [name, feed] : feeds_)
        if (!feed.note.empty()) notes.push_back(feed.note);
    return notes;
}

void FeedSource::update(SignalDesk& desk) {
    for (const std::string& name : ending_) desk.endSignal(tavirel::signalName(SignalKind::Feed, name));
    ending_.clear();
    for (auto& [name, feed] : feeds_) {
        if (!feed.changed) continue;
        feed.changed = false;
        const std::string signalName = tavirel::signalName(SignalKind::Feed, name);
        const auto rules = rules_.find(name);
        const bool stale = !feed.note.empty();
        std::optional<LampCommand> command = feed.command;
        if (stale) command = rules == rules_.end() ? std::nullopt : rules->second.unreachable;
        if (!command) {
            desk.endSignal(signalName);
            continue;
        }
        Signal signal;
        signal.name = signalName;
        signal.command = *command;
        signal.priority = rules == rules_.end() ? desk.priorityOf(SignalKind::Feed) : rules->second.priority;
        signal.reason = stale ? feed.note : feed.reason;
        desk.setSignal(std::move(signal));
    }
}

}  // namespace tavirel::sources
