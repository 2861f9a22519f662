#!/usr/bin/env bash
# Installs everything the builds and tests need on Debian 12. Idempotent.
set -euo pipefail

packages=(
  # native build and tests
  cmake ninja-build g++ pkg-config clang-format libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang's libFuzzer with ASan and UBSan
  clang-14 libclang-rt-14-dev
  # Windows cross builds, and running them
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine64
  # Linux HID access, and the emulated lamp of the tests
  libhidapi-dev umockdev libumockdev-dev
  # the hand-over to a running tray: sd-bus in lampctl, a private session bus in the tests
  libsystemd-dev dbus-daemon dbus-bin systemd
  # build feeds: HTTP(S), the cctray XML, the signals configuration (TOML)
  libcurl4-openssl-dev libtinyxml2-dev libtomlplusplus-dev
  # the Linux tray program; its on-air watch of the microphone (PipeWire)
  qt6-base-dev libpipewire-0.3-dev
  # a real PipeWire session for the on-air suite: daemon, session manager, a
  # test-pattern camera, a recorder and a camera stream
  pipewire wireplumber libspa-0.2-modules pipewire-bin gstreamer1.0-pipewire gstreamer1.0-tools
  # lampctl's JSON output; every Linux program's command line (CLI11); tavirel-mqtt, and the broker and certificates of its tests
  nlohmann-json3-dev libcli11-dev libmosquitto-dev mosquitto mosquitto-clients openssl
  # manual pages, completion, and checks of the package and its install
  scdoc bash-completion lintian man-db desktop-file-utils
  # the Windows installer
  nsis
  # headless GUI tests and benchmarks
  xvfb xdotool x11-utils imagemagick trayer hyperfine procps
  # a StatusNotifierItem panel on a private session bus, and the D-Bus calls of its suite
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils dbus-daemon libglib2.0-bin python3-dbus python3-gi
  # the Wine suite's driver
  python3
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log=$(mktemp)
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  rm -f "$log"
fi
