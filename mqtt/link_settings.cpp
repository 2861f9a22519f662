#include "mqtt/link_settings.h"

namespace tavirel::mqtt {

LinkSettings adminLink(const Options& options, std::optional<std::string> password) {
    LinkSettings settings;
    settings.broker = options.broker;
    settings.clientId = "tavirel-" + options.node + "-admin";
    settings.qos = kQos;
    settings.username = options.username;
    settings.password = std::move(password);
    settings.caFile = options.caFile;
    return settings;
}

LinkSettings nodeLink(const Options& options, std::optional<std::string> password, const Topics& topics) {
    LinkSettings settings = adminLink(options, std::move(password));
    settings.clientId = "tavirel-" + options.node;
    settings.keepSession = true;
    settings.will = LinkSettings::Will{topics.availability(), "offline"};
    return settings;
}

}  // namespace tavirel::mqtt
