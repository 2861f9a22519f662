#include "text/json_object.h"

#include <set>

#include "text/outside_text.h"

namespace tavirel::text {

namespace {

using nlohmann::json;

// The top-level object's keys as the reader meets them; nested objects are
// the caller's to check.
struct TopLevelKeys {
    std::set<std::string> seen;
    std::optional<std::string> twice;

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && !twice) {
            auto key = parsed.get<std::string>();
            if (!seen.insert(key).second) twice = std::move(key);
        }
        return true;
    }
};

}  // namespace

JsonObjectRead readJsonObject(std::string_view text) {
    JsonObjectRead read;
    TopLevelKeys keys;
    try {
        read.object = json::parse(text.begin(), text.end(), std::ref(keys));
    } catch (const json::parse_error& error) {
        read.problem = JsonObjectRead::Problem::NotJson;
        read.byte = error.byte;
        read.object = nullptr;
        return read;
    } catch (const json::out_of_range&) {
        read.problem = JsonObjectRead::Problem::NumberTooLarge;
        read.object = nullptr;
        return read;
    }
    if (!read.object.is_object()) {
        read.problem = JsonObjectRead::Problem::NotObject;
        read.object = nullptr;
    } else if (keys.twice) {
        read.problem = JsonObjectRead::Problem::RepeatedField;
        read.field = std::move(*keys.twice);
        read.object = nullptr;
    }
    return read;
}

std::string repeatedFieldProblem(std::string_view field) {
    return "field " + quoted(field) + " given twice";
}

}  // namespace tavirel::text
