#!/usr/bin/env bash
# Installs what the build and the Wine test bench need on a Debian machine.
# Idempotent: returns quickly when everything is already there.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev \
         mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
         wine wine64 wine32:i386 python3 nsis xvfb nlohmann-json3-dev; do
  have "$p" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
