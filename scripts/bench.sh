#!/usr/bin/env bash
# Builds the Windows trees and runs every benchmark program (bench_*.exe)
# under Wine, then the Linux command's (bench/linux); each prints its own
# figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh win64 win32
# The window's benchmark shows its window: a private X server for the run.
if command -v Xvfb >/dev/null; then
  state=$PWD/build/bench-xvfb
  cmake/xvfb.sh start "$state"
  trap 'cmake/xvfb.sh stop "$state"' EXIT
  export AURX_DISPLAY_FILE=$state.display
fi
for tree in win64 win32; do
  prefix="$PWD/build/$tree/wineprefix"
  sh cmake/wine-prefix.sh ensure "$prefix"
  for exe in build/$tree/bin/bench_*.exe; do
    [ -e "$exe" ] || continue
    echo "== $tree $(basename "$exe")"
    sh cmake/wine-run.sh "$prefix" "$exe"
  done
  sh cmake/wine-prefix.sh stop "$prefix"
done
# The start with the game in a Wine prefix, through dist/linux's command.
echo "== linux bench_prefix.py"
python3 bench/linux/bench_prefix.py
