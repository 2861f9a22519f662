#include "signals/session/signals_host.h"

#include "signals/session/signal_sources.h"

#include <optional>

#include "text/outside_text.h"

namespace tavirel::sources {

namespace {

class ConfiguredHost final : public SignalsHost {
public:
    explicit ConfiguredHost(SignalsConfig config) : config_(std::move(config)) {}

    void attach(std::vector<HostLamp> lamps, HostServices& services) override {
        services_ = &services;
        sources_.emplace(
            config_, std::move(lamps), [&services](SignalSources::Job job) { services.post(std::move(job)); },
            [&services](const std::string& line) { services.log(line); },
            [&services] { services.notesChanged(); });
    }
    void start() override {
        if (!sources_) return;
        if (const std::string error = sources_->start(); !error.empty())
            services_->log("the webhook is off: " + error);
    }
    [[nodiscard]] std::uint16_t webhookPort() const override {
        return sources_ ? sources_->webhookPort() : 0;
    }
    [[nodiscard]] HostReload reload(const ConfigPlaces& places) override {
        const std::string path = places.signalsConfigPath();
        SignalsConfigLoad loaded = loadSignalsConfig(path, places);
        HostReload done;
        std::vector<std::string>& lines = done.lines;
        if (!loaded.config || !sources_) {
            lines = std::move(loaded.errors);
            lines.push_back("kept the running configuration: " + text::shown(path) + " has errors");
            return done;
        }
        done.applied = true;
        const std::size_t feeds = loaded.config->feeds.size();
        const bool webhook = loaded.config->webhook.has_value();
        config_ = *loaded.config;
        const std::string error = sources_->reload(std::move(*loaded.config));
        lines.push_back("read " + text::shown(path) + " again: " + std::to_string(feeds) +
                        (feeds == 1 ? " feed" : " feeds") + (webhook ? ", the webhook" : ", no webhook"));
        if (!error.empty()) lines.push_back("the webhook is off: " + error);
        return done;
    }
    [[nodiscard]] std::vector<std::string> notes() const override {
        return sources_ ? sources_->notes() : std::vector<std::string>();
    }

private:
    SignalsConfig config_;
    HostServices* services_ = nullptr;
    std::optional<SignalSources> sources_;
};

}  // namespace

SignalsHostLoad loadSignalsHost(const ConfigPlaces& places) {
    SignalsConfigLoad loaded = loadSignalsConfig(places.signalsConfigPath(), places);
    SignalsHostLoad result;
    result.errors = std::move(loaded.errors);
    result.missing = loaded.missing;
    if (loaded.config) result.host = std::make_unique<ConfiguredHost>(std::move(*loaded.config));
    return result;
}

}  // namespace tavirel::sources
