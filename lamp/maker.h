// The maker's name, copyright line and web address: one place for the about
// boxes of both trays, the Windows about dialog and version block, and the
// device tavirel-mqtt announces. Macros, so the resource script reads them too.
#pragma once

#define MAKER_NAME "Varnor Products Inc"
#define MAKER_COPYRIGHT "Copyright (C) 2026 Varnor Products Inc"
#define MAKER_WEB_ADDRESS "http://www.varnor.example/"
