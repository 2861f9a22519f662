// What a session carries over a restart in place and keeps for the next
// start, and what it takes back: the form is lamp/session/session_text.h's.
#include "lamp/session/session.h"
#include "lamp/session/sessions_carry.h"

#include <algorithm>
#include <chrono>

namespace tavirel {

namespace {

using Milliseconds = std::chrono::milliseconds;

CarriedSignal carriedSignal(const Signal& signal, std::optional<std::int64_t> until) {
    return {signal.name, signal.priority, signal.command, until, signal.after, signal.order, signal.reason};
}

// Ends further ahead than any caller may set (a week), yet within both
// clocks' range wherever they stand: what is further is taken as this far.
constexpr Milliseconds kFarthest = std::chrono::duration_cast<Milliseconds>(std::chrono::years(100));

std::int64_t sessionMs(SessionClock::time_point when) {
    return std::chrono::duration_cast<Milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

CarriedSession Session::carried() const {
    CarriedSession out;
    const LampService& lamp = controller_.service();
    out.lamp =
        CarriedLamp{picture_, controller_.autoOff(), lamp.lightsPath(), controller_.lights(), board_.base()};
    for (const Signal& signal : board_.active())
        out.board.push_back(
            carriedSignal(signal, signal.until ? std::optional(sessionMs(*signal.until)) : std::nullopt));
    for (const auto& source : sources_)
        out.sources.push_back({std::string(kindInfo(source->kind()).name), source->carry()});
    return out;
}

std::string Session::carry() const {
    return writeCarried({CarriedClock::Session, {carried()}});
}

bool Session::resume(std::string_view carried) {
    return resumeSessions({{std::string(), this}}, carried);
}

std::optional<std::vector<std::string>> Session::resumeSources(const CarriedSession& carried) {
    if (!carried.lamp || carried.sources.size() != sources_.size()) return std::nullopt;
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (carried.sources[i].key != kindInfo(sources_[i]->kind()).name) return std::nullopt;
    // A source that refuses its text puts the ones before it back as they were.
    std::vector<std::string> fresh;
    for (const auto& source : sources_) fresh.push_back(source->carry());
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->restore(carried.sources[i].text)) continue;
        for (std::size_t j = 0; j < i; ++j) (void)sources_[j]->restore(fresh[j]);
        return std::nullopt;
    }
    return fresh;
}

void Session::putBackSources(const std::vector<std::string>& fresh) {
    for (std::size_t i = 0; i < sources_.size(); ++i) (void)sources_[i]->restore(fresh[i]);
}

void Session::resumeTheRest(const CarriedSession& carried) {
    const CarriedLamp& lamp = *carried.lamp;
    std::vector<Signal> signals;
    for (const CarriedSignal& kept : carried.board) {
        Signal signal{kept.name,  kept.command, kept.priority, std::nullopt,
                      kept.after, kept.reason,  kept.order};
        if (kept.until) signal.until = SessionClock::time_point(Milliseconds(*kept.until));
        signals.push_back(std::move(signal));
    }
    controller_.setAutoOff(lamp.autoOff);
    controller_.service().adopt(lamp.lampPath, lamp.lights);
    board_.restore(std::move(signals), lamp.base);
    picture_ = lamp.picture;
    shell_.showPicture(picture_);
    refreshView();
    // What the sources follow may have changed while the program restarted.
    (void)lookAgain();
}

CarriedSession Session::kept(WallClock::time_point wallNow) const {
    CarriedSession out;
    const SessionClock::time_point now = clock_();
    for (const Signal& signal : board_.active()) {
        if (!signalOutlastsHolder(signal.name)) continue;
        std::optional<std::int64_t> until;
        if (signal.until) {
            const auto left =
                std::min(std::chrono::duration_cast<Milliseconds>(*signal.until - now), kFarthest);
            const auto wallUntil = wallNow + std::chrono::duration_cast<WallClock::duration>(left);
            until = std::chrono::duration_cast<Milliseconds>(wallUntil.time_since_epoch()).count();
        }
        out.board.push_back(carriedSignal(signal, until));
    }
    return out;
}

std::size_t Session::restoreKept(const CarriedSession& kept, WallClock::time_point wallNow) {
    const SessionClock::time_point now = clock_();
    const auto wallNowMs = std::chrono::duration_cast<Milliseconds>(wallNow.time_since_epoch()).count();
    std::vector<Signal> back;
    for (const CarriedSignal& signal : kept.board) {
        // Ended while the program was down.
        if (signal.until && *signal.until <= wallNowMs) continue;
        if (const auto kind = sourceOf(signal.name)) {
            const bool held =
                std::ranges::any_of(sources_, [&](const auto& source) { return source->kind() == *kind; });
            if (!held) continue;
        }
        Signal restored{
            signal.name, signal.command, signal.priority, std::nullopt, signal.after, signal.reason, 0};
        if (signal.until) restored.until = now + std::min(Milliseconds(*signal.until - wallNowMs), kFarthest);
        back.push_back(std::move(restored));
    }
    const std::size_t count = back.size();
    if (back.empty()) return 0;
    (void)submit({[this, back = std::move(back)]() mutable {
                      // The last first, so that the board orders them as they were kept;
                      // the lamp is sent only what the one holding it at the end shows.
                      std::vector<LampCommand> shown;
                      for (auto signal = back.rbegin(); signal != back.rend(); ++signal) {
                          auto commands = board_.set(std::move(*signal), controller_.service().wanted());
                          if (!commands.empty()) shown = std::move(commands);
                      }
                      (void)runCommands(shown);
                  },
                  {}});
    return count;
}

std::string carrySessions(const std::vector<HeldSession>& held) {
    CarriedState state{CarriedClock::Session, {}};
    for (const HeldSession& one : held) {
        state.sessions.push_back(one.session->carried());
        state.sessions.back().id = one.id;
    }
    return writeCarried(state);
}

bool resumeSessions(const std::vector<HeldSession>& held, std::string_view text) {
    const auto state = readCarried(text);
    if (!state || state->clock != CarriedClock::Session || state->sessions.size() != held.size())
        return false;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (state->sessions[i].id != held[i].id) return false;
    // Whole or not at all: the sources of every session first, each put back
    // when a later one refuses.
    std::vector<std::vector<std::string>> fresh;
    for (std::size_t i = 0; i < held.size(); ++i) {
        auto before = held[i].session->resumeSources(state->sessions[i]);
        if (!before) {
            for (std::size_t j = 0; j < i; ++j) held[j].session->putBackSources(fresh[j]);
            return false;
        }
        fresh.push_back(std::move(*before));
    }
    for (std::size_t i = 0; i < held.size(); ++i) held[i].session->resumeTheRest(state->sessions[i]);
    return true;
}

std::string keepSessions(const std::vector<HeldSession>& held, WallClock::time_point wallNow) {
    CarriedState state{CarriedClock::Wall, {}};
    for (const HeldSession& one : held) {
        state.sessions.push_back(one.session->kept(wallNow));
        state.sessions.back().id = one.id;
    }
    return writeCarried(state);
}

KeptRestore restoreSessions(const std::vector<HeldSession>& held, std::string_view text,
                            WallClock::time_point wallNow) {
    const auto state = readCarried(text);
    if (!state || state->clock != CarriedClock::Wall) return {};
    KeptRestore outcome{true, 0};
    for (const CarriedSession& kept : state->sessions) {
        const auto one = std::ranges::find(held, kept.id, &HeldSession::id);
        if (one != held.end()) outcome.restored += one->session->restoreKept(kept, wallNow);
    }
    return outcome;
}

}  // namespace tavirel
