// The texts of the About and Setup boxes of the tray menu, for every shell.
// Each shell ends the About lines with its platform's line break.
#pragma once

#include "lamp/maker.h"

#include <array>

inline constexpr const char* kAboutCaption = "Tavirel2";
inline constexpr std::array<const char*, 7> kAboutLines{
    "Tavirel2 Program V1.5 ",  // the trailing blank is part of the text users know
    MAKER_NAME,
    "",
    "This program controls the LED lights on the",
    "Varnor Quillex Orra and Tesk products.",
    "",
    MAKER_WEB_ADDRESS,
};

inline constexpr const char* kSetupCaption = "NOT AVAILABLE";
inline constexpr const char* kSetupText = "Setup function not available.";
