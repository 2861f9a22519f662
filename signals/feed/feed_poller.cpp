#include "signals/feed/feed_poller.h"

#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"
#include "signals/feed/http_get.h"

#include <algorithm>

namespace tavirel::sources {

std::chrono::milliseconds pollDelay(std::chrono::milliseconds interval, unsigned failuresInARow) {
    const auto longest = std::max(interval, kLongestBackoff);
    auto delay = interval;
    for (unsigned i = 0; i < failuresInARow && delay < longest; ++i) delay *= 2;
    return std::min(delay, longest);
}

FeedPoller::FeedPoller(FeedSettings settings, std::function<void(FeedOutcome)> deliver)
    : settings_(std::move(settings)), deliver_(std::move(deliver)), thread_([this] { run(); }) {}

FeedPoller::~FeedPoller() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void FeedPoller::run() {
    unsigned failuresInARow = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        FeedOutcome outcome = read();
        const bool failed = !outcome.error.empty();
        lock.lock();
        if (stopping_) break;  // a reading cut short by the destructor is no outcome
        lock.unlock();
        deliver_(std::move(outcome));
        lock.lock();
        failuresInARow = failed ? failuresInARow + 1 : 0;
        const auto due = std::chrono::steady_clock::now() + pollDelay(settings_.interval, failuresInARow);
        wake_.wait_until(lock, due, [this] { return stopping_; });
    }
}

FeedOutcome FeedPoller::read() {
    FeedOutcome outcome;
    outcome.feed = settings_.name;
    const std::string prefix = "feed '" + settings_.name + "': ";

    HttpRequest request;
    request.url = settings_.url;
    request.connectTimeout = settings_.connectTimeout;
    request.timeout = settings_.timeout;
    request.caFile = settings_.caFile;
    request.maxBytes = settings_.maxBytes;
    request.cancel = &cancel_;
    if (lastVerdict_) {
        request.etag = etag_;
        request.lastModified = lastModified_;
    }
    const HttpAnswer answer = httpGet(request);
    outcome.when = std::chrono::system_clock::now();

    if (answer.kind == HttpAnswer::Kind::Failed) {
        outcome.error = prefix + answer.error;
        return outcome;
    }
    if (answer.kind == HttpAnswer::Kind::NotModified) {
        if (!lastVerdict_) {
            outcome.error = prefix + "HTTP 304 to a request that asked for the whole feed";
            return outcome;
        }
        outcome.command = lastVerdict_->command;
        outcome.reason = lastVerdict_->reason;
        outcome.missingProjects = lastVerdict_->missingProjects;
        outcome.unchanged = true;
        return outcome;
    }
    const CctrayParse parsed = parseCctray(answer.body);
    if (!parsed.projects) {
        outcome.error = prefix + parsed.error;
        // A validator of a malformed answer must not turn the next reading
        // into a 304 that keeps an older verdict.
        lastVerdict_.reset();
        return outcome;
    }
    const FeedVerdict verdict = feedVerdict(*parsed.projects, settings_.rules);
    outcome.command = verdict.command;
    outcome.reason = verdict.reason;
    outcome.missingProjects = verdict.missingProjects;
    etag_ = answer.etag;
    lastModified_ = answer.lastModified;
    lastVerdict_ = outcome;
    return outcome;
}

}  // namespace tavirel::sources
