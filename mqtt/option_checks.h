// The values of tavirel-mqtt's options held to the rules libmosquitto and
// the resolver apply, so that what they would refuse only after start (and
// then for ever, at every reconnection) is a usage error at once.
#pragma once

#include <string>
#include <string_view>

namespace tavirel::mqtt {

// Why libmosquitto would refuse text as an MQTT string (a user name, a topic
// or part of one), or empty when it takes it: not UTF-8, a control character
// (C0, DEL or C1) or a Unicode noncharacter. Asked of libmosquitto itself.
[[nodiscard]] std::string mqttStringProblem(std::string_view text);

// Why libmosquitto would refuse text as the root of the topics this node
// publishes (a wildcard among them), or empty.
[[nodiscard]] std::string topicPrefixProblem(std::string_view prefix);

// An IPv6 address as inet_pton reads one, with an optional zone
// ("fe80::1%eth0"): what goes between the brackets of a broker URL.
[[nodiscard]] bool isIpv6Literal(std::string_view text);

// A host name or dotted IPv4 address: dot-separated labels of 1 to 63
// letters, digits, '-' or '_', neither starting nor ending with '-', at most
// 253 bytes in all.
[[nodiscard]] bool isHostName(std::string_view text);

}  // namespace tavirel::mqtt
