// The kinds of signal a session holds, and the one rule for a signal's name
// and priority, for every way a signal comes in (D-Bus, lampctl --for, MQTT,
// the webhook, the configuration). A way in may narrow the rule (the
// webhook's names take no ':'), never widen it; Session::setSignal holds every
// caller to it.
//
// A kind that belongs to a source (on air, the feeds, the webhook) names its
// signals KIND or KIND:PART, and that prefix is the one fact that both names
// them and protects them: no caller from outside may set or end a name under
// it, whether or not this program runs that source. The timed state is the
// one kind a caller may name ("timed"); every other name is the caller's own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel {

enum class SignalKind { OnAir, Timed, Webhook, Feed };

struct SignalKindInfo {
    SignalKind kind;
    std::string_view name;  // the prefix of its names, and its key under [priorities]
    int priority;           // its priority when the configuration gives none
    bool sourced;           // set only by the program's own source
    // Kept across a restart of the program that holds it (state/kept_signals.h):
    // set from outside, it is not there to be seen again. Feeds are read
    // again at start and on air is observed again, so neither is kept.
    bool outlasts;
};

// Higher shows first. On air outranks a timed state (a call that starts while
// red is set for 25 minutes still shows as on air); both outrank the webhook
// and the feeds.
inline constexpr std::array<SignalKindInfo, 4> kSignalKinds{{
    {SignalKind::OnAir, "on-air", 100, true, false},
    {SignalKind::Timed, "timed", 80, false, true},
    {SignalKind::Webhook, "webhook", 50, true, true},
    {SignalKind::Feed, "feed", 30, true, false},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kSignalKinds.size(); ++i)
            if (static_cast<std::size_t>(kSignalKinds[i].kind) != i) return false;
        return true;
    }(),
    "kSignalKinds is in the order of SignalKind");

[[nodiscard]] constexpr const SignalKindInfo& kindInfo(SignalKind kind) {
    return kSignalKinds[static_cast<std::size_t>(kind)];
}

// A name is 1 to kLongestSignalName of these; a source's part after its
// prefix likewise.
inline constexpr std::size_t kLongestSignalName = 64;
[[nodiscard]] bool signalNameCharacter(char c);

inline constexpr int kLowestPriority = 0;
inline constexpr int kHighestPriority = 1000;

// The priority of each kind, the configuration's [priorities] or the usual.
class SignalPriorities {
public:
    SignalPriorities() = default;
    // In the order of kSignalKinds.
    explicit SignalPriorities(const std::array<int, kSignalKinds.size()>& values) : values_(values) {}

    [[nodiscard]] int of(SignalKind kind) const { return values_[static_cast<std::size_t>(kind)]; }
    void set(SignalKind kind, int priority) { values_[static_cast<std::size_t>(kind)] = priority; }

    friend bool operator==(const SignalPriorities&, const SignalPriorities&) = default;

private:
    std::array<int, kSignalKinds.size()> values_ = [] {
        std::array<int, kSignalKinds.size()> usual{};
        for (std::size_t i = 0; i < usual.size(); ++i) usual[i] = kSignalKinds[i].priority;
        return usual;
    }();
};

// KIND, or KIND:PART.
[[nodiscard]] std::string signalName(SignalKind kind, std::string_view part = {});
// The source kind that owns the name; none for a caller's own name (or "timed").
[[nodiscard]] std::optional<SignalKind> sourceOf(std::string_view name);

// Whether a signal of this name is kept across its holder's restart: a
// caller's own name is, a source's as its kind says.
[[nodiscard]] bool signalOutlastsHolder(std::string_view name);

// Empty when a caller from outside may give this name; otherwise why not,
// in one line.
[[nodiscard]] std::string signalNameProblem(std::string_view name);
// Empty when priority is in [kLowestPriority, kHighestPriority].
[[nodiscard]] std::string priorityProblem(long long priority);

}  // namespace tavirel
