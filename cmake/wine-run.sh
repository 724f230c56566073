#!/bin/sh
# Runs a Windows program of this build tree under the tree's own Wine prefix.
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# Creates the prefix on first use (once, under a lock), so test discovery and
# parallel tests can all start it.
set -eu
# Programs that show windows get the private X server a test started.
if [ -n "${AURX_DISPLAY_FILE:-}" ] && [ -s "$AURX_DISPLAY_FILE" ]; then
  DISPLAY=$(cat "$AURX_DISPLAY_FILE")
  export DISPLAY
fi
prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-prefix.sh" ensure "$prefix"
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
