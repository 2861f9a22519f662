// A host for the controller that remembers what it was asked to show.
#pragma once

#include "lamp/lamp_controller.h"

#include <vector>

namespace tavirel::testing {

class RecordingHost : public LampHost {
public:
    void setIndicator(IndicatorState state) override { indicators.push_back(state); }
    void destroyMainWindow() override { ++destroyed; }

    [[nodiscard]] IndicatorState shown() const {
        return indicators.empty() ? IndicatorState::Off : indicators.back();
    }

    std::vector<IndicatorState> indicators;
    int destroyed = 0;
};

}  // namespace tavirel::testing
