// A JSON object from outside (a webhook body, an MQTT payload), read by one
// rule: well-formed JSON, an object, and each of its fields given once. A
// field given twice would leave which value counts to the JSON reader's
// choice (nlohmann-json keeps the last, other readers the first), so such an
// object is refused wherever it comes in.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tavirel::text {

struct JsonObjectRead {
    enum class Problem {
        None,
        NotJson,         // at byte
        NumberTooLarge,  // valid JSON, but a number past a double's range (1e400)
        NotObject,
        RepeatedField,  // field
    };
    Problem problem = Problem::None;
    nlohmann::json object;  // the object, when problem is None
    std::size_t byte = 0;   // NotJson: where the reader stopped
    std::string field;      // RepeatedField: the first field given twice
};

[[nodiscard]] JsonObjectRead readJsonObject(std::string_view text);

// The one wording of a RepeatedField: "field 'command' given twice", the
// name quoted as outside text.
[[nodiscard]] std::string repeatedFieldProblem(std::string_view field);

}  // namespace tavirel::text
