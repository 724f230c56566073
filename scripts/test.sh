#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs what is missing,
# builds native, win64 and win32, installs dist/, and runs every test
# (the Windows ones under Wine, each tree in its own prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native win64 win32
jobs=${AURX_JOBS:-$(nproc)}
status=0
for preset in native win64 win32; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
