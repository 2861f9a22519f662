#include "mqtt/option_checks.h"

#include <arpa/inet.h>
#include <mosquitto.h>

#include <algorithm>
#include <climits>

namespace tavirel::mqtt {

namespace {

constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isLabel(std::string_view label) {
    return !label.empty() && label.size() <= kMaxLabelBytes && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), isLabelCharacter);
}

}  // namespace

std::string mqttStringProblem(std::string_view text) {
    if (text.size() > INT_MAX) return "is too long";
    // The same function libmosquitto runs over every string it sends; it
    // refuses more than malformed UTF-8 (controls, noncharacters) and names
    // none of it apart.
    if (mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) != MOSQ_ERR_SUCCESS) {
        return "is not UTF-8 or holds a control character or a Unicode noncharacter";
    }
    return {};
}

std::string topicPrefixProblem(std::string_view prefix) {
    if (std::string problem = mqttStringProblem(prefix); !problem.empty()) return problem;
    const std::string topic(prefix);
    if (mosquitto_pub_topic_check2(topic.c_str(), topic.size()) != MOSQ_ERR_SUCCESS) {
        return "is not a topic to publish to (an MQTT wildcard '+' or '#'?)";
    }
    return {};
}

bool isIpv6Literal(std::string_view text) {
    const auto percent = text.find('%');
    const std::string address(text.substr(0, percent));
    // inet_pton reads a C string: a NUL would hide what follows it.
    if (address.find('\0') != std::string::npos) return false;
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    if (percent == std::string_view::npos) return true;
    const std::string_view zone = text.substr(percent + 1);
    return isLabel(zone);
}

bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > kMaxHostBytes) return false;
    // One trailing dot names the root zone: "broker.example." is a full name.
    if (text.back() == '.') text.remove_suffix(1);
    while (true) {
        const auto dot = text.find('.');
        if (!isLabel(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace tavirel::mqtt
