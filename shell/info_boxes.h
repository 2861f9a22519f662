// The texts of the About and Setup boxes of the tray menu.
#pragma once

#include "res/maker.h"

// Every line ends with CR LF, the last included; the first keeps its
// trailing blank.
inline constexpr const char* kAboutCaption = "Tavirel2";
inline constexpr const char* kAboutText =
    "Tavirel2 Program V1.5 \r\n"
    "Varnor Products Inc\r\n"
    "\r\n"
    "This program controls the LED lights on the\r\n"
    "Varnor Quillex Orra and Tesk products.\r\n"
    "\r\n"
    MAKER_WEB_ADDRESS "\r\n";

inline constexpr const char* kSetupCaption = "NOT AVAILABLE";
inline constexpr const char* kSetupText = "Setup function not available.";
