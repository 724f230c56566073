#!/usr/bin/env bash
# Configures and builds the native tree and both Windows trees, then
# installs the deliverables into dist/x64 and dist/x86.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for preset in "$@"; do
  # Configured every time: a folder that appeared since is then picked up.
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  case "$preset" in
    win64|win32) cmake --install "build/$preset" >/dev/null ;;
  esac
done
