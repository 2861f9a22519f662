// The maker's name, copyright line and web address: one place for the about
// box, the about dialog and the version block.
#pragma once

#define MAKER_NAME "Varnor Products Inc"
#define MAKER_COPYRIGHT "Copyright (C) 2026 Varnor Products Inc"
#define MAKER_WEB_ADDRESS "http://www.varnor.example/"
