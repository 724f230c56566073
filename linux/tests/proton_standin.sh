#!/bin/sh
# Proton's stand-in, installed as "proton" in a made-up Steam tree: what
# "proton run" and "proton waitforexitandrun" do with the game's
# compatdata, with the system's Wine. Steam sets both variables.
set -eu
: "${STEAM_COMPAT_DATA_PATH:?Steam sets STEAM_COMPAT_DATA_PATH}"
: "${STEAM_COMPAT_CLIENT_INSTALL_PATH:?Steam sets STEAM_COMPAT_CLIENT_INSTALL_PATH}"
WINEPREFIX="$STEAM_COMPAT_DATA_PATH/pfx"
export WINEPREFIX
verb=${1:-}
[ $# -gt 0 ] && shift
case "$verb" in
  run) exec wine "$@" ;;
  waitforexitandrun) wineserver -w; exec wine "$@" ;;
  *) echo "proton stand-in: unknown verb '$verb'" >&2; exit 2 ;;
esac
