#!/usr/bin/env bash
# Builds the Debian package build-release/timelog_VERSION_ARCH.deb: a Release
# build of the static programs, laid out for Debian, packed by CPack.
#   scripts/package.sh && sudo apt-get install ./build-release/timelog_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
. "$top/scripts/needs.sh"
install_missing cmake g++ make pkg-config nlohmann-json3-dev nettle-dev libncurses-dev dpkg-dev
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTIMELOG_TESTS=OFF -DTIMELOG_DEBIAN_PACKAGE=ON > /dev/null
cmake --build "$build" -j "$(nproc)" > /dev/null
rm -f "$build"/timelog_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
ls "$build"/timelog_*.deb
