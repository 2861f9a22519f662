#!/usr/bin/env bash
# Installs what is needed on Debian 12. Idempotent.
#   scripts/setup-debian.sh            everything the builds and tests need
#   scripts/setup-debian.sh run        only what building and running the Linux programs needs
#   scripts/setup-debian.sh package    that, and what building their .deb packages needs
# The lists are in scripts/debian-packages.sh.
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=debian-packages.sh
. "$here/debian-packages.sh"

case ${1:-test} in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac
# The short lists bring what they name and nothing it merely recommends; the
# test setup takes the recommendations too, as it always has.
recommends=()
if [ "${1:-test}" != test ]; then recommends=(--no-install-recommends); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log=$(mktemp)
  if ! { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${recommends[@]}" "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  rm -f "$log"
fi
