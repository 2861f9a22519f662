#!/usr/bin/env bash
# Installs what is needed, builds, and starts the Linux tray program.
#   scripts/run.sh
# Reaching a real lamp as a normal user needs the udev rule installed once:
#   sudo cmake --install build/dev --prefix /usr   (or install the .deb: docs/linux-tray.md)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target tavirel -- -j2 >/dev/null
exec build/dev/qt/tavirel "$@"
