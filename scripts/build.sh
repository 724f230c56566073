#!/usr/bin/env bash
# Configures and builds the native tree and both Windows trees, then
# installs the deliverables into dist/x64 and dist/x86 (and, with both
# Windows trees, dist/linux). Warnings are errors
# here (AURX_WERROR=OFF in the environment turns that off); AURX_JOBS caps
# the parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${AURX_JOBS:-$(nproc)}
for preset in "$@"; do
  # Configured every time: a folder that appeared since is then picked up.
  cmake --preset "$preset" -DAURX_WERROR="${AURX_WERROR:-ON}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  case "$preset" in
    win64|win32) cmake --install "build/$preset" >/dev/null ;;
  esac
done
# dist/linux: the Linux command and the setup program it puts into prefixes,
# made from both Windows trees.
if [[ " $* " == *" win64 "* && " $* " == *" win32 "* ]]; then
  cmake --build build/win64 --target package >/dev/null
  mkdir -p dist/linux
  rm -f dist/linux/Aurivex-*-setup.exe
  cp build/win64/Aurivex-*-setup.exe dist/linux/
  install -m 755 linux/aurivex.py dist/linux/aurivex
fi
