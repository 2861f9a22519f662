#include "lamp/session/signals.h"

#include <algorithm>

namespace tavirel {

namespace {

bool outranks(const Signal& a, const Signal& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.order > b.order;
}

std::optional<Operation> operationFor(Colour colour, Action action) {
    const auto found = std::find_if(kOperations.begin(), kOperations.end(), [&](const OperationInfo& info) {
        return info.light == colour && info.action == action;
    });
    if (found == kOperations.end()) return std::nullopt;
    return found->operation;
}

}  // namespace

std::vector<LampCommand> putBackCommands(const Lights& lights) {
    std::vector<LampCommand> commands{{Operation::AllOff, true}};
    for (const Colour colour : kColours) {
        std::optional<Operation> operation;
        switch (lights.of(colour)) {
            case LightState::On: operation = operationFor(colour, Action::On); break;
            case LightState::Blink: operation = operationFor(colour, Action::Blink); break;
            case LightState::Off:
            case LightState::Unknown: break;
        }
        // Without auto-off, so that one relit light does not put out another.
        if (operation) commands.push_back({*operation, false});
    }
    return commands;
}

const Signal* SignalBoard::find(std::string_view name) const {
    const auto found = std::ranges::find(signals_, name, &Signal::name);
    return found == signals_.end() ? nullptr : &*found;
}

const Signal* SignalBoard::holder() const {
    const auto top = std::ranges::min_element(signals_, outranks);
    return top == signals_.end() ? nullptr : &*top;
}

std::vector<Signal> SignalBoard::active() const {
    std::vector<Signal> ordered = signals_;
    std::ranges::sort(ordered, outranks);
    return ordered;
}

std::optional<SessionClock::time_point> SignalBoard::nextEnd() const {
    std::optional<SessionClock::time_point> next;
    for (const Signal& signal : signals_) {
        if (signal.until && (!next || *signal.until < *next)) next = signal.until;
    }
    return next;
}

std::optional<SignalBoard::Shown> SignalBoard::shown() const {
    const Signal* top = holder();
    if (!top) return std::nullopt;
    return Shown{top->name, top->command};
}

std::vector<LampCommand> SignalBoard::changed(const std::optional<Shown>& before, const Lights& now,
                                              const std::optional<LampCommand>& after) {
    const Signal* top = holder();
    if (top) {
        if (!before) base_ = now;
        if (before && before->name == top->name && before->command == top->command) return {};
        return {top->command};
    }
    if (!before) return {};
    const Lights base = base_.value_or(Lights{});
    base_.reset();
    if (after) return {*after};
    return putBackCommands(base);
}

std::vector<LampCommand> SignalBoard::set(Signal signal, const Lights& now) {
    const auto before = shown();
    signal.order = nextOrder_++;
    if (auto existing = std::ranges::find(signals_, signal.name, &Signal::name); existing != signals_.end()) {
        *existing = std::move(signal);
    } else {
        signals_.push_back(std::move(signal));
    }
    return changed(before, now, std::nullopt);
}

std::vector<LampCommand> SignalBoard::end(std::string_view name, const Lights& now) {
    const auto found = std::ranges::find(signals_, name, &Signal::name);
    if (found == signals_.end()) return {};
    const auto before = shown();
    const std::optional<LampCommand> after = found->after;
    signals_.erase(found);
    return changed(before, now, after);
}

std::vector<LampCommand> SignalBoard::clear(const Lights& now) {
    const auto before = shown();
    signals_.clear();
    return changed(before, now, std::nullopt);
}

std::vector<LampCommand> SignalBoard::expire(SessionClock::time_point now, const Lights& lights) {
    const auto before = shown();
    std::optional<LampCommand> after;
    std::erase_if(signals_, [&](const Signal& signal) {
        if (!signal.until || *signal.until > now) return false;
        if (before && before->name == signal.name) after = signal.after;
        return true;
    });
    return changed(before, lights, after);
}

void SignalBoard::restore(std::vector<Signal> carried, std::optional<Lights> base) {
    signals_ = std::move(carried);
    base_ = signals_.empty() ? std::nullopt : std::move(base);
    for (const Signal& signal : signals_) nextOrder_ = std::max(nextOrder_, signal.order + 1);
}

}  // namespace tavirel
