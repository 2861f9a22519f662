#include "signals/session/signal_sources.h"

#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "signals/feed/feed_poller.h"
#include "signals/session/feed_source.h"
#include "signals/webhook/webhook_server.h"

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>

namespace tavirel::sources {

namespace {

// How long a webhook call waits for the session's thread; far above a lamp
// command, so only a hung program makes it answer 500.
constexpr auto kHostWait = std::chrono::seconds(5);

// The webhook's signals as a source: requests wait here until the session
// looks, then become signals "webhook:NAME".
class WebhookSource : public SessionSource {
public:
    struct Change {
        std::string name;
        std::optional<Signal> set;  // none: end it
    };

    [[nodiscard]] SignalKind kind() const override { return SignalKind::Webhook; }
    void push(Change change) { pending_.push_back(std::move(change)); }
    void update(SignalDesk& desk) override {
        while (!pending_.empty()) {
            Change change = std::move(pending_.front());
            pending_.pop_front();
            if (change.set) {
                desk.setSignal(std::move(*change.set));
            } else {
                desk.endSignal(change.name);
            }
        }
    }

private:
    std::deque<Change> pending_;
};

}  // namespace

namespace {

std::map<std::string, FeedSource::Rules> feedRules(const SignalsConfig& config) {
    std::map<std::string, FeedSource::Rules> rules;
    for (const FeedConfig& feed : config.feeds)
        rules[feed.feed.name] = {feed.priority, feed.feed.unreachable};
    return rules;
}

}  // namespace

struct SignalSources::Impl : webhook::SignalHost {
    // One lamp's session and the sources it owns.
    struct Lamp {
        std::string id;
        Session* session = nullptr;
        std::optional<LampRecord> record;
        FeedSource* feeds = nullptr;
        WebhookSource* hook = nullptr;
    };

    SignalsConfig config;
    std::vector<Lamp> lamps;  // the program's first lamp first
    // By feed name: the lamps its verdicts go to (its "lamp", else all).
    std::map<std::string, std::vector<Lamp*>> feedLamps;
    // Set while the first lamp a feed goes to hears its reading: that lamp's
    // source alone says in the log what becomes of the feed, once.
    bool speaking = false;
    Post post;
    Log log;
    Noted noted;
    std::vector<std::unique_ptr<FeedPoller>> pollers;
    std::unique_ptr<webhook::WebhookServer> server;
    // Cleared before the members go: a job posted earlier then does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Impl(SignalsConfig c, Post p, Log l, Noted n)
        : config(std::move(c)), post(std::move(p)), log(std::move(l)), noted(std::move(n)) {}

    // Runs change, then says when the notes are not what they were.
    template <typename Change>
    void noting(Change change) {
        const std::vector<std::string> before = notes();
        change();
        if (noted && notes() != before) noted();
    }

    // Runs job on the session's thread and waits for its answer.
    template <typename Answer>
    std::optional<Answer> onSessionThread(std::function<Answer()> job) {
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> answer = promise->get_future();
        std::weak_ptr<bool> living = alive;
        post([promise, job = std::move(job), living] {
            if (living.expired()) return;
            promise->set_value(job());
        });
        if (answer.wait_for(kHostWait) != std::future_status::ready) return std::nullopt;
        return answer.get();
    }

    // What one lamp's session shows and holds.
    static nlohmann::json lampState(const Session& session) {
        const SessionView& view = session.view();
        nlohmann::json signalsJson = nlohmann::json::array();
        const auto now = SessionClock::now();
        for (const Signal& signal : view.active) {
            nlohmann::json entry{{"name", signal.name},
                                 {"command", commandWords(signal.command)},
                                 {"priority", signal.priority},
                                 {"ends_in", nullptr},
                                 {"reason", signal.reason}};
            if (signal.until) {
                entry["ends_in"] = formatDuration(secondsLeft(*signal.until, now));
            }
            signalsJson.push_back(std::move(entry));
        }
        nlohmann::json showing = nullptr;
        if (!view.active.empty()) {
            showing = {{"command", commandWords(view.active.front().command)},
                       {"signal", view.active.front().name}};
        }
        return {{"showing", showing}, {"picture", pictureName(view.picture)}, {"signals", signalsJson}};
    }

    // The first lamp's state as it always was, and each lamp's under
    // "lamps" (its id first).
    nlohmann::json stateNow() const {
        nlohmann::json state = lampState(*lamps.front().session);
        state["notes"] = notes();
        nlohmann::json each = nlohmann::json::array();
        for (const Lamp& lamp : lamps) {
            nlohmann::json entry{{"id", lamp.id}, {"serial", nullptr}, {"port", nullptr}};
            if (lamp.record && !lamp.record->serial.empty()) entry["serial"] = lamp.record->serial;
            if (lamp.record && !lamp.record->port.empty()) entry["port"] = lamp.record->port;
            entry.update(lampState(*lamp.session));
            each.push_back(std::move(entry));
        }
        state["lamps"] = std::move(each);
        return state;
    }

    // On the session's thread: the change goes to the webhook's source of
    // each of these lamps, whose session then lets it look; the answer
    // carries the state after it.
    webhook::HostReply apply(const WebhookSource::Change& change, const std::vector<Lamp*>& to) {
        bool refused = false;
        for (Lamp* lamp : to) {
            lamp->hook->push(change);
            refused |= lamp->session->lookAgain() == Session::Admission::Refused;
        }
        if (refused) return {webhook::HostReply::Outcome::Refused, "the program is ending", stateNow()};
        return {webhook::HostReply::Outcome::Done, {}, stateNow()};
    }

    // Each lamp's feeds' notes, each once.
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (const Lamp& lamp : lamps)
            for (std::string& note : lamp.feeds->notes())
                if (std::ranges::find(out, note) == out.end()) out.push_back(std::move(note));
        return out;
    }

    // A reading of a feed, on the session's thread: to each lamp it goes to.
    void deliver(const FeedOutcome& outcome) {
        const auto to = feedLamps.find(outcome.feed);
        if (to == feedLamps.end()) return;
        noting([&] {
            speaking = true;
            for (Lamp* lamp : to->second) {
                lamp->feeds->deliver(outcome);
                speaking = false;
                (void)lamp->session->lookAgain();
            }
        });
    }

    // Which lamps each feed of the configuration goes to. No lamp held that
    // a feed names is no mistake: it is said, and its verdicts show on none.
    void routeFeeds() {
        feedLamps.clear();
        for (const FeedConfig& feed : config.feeds) {
            Chosen to = chosen(feed.lamps);
            if (!to.refusal.empty())
                log("feed '" + feed.feed.name + "': " + to.refusal + "; its verdicts show on no lamp");
            feedLamps[feed.feed.name] = std::move(to.lamps);
        }
    }

    struct Chosen {
        std::vector<Lamp*> lamps;
        std::string refusal;  // set when none is chosen
    };
    // The lamps selectors name among those held (every one without
    // selectors); each selector must name one of them.
    Chosen chosen(const std::vector<LampSelector>& selectors) {
        Chosen out;
        if (selectors.empty()) {
            for (Lamp& lamp : lamps) out.lamps.push_back(&lamp);
            return out;
        }
        std::vector<LampRecord> held;
        for (const Lamp& lamp : lamps)
            if (lamp.record) held.push_back(*lamp.record);
        LampChoice choice = chooseLamps(held, selectors);
        for (const LampRecord& record : choice.lamps) {
            const auto found = std::ranges::find_if(
                lamps, [&](const Lamp& lamp) { return lamp.record && lamp.record->id == record.id; });
            // A path no lamp held has is chosen unlisted: it holds nothing.
            if (found != lamps.end()) out.lamps.push_back(&*found);
        }
        if (choice.refused()) {
            out.refusal = std::move(choice.refusal);
        } else if (out.lamps.empty()) {
            out.refusal = "no lamp held matches; held: " + attachedText(held);
        }
        if (!out.refusal.empty()) out.lamps.clear();
        return out;
    }

    static webhook::HostReply answered(const std::optional<webhook::HostReply>& reply) {
        if (!reply)
            return {webhook::HostReply::Outcome::Refused, "the program did not answer in time", nullptr};
        return *reply;
    }

    webhook::HostReply set(const webhook::SignalRequest& request) override {
        const auto reply = onSessionThread<webhook::HostReply>([this, request]() -> webhook::HostReply {
            Signal signal;
            signal.name = signalName(SignalKind::Webhook, request.name);
            signal.command = request.command;
            // Every lamp's session has the configuration's priorities.
            signal.priority =
                request.priority.value_or(lamps.front().session->priorities().of(SignalKind::Webhook));
            if (request.lasting) signal.until = SessionClock::now() + *request.lasting;
            signal.reason = request.name;
            const Chosen to = chosen(request.lamps);
            if (!to.refusal.empty()) return {webhook::HostReply::Outcome::NoSuchLamp, to.refusal, stateNow()};
            return apply({signal.name, std::move(signal)}, to.lamps);
        });
        return answered(reply);
    }

    webhook::HostReply end(const std::string& name) override {
        const auto reply = onSessionThread<webhook::HostReply>([this, name]() -> webhook::HostReply {
            const std::string signalName = tavirel::signalName(SignalKind::Webhook, name);
            std::vector<Lamp*> holding;
            for (Lamp& lamp : lamps) {
                const auto& active = lamp.session->view().active;
                if (std::ranges::find(active, signalName, &Signal::name) != active.end())
                    holding.push_back(&lamp);
            }
            if (holding.empty()) return {webhook::HostReply::Outcome::NoSuchSignal, {}, stateNow()};
            return apply({signalName, std::nullopt}, holding);
        });
        return answered(reply);
    }

    nlohmann::json state() override {
        const auto state = onSessionThread<nlohmann::json>([this] { return stateNow(); });
        return state.value_or(nlohmann::json{{"error", "the program did not answer in time"}});
    }
};

SignalSources::SignalSources(SignalsConfig config, std::vector<HostLamp> lamps, Post post, Log log,
                             Noted noted)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(post), std::move(log), std::move(noted))) {
    const std::map<std::string, FeedSource::Rules> rules = feedRules(impl_->config);
    for (const HostLamp& held : lamps) {
        Session& session = *held.session;
        session.setPriorities(impl_->config.priorities);
        auto feeds = std::make_unique<FeedSource>(rules, [impl = impl_.get()](const std::string& line) {
            if (impl->speaking) impl->log(line);
        });
        auto hook = std::make_unique<WebhookSource>();
        impl_->lamps.push_back({held.id, &session, held.record, feeds.get(), hook.get()});
        session.addSource(std::move(feeds));
        session.addSource(std::move(hook));
    }
    impl_->routeFeeds();
}

SignalSources::~SignalSources() {
    *impl_->alive = false;
    impl_->server.reset();
    impl_->pollers.clear();
}

std::string SignalSources::reload(SignalsConfig config) {
    Impl& impl = *impl_;
    // Every poller stops (a reading under way ends within a second); each
    // feed is read afresh below, and one whose settings are as they were
    // keeps its verdict meanwhile.
    impl.pollers.clear();
    std::vector<std::string> ended;
    for (const FeedConfig& before : impl.config.feeds)
        if (std::ranges::find(config.feeds, before) == config.feeds.end()) ended.push_back(before.feed.name);
    // A feed gone takes its note with it.
    impl.noting([&] {
        for (Impl::Lamp& lamp : impl.lamps) {
            lamp.feeds->reconfigure(feedRules(config), ended);
            lamp.session->setPriorities(config.priorities);
        }
    });
    const bool webhookChanged = config.webhook != impl.config.webhook;
    if (webhookChanged) impl.server.reset();
    impl.config = std::move(config);
    impl.routeFeeds();
    for (Impl::Lamp& lamp : impl.lamps) (void)lamp.session->lookAgain();
    return start(webhookChanged);
}

std::string SignalSources::start() {
    return start(true);
}

std::string SignalSources::start(bool webhook) {
    Impl& impl = *impl_;
    for (const FeedConfig& feed : impl.config.feeds) {
        std::weak_ptr<bool> living = impl.alive;
        impl.pollers.push_back(std::make_unique<FeedPoller>(feed.feed, [&impl, living](FeedOutcome outcome) {
            impl.post([&impl, living, outcome = std::move(outcome)]() mutable {
                if (living.expired() || !*living.lock()) return;
                impl.deliver(outcome);
            });
        }));
    }
    if (!webhook || !impl.config.webhook) return {};
    webhook::WebhookSettings settings;
    settings.address = impl.config.webhook->address;
    settings.port = impl.config.webhook->port;
    settings.tokenFile = impl.config.webhook->tokenFile;
    settings.tlsCert = impl.config.webhook->tlsCert;
    settings.tlsKey = impl.config.webhook->tlsKey;
    settings.plainHttp = impl.config.webhook->plainHttp;
    settings.log = [&impl](std::string_view line) { impl.log(std::string(line)); };
    auto started = webhook::WebhookServer::start(settings, impl);
    if (!started.server) return started.error;
    impl.server = std::move(started.server);
    return {};
}

std::vector<std::string> SignalSources::notes() const {
    return impl_->notes();
}

std::uint16_t SignalSources::webhookPort() const {
    return impl_->server ? impl_->server->port() : 0;
}

}  // namespace tavirel::sources
