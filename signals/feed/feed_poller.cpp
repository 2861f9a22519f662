#include "signals/feed/feed_poller.h"

#include "signals/cctray/cctray_feed.h"
#include "signals/cctray/feed_verdict.h"
#include "signals/feed/http_get.h"
#include "text/outside_text.h"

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
    using Steady = std::chrono::steady_clock;
    unsigned failuresInARow = 0;
    // Until a first good reading, the feed is as old as the poller.
    Steady::time_point lastGood = Steady::now();
    std::chrono::system_clock::time_point failingSince;
    const auto staleAfter = staleAfterOf(settings_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        FeedOutcome outcome = read();
        const bool failed = !outcome.error.empty();
        const auto now = Steady::now();
        if (!failed) {
            lastGood = now;
        } else {
            if (failuresInARow == 0) failingSince = outcome.when;
            outcome.failingSince = failingSince;
            outcome.stale = now - lastGood >= staleAfter;
        }
        lock.lock();
        if (stopping_) break;  // a reading cut short by the destructor is no outcome
        lock.unlock();
        deliver_(std::move(outcome));
        lock.lock();
        failuresInARow = failed ? failuresInARow + 1 : 0;
        auto due = now + pollDelay(settings_.interval, failuresInARow);
        // A failing feed is read again when it would turn stale, so a
        // doubled wait never keeps an old verdict past its time.
        if (failed && lastGood + staleAfter > now) due = std::min(due, lastGood + staleAfter);
        wake_.wait_until(lock, due, [this] { return stopping_; });
    }
}

namespace {

// "a, b, c, +2 more": names for a warning, already escaped.
std::string someNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesInReason; ++i)
        text += (i > 0 ? ", " : "") + text::quoted(names[i]);
    if (names.size() > kNamesInReason)
        text += ", +" + std::to_string(names.size() - kNamesInReason) + " more";
    return text.empty() ? "none" : text;
}

}  // namespace

void FeedPoller::warnOnce(const FeedVerdict& verdict, const std::vector<std::string>& listed,
                          FeedOutcome& outcome) {
    const std::string prefix = "feed '" + settings_.name + "': ";
    if (verdict.missingProjects != missingSaid_) {
        missingSaid_ = verdict.missingProjects;
        if (!missingSaid_.empty())
            outcome.warnings.push_back(prefix + "the feed lists no project named " + someNames(missingSaid_) +
                                       "; it lists " + someNames(listed));
    }
    for (const FeedVerdict::OddValue& odd : verdict.oddValues) {
        if (std::ranges::find(oddValuesSaid_, odd.value) != oddValuesSaid_.end()) continue;
        oddValuesSaid_.push_back(odd.value);
        outcome.warnings.push_back(prefix + "project '" + odd.project + "': " + odd.value +
                                   " is not a cctray value; the project counts as having no result");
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
    request.login = settings_.login;
    request.cancel = &cancel_;
    if (lastVerdict_) {
        request.etag = etag_;
        request.lastModified = lastModified_;
    }
    const HttpAnswer answer = httpGet(request);
    outcome.when = std::chrono::system_clock::now();

    const auto fail = [&](std::string failure) {
        outcome.failure = std::move(failure);
        outcome.error = prefix + outcome.failure;
        return outcome;
    };
    if (answer.kind == HttpAnswer::Kind::Failed && (answer.status == 401 || answer.status == 403))
        return fail(answer.error +
                    (settings_.login.empty()
                         ? ": the server wants a login (username and password-file, token-file)"
                         : ": the server refused the login"));
    if (answer.kind == HttpAnswer::Kind::Failed) return fail(answer.error);
    if (answer.kind == HttpAnswer::Kind::NotModified) {
        if (!lastVerdict_) return fail("HTTP 304 to a request that asked for the whole feed");
        outcome.command = lastVerdict_->command;
        outcome.reason = lastVerdict_->reason;
        outcome.missingProjects = lastVerdict_->missingProjects;
        outcome.unchanged = true;
        return outcome;
    }
    const CctrayParse parsed = parseCctray(answer.body);
    if (!parsed.projects) {
        // A validator of a malformed answer must not turn the next reading
        // into a 304 that keeps an older verdict.
        lastVerdict_.reset();
        return fail(parsed.error);
    }
    const FeedVerdict verdict = feedVerdict(*parsed.projects, settings_.rules);
    outcome.command = verdict.command;
    outcome.reason = verdict.reason;
    outcome.missingProjects = verdict.missingProjects;
    etag_ = answer.etag;
    lastModified_ = answer.lastModified;
    lastVerdict_ = outcome;
    std::vector<std::string> listed;
    for (const Project& project : *parsed.projects) listed.push_back(project.name);
    warnOnce(verdict, listed, outcome);
    return outcome;
}

}  // namespace tavirel::sources
