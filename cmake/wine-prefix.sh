#!/bin/sh
# Manages the private Wine prefix of one build tree.
#   wine-prefix.sh ensure PREFIX   create it if missing (about 40 s the first time)
#                                  and make sure its wineserver runs, detached
#   wine-prefix.sh start PREFIX    the same, keeping the server up until "stop"
#   wine-prefix.sh stop PREFIX     stop its wineserver
set -eu
# Programs that show windows get the private X server a test started.
if [ -n "${AURX_DISPLAY_FILE:-}" ] && [ -s "$AURX_DISPLAY_FILE" ]; then
  DISPLAY=$(cat "$AURX_DISPLAY_FILE")
  export DISPLAY
fi
cmd=$1
prefix=$2
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko download prompts: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

create() {
  [ -f "$prefix/.aurx-ready" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.aurx-ready" ]; then
      rm -rf "$prefix"
      wineboot -i >/dev/null 2>&1
      # Relative SendInput moves must arrive unscaled: no pointer acceleration.
      k='HKCU\Control Panel\Mouse'
      wine reg add "$k" /v MouseSpeed /t REG_SZ /d 0 /f >/dev/null 2>&1
      wine reg add "$k" /v MouseThreshold1 /t REG_SZ /d 0 /f >/dev/null 2>&1
      wine reg add "$k" /v MouseThreshold2 /t REG_SZ /d 0 /f >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.aurx-ready"
    fi
  ) 9>"$prefix.lock"
}

# A wineserver, or a Wine system process (services.exe, winedevice.exe, ...),
# that a test program starts itself inherits that program's output pipe, and
# ctest then waits for the pipe until its time-out. So the server and those
# processes are always started here, detached, before any test program runs.
serve() {
  wineserver -k0 2>/dev/null && return 0
  (
    flock 9
    if ! wineserver -k0 2>/dev/null; then
      setsid wineserver -f "$1" </dev/null >/dev/null 2>&1 &
      i=0
      until wineserver -k0 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 500 ] && break
        sleep 0.02
      done
      wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    fi
  ) 9>"$prefix.server-lock"
}

case "$cmd" in
  ensure) create; serve -p30 ;;
  start) create; wineserver -k 2>/dev/null || true; serve -p ;;
  stop) wineserver -k 2>/dev/null || true ;;
  *) echo "usage: wine-prefix.sh ensure|start|stop PREFIX" >&2; exit 2 ;;
esac
