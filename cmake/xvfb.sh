#!/bin/sh
# A private X server for the tests and scripts that show windows.
#   xvfb.sh start STATE   starts Xvfb on a free display; STATE.display then
#                         holds ":N", STATE.pid its process id
#   xvfb.sh stop STATE    stops it and removes both files
set -eu
cmd=$1
state=$2
case "$cmd" in
  start)
    "$0" stop "$state" 2>/dev/null || true
    mkdir -p "$(dirname "$state")"
    rm -f "$state.display"
    # -displayfd: the server picks a free display number and writes it.
    setsid Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
      3>"$state.display" </dev/null >/dev/null 2>&1 &
    echo $! >"$state.pid"
    i=0
    until [ -s "$state.display" ]; do
      i=$((i + 1))
      if [ $i -gt 300 ]; then
        echo "Xvfb did not start within 30 s" >&2
        exit 1
      fi
      sleep 0.1
    done
    n=$(tr -d '\n' <"$state.display")
    echo ":$n" >"$state.display"
    ;;
  stop)
    if [ -f "$state.pid" ]; then
      kill "$(cat "$state.pid")" 2>/dev/null || true
      rm -f "$state.pid"
    fi
    rm -f "$state.display"
    ;;
  *) echo "usage: xvfb.sh start|stop STATE" >&2; exit 2 ;;
esac
