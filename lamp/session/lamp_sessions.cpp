#include "lamp/session/lamp_sessions.h"

#include <algorithm>

namespace tavirel {

// One lamp's session, its view of the platform, and the shell that tells the
// program which lamp changed.
struct LampSessions::Lamp final : SessionShell {
    Lamp(LampSessions& owner, std::string lampId, std::optional<LampRecord> chosen)
        : sessions(owner), id(std::move(lampId)), record(std::move(chosen)) {
        if (record) view.emplace(owner.platform_, *record);
        session = std::make_unique<Session>(view ? static_cast<HidPlatform&>(*view) : owner.platform_, *this,
                                            owner.end_, owner.clock_);
    }

    void showPicture(IndicatorState picture) override { sessions.shell_.showPicture(id, picture); }
    void sessionChanged(unsigned changes) override { sessions.shell_.sessionChanged(id, changes); }
    void endProgram() override { sessions.shell_.endProgram(); }
    void wakeAt(std::optional<SessionClock::time_point> when) override {
        wake = when;
        sessions.wakeChanged();
    }

    LampSessions& sessions;
    std::string id;
    std::optional<LampRecord> record;
    std::optional<LampByIdPlatform> view;
    std::optional<SessionClock::time_point> wake;
    std::unique_ptr<Session> session;  // last: it goes first
};

LampSessions::LampSessions(HidPlatform& platform, SessionsShell& shell, SessionTimer& timer, EndPolicy end,
                           Session::Clock clock)
    : platform_(platform), shell_(shell), timer_(timer), end_(end), clock_(std::move(clock)) {}

LampSessions::~LampSessions() = default;

Session& LampSessions::addFirstLamp() {
    if (Session* known = find("")) return *known;
    lamps_.push_back(std::make_unique<Lamp>(*this, std::string(), std::nullopt));
    return *lamps_.back()->session;
}

Session& LampSessions::add(const LampRecord& record) {
    if (Session* known = find(record.id)) return *known;
    lamps_.push_back(std::make_unique<Lamp>(*this, record.id, record));
    return *lamps_.back()->session;
}

Session* LampSessions::find(std::string_view id) {
    const auto found =
        std::ranges::find(lamps_, id, [](const auto& lamp) { return std::string_view(lamp->id); });
    return found == lamps_.end() ? nullptr : (*found)->session.get();
}

std::vector<std::string> LampSessions::ids() const {
    std::vector<std::string> out;
    for (const auto& lamp : lamps_) out.push_back(lamp->id);
    return out;
}

Session& LampSessions::first() {
    return *lamps_.front()->session;
}

const LampRecord* LampSessions::record(std::string_view id) const {
    for (const auto& lamp : lamps_)
        if (lamp->id == id) return lamp->record ? &*lamp->record : nullptr;
    return nullptr;
}

std::vector<HeldSession> LampSessions::held() {
    std::vector<HeldSession> out;
    for (const auto& lamp : lamps_) out.push_back({lamp->id, lamp->session.get()});
    return out;
}

void LampSessions::forEach(const std::function<void(const std::string& id, Session& session)>& each) {
    for (const auto& lamp : lamps_) each(lamp->id, *lamp->session);
}

void LampSessions::start() {
    for (const auto& lamp : lamps_) lamp->session->start();
}

void LampSessions::tick() {
    for (const auto& lamp : lamps_) (void)lamp->session->tick();
}

void LampSessions::lampsChanged() {
    for (const auto& lamp : lamps_) (void)lamp->session->lampsChanged();
}

void LampSessions::stop() {
    for (const auto& lamp : lamps_) (void)lamp->session->stop();
}

void LampSessions::wakeChanged() {
    std::optional<SessionClock::time_point> earliest;
    for (const auto& lamp : lamps_) {
        if (lamp->wake && (!earliest || *lamp->wake < *earliest)) earliest = lamp->wake;
    }
    if (earliest == wake_) return;
    wake_ = earliest;
    timer_.wakeAt(earliest);
}

}  // namespace tavirel
