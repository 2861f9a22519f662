#include "lamp/session/signal_kinds.h"

#include <algorithm>

namespace tavirel {

bool signalNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.' || c == '_' || c == '-';
}

std::string signalName(SignalKind kind, std::string_view part) {
    std::string name(kindInfo(kind).name);
    if (!part.empty()) name += ':' + std::string(part);
    return name;
}

std::optional<SignalKind> sourceOf(std::string_view name) {
    for (const SignalKindInfo& info : kSignalKinds) {
        if (!info.sourced) continue;
        if (name == info.name ||
            (name.starts_with(info.name) && name.substr(info.name.size()).starts_with(':')))
            return info.kind;
    }
    return std::nullopt;
}

bool signalOutlastsHolder(std::string_view name) {
    const auto kind = sourceOf(name);
    return !kind || kindInfo(*kind).outlasts;
}

std::string signalNameProblem(std::string_view name) {
    if (name.empty() || name.size() > kLongestSignalName || !std::ranges::all_of(name, signalNameCharacter)) {
        return "a signal's name is 1 to " + std::to_string(kLongestSignalName) +
               " of A-Z, a-z, 0-9 and :._- (not \"" + std::string(name) + "\")";
    }
    if (const auto kind = sourceOf(name)) {
        return "the signal \"" + std::string(name) + "\" belongs to the program's own " +
               std::string(kindInfo(*kind).name) + " source";
    }
    return {};
}

std::string priorityProblem(long long priority) {
    if (priority >= kLowestPriority && priority <= kHighestPriority) return {};
    return "a signal's priority is a whole number from " + std::to_string(kLowestPriority) + " to " +
           std::to_string(kHighestPriority) + " (not " + std::to_string(priority) + ")";
}

}  // namespace tavirel
