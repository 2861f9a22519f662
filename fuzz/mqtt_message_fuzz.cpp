// What reaches tavirel-mqtt from the broker: a topic and a payload
// (mqtt/topics.h, mqtt/messages.h). An accepted payload asks exactly one of
// the core's operations, of the topic's own light; a refused one says why;
// the log shows it as printable ASCII.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "lamp/duration.h"
#include "mqtt/messages.h"
#include "mqtt/topics.h"
#include "text/json_object.h"
#include "text/outside_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavirel;
    using namespace tavirel::mqtt;
    if (size == 0) return 0;
    static const std::vector<std::string> suffixes = commandSuffixes();
    // Every lamp apart, so that a lamp's topics are read too.
    static const Topics topics = [] {
        Options options;
        options.node = "desk";
        options.groups = {"room"};
        return Topics(options, {{"TB1", "Varnor", "Lamp", "TB1"}, {"3-1.4", "Varnor", "Lamp", ""}});
    }();

    // The first byte picks a command topic (or none); the rest is the
    // payload, and also a topic as the broker could deliver one.
    const std::size_t pick = data[0] % (suffixes.size() + 1);
    const std::string_view payload = fuzz::asText(data + 1, size - 1);

    if (const auto command = topics.commandOf(payload)) {
        FUZZ_CHECK(std::find(suffixes.begin(), suffixes.end(), command->suffix) != suffixes.end());
        FUZZ_CHECK(payload.ends_with("/" + command->suffix));
        if (command->lamp) {
            FUZZ_CHECK(*command->lamp < topics.lampCount());
            FUZZ_CHECK(payload.starts_with("tavirel/desk/lamps/" + topics.slug(*command->lamp) + "/"));
        }
    }

    const std::string suffix = pick < suffixes.size() ? suffixes[pick] : std::string("red/state");
    const Translation translation = translate(suffix, payload);
    FUZZ_CHECK((translation.request.has_value() || translation.endTimed) == translation.problem.empty());
    for (char c : text::forLog(translation.problem)) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    // Only the timed state's topic ends one or gives a command a time.
    const bool timed = suffix == kTimedSuffix;
    FUZZ_CHECK(!translation.endTimed || (timed && !translation.request && !translation.lasting));
    if (translation.lasting) {
        FUZZ_CHECK(timed && translation.request);
        FUZZ_CHECK(translation.lasting->count() > 0 && *translation.lasting <= kLongestDuration);
    }
    if (timed && translation.request) FUZZ_CHECK(translation.lasting);
    // A JSON payload with a field given twice asks nothing, as the webhook
    // refuses such a body.
    const bool json = timed || (suffix.ends_with("/set") && suffix != "all_off/set");
    if (json && text::readJsonObject(payload).problem == text::JsonObjectRead::Problem::RepeatedField)
        FUZZ_CHECK(!translation.request && !translation.endTimed);
    if (!translation.request) return 0;

    FUZZ_CHECK(pick < suffixes.size());
    FUZZ_CHECK(!payload.empty() && payload.size() <= kMaxPayload);
    FUZZ_CHECK(payload.find('\0') == std::string_view::npos);
    const Operation operation = translation.request->operation;
    FUZZ_CHECK(static_cast<std::size_t>(operation) < kOperations.size());
    if (suffix.ends_with("/set") && suffix != "all_off/set" && !timed) {
        // A light's topic switches that light only.
        const auto& light = describe(operation).light;
        FUZZ_CHECK(light && suffix == std::string(colourName(*light)) + "/set");
        FUZZ_CHECK(!translation.request->autoOff);
    }
    return 0;
}
