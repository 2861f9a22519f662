// A SignalHost over a plain map, standing in for the lamp's session in the
// webhook's tests and benchmark: the highest priority shows, the newest of
// equals first. It answers in the shape docs/signals.md gives for state().
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lamp/duration.h"
#include "lamp/operations.h"
#include "signals/webhook/signal_host.h"

namespace tavirel::webhook::testing {

class MapHost : public SignalHost {
public:
    static constexpr int kDefaultPriority = 50;

    HostReply set(const SignalRequest& request) override {
        ++calls;
        if (refuseWith) return {HostReply::Outcome::Refused, *refuseWith, {}};
        if (failWith) throw std::runtime_error(*failWith);
        signals_[request.name] = {request, ++order_};
        return {HostReply::Outcome::Done, {}, state()};
    }

    HostReply end(const std::string& name) override {
        ++calls;
        if (signals_.erase(name) == 0) return {HostReply::Outcome::NoSuchSignal, {}, state()};
        return {HostReply::Outcome::Done, {}, state()};
    }

    nlohmann::json state() override {
        std::vector<const Entry*> active;
        for (const auto& [name, entry] : signals_) active.push_back(&entry);
        std::sort(active.begin(), active.end(), [](const Entry* a, const Entry* b) {
            if (priorityOf(*a) != priorityOf(*b)) return priorityOf(*a) > priorityOf(*b);
            return a->order > b->order;
        });
        nlohmann::json list = nlohmann::json::array();
        for (const Entry* entry : active) {
            const SignalRequest& request = entry->request;
            nlohmann::json ends = nullptr;
            if (request.lasting) ends = formatDuration(*request.lasting);
            list.push_back({{"name", request.name},
                            {"command", wordsFor(request.command)},
                            {"priority", priorityOf(*entry)},
                            {"ends_in", ends}});
        }
        nlohmann::json showing = nullptr;
        if (!active.empty()) {
            showing = {{"command", wordsFor(active.front()->request.command)},
                       {"signal", active.front()->request.name}};
        }
        return {{"showing", showing}, {"signals", list}};
    }

    int calls = 0;
    std::optional<std::string> refuseWith;
    std::optional<std::string> failWith;

private:
    struct Entry {
        SignalRequest request;
        long order = 0;
    };

    static int priorityOf(const Entry& entry) { return entry.request.priority.value_or(kDefaultPriority); }

    static std::string wordsFor(const LampCommand& command) {
        const OperationWords words = wordsOf(kOperations[static_cast<std::size_t>(command.operation)]);
        std::string text = std::string(words.colour) + " " + std::string(words.action);
        return command.autoOff ? text : "--no-auto-off " + text;
    }

    std::map<std::string, Entry> signals_;
    long order_ = 0;
};

}  // namespace tavirel::webhook::testing
