// tavirel-mqtt's command line and broker URL (mqtt/options.h). Accepted
// options must give topics the broker takes (UTF-8, no control character, no
// wildcard) and discovery configs the JSON writer takes; an accepted URL
// reads the same when written back.
#include "fuzz/fuzz_check.h"
#include "mqtt/options.h"
#include "mqtt/topics.h"
#include "text/outside_text.h"

namespace {

using namespace tavirel;

void checkTopic(const std::string& topic) {
    FUZZ_CHECK(!topic.empty() && topic.size() < 65535);
    FUZZ_CHECK(text::isUtf8(topic));
    FUZZ_CHECK(!text::hasControlCharacter(topic));
    FUZZ_CHECK(topic.find_first_of("+#") == std::string::npos);
}

void checkUrl(std::string_view url) {
    const auto address = mqtt::parseBrokerUrl(url);
    if (!address) return;
    FUZZ_CHECK(!address->host.empty());
    FUZZ_CHECK(!text::hasControlCharacter(address->host) && text::isUtf8(address->host));
    FUZZ_CHECK(address->port >= 1 && address->port <= 65535);
    const bool v6 = address->host.find(':') != std::string::npos;
    const std::string again = std::string(address->tls ? "mqtts://" : "mqtt://") +
                              (v6 ? "[" + address->host + "]" : address->host) + ":" +
                              std::to_string(address->port);
    const auto reread = mqtt::parseBrokerUrl(again);
    FUZZ_CHECK(reread && reread->host == address->host && reread->port == address->port &&
               reread->tls == address->tls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    checkUrl(input);

    const auto args = fuzz::asArguments(input);
    const mqtt::ParseResult parsed = mqtt::parseOptions(args, "fuzz-host");
    FUZZ_CHECK(parsed.options.has_value() == parsed.error.empty());
    if (!parsed.options) {
        // The error line goes to the journal as it is.
        FUZZ_CHECK(!text::hasControlCharacter(parsed.error) && text::isUtf8(parsed.error));
        return 0;
    }
    const mqtt::Options& options = *parsed.options;
    if (options.username) FUZZ_CHECK(text::isUtf8(*options.username));
    const mqtt::Topics topics(options);
    for (const std::string& topic : topics.subscriptions()) checkTopic(topic);
    checkTopic(topics.availability());
    checkTopic(topics.lamp());
    // Throws (and so aborts) if a config holds text the JSON writer refuses.
    for (const mqtt::Message& config : topics.discoveryConfigs("1.0")) {
        checkTopic(config.topic);
        FUZZ_CHECK(text::isUtf8(config.payload));
    }
    // Every lamp apart, the lamp's id and names from the device as the input
    // gives them: still topics the broker takes and configs the writer takes.
    const std::string id(input.substr(0, input.size() / 2));
    const std::string serial(input.substr(input.size() / 2));
    const mqtt::Topics lamps(options, {{id, serial, serial, serial}, {id, "", "", ""}});
    for (const std::string& topic : lamps.subscriptions()) checkTopic(topic);
    for (const std::string& topic : lamps.retained()) checkTopic(topic);
    for (const mqtt::Message& config : lamps.discoveryConfigs("1.0")) {
        checkTopic(config.topic);
        FUZZ_CHECK(text::isUtf8(config.payload));
    }
    return 0;
}
