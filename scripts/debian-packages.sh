# The Debian 12 packages this tree needs, in lists that build on each other;
# scripts/setup-debian.sh installs them (run.sh the first list only). Sourced,
# not run.
# shellcheck disable=SC2034  # the lists are read by the scripts that source this file

# run: build the Linux programs and start the tray (scripts/run.sh).
run_packages=(
  # the compiler and the build
  cmake ninja-build g++ pkg-config
  # the tray program (Qt 6 and its X11/Wayland platform plugins); its on-air
  # watch of the microphone (PipeWire)
  qt6-base-dev qt6-qpa-plugins libpipewire-0.3-dev
  # Linux HID access; the hand-over to a running tray (sd-bus); lampctl's JSON;
  # tavirel-mqtt (configured with the rest, so the same tree builds it)
  libhidapi-dev libsystemd-dev nlohmann-json3-dev libcli11-dev libmosquitto-dev
  # the signals the tray follows: build feeds (HTTP(S), the cctray XML), the
  # signals configuration (TOML), the local webhook (an HTTP server)
  libcurl4-openssl-dev libtinyxml2-dev libtomlplusplus-dev libmicrohttpd-dev
  # manual pages
  scdoc
)

# package: the .deb packages (cmake --build build/release --target package).
package_packages=(
  # dpkg-shlibdeps, for the packages' library dependencies
  dpkg-dev
)

# test: everything else the builds and tests need (scripts/test.sh).
test_packages=(
  # native tests
  clang-format libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang's libFuzzer with ASan and UBSan
  clang-14 libclang-rt-14-dev
  # Windows cross builds, and running them
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine64
  # the HTTP client of the webhook's tests and benchmark
  curl
  # the emulated lamp of the tests
  umockdev libumockdev-dev
  # a private session bus in the tests
  dbus-daemon dbus-bin systemd
  # a real PipeWire session for the on-air suite: daemon, session manager, a
  # test-pattern camera, a recorder and a camera stream
  pipewire wireplumber libspa-0.2-modules pipewire-bin gstreamer1.0-pipewire gstreamer1.0-tools
  # the broker and certificates of tavirel-mqtt's tests
  mosquitto mosquitto-clients openssl
  # checks of the completion, the packages and their install
  bash-completion lintian man-db desktop-file-utils
  # the Windows installer
  nsis
  # headless GUI tests and benchmarks
  xvfb xdotool x11-utils imagemagick trayer hyperfine procps
  # a program's wake-ups, counted by the waits it returns from (bench/keep_alive_idle.sh)
  strace
  # a StatusNotifierItem panel on a private session bus, and the D-Bus calls of its suite
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils libglib2.0-bin python3-dbus python3-gi
  # the Wine suite's driver
  python3
)
