#!/usr/bin/env bash
# Makes the README's pictures of the window: Aurivex.exe under a private X
# server, maximised in a Wine desktop of a laptop's size (1366x768, so the
# frame is drawn), with the Fake driver sweeping, captured once per page
# after the plots have filled: docs/window.png (the driver page),
# docs/window-cursorlook.png, docs/window-games.png and
# docs/window-profiles.png.
#   scripts/screenshot.sh [FOLDER]      default docs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs}
bash scripts/build.sh win64 win32 >/dev/null
bin=$root/build/win64/bin
work=$root/build/screenshot
prefix=$work/wineprefix
mkdir -p "$work" "$out"

cmake/xvfb.sh start "$work/xvfb"
export AURX_DISPLAY_FILE=$work/xvfb.display
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  cmake/xvfb.sh stop "$work/xvfb"
}
trap cleanup EXIT
cmake/wine-prefix.sh start "$prefix"

# The installed layout (dist/x64 and dist/x86) on the prefix's drive C:.
app=$prefix/drive_c/Aurivex/x64
rm -rf "$prefix/drive_c/Aurivex"
mkdir -p "$prefix/drive_c/Aurivex"
cp -r dist/x64 dist/x86 "$prefix/drive_c/Aurivex/"

run() { cmake/wine-run.sh "$prefix" "$@"; }
winbin='C:\Aurivex\x64\'
key='HKCU\Software\Aurivex'
run reg add "$key" /v Drivers /t REG_SZ /d "$winbin" /f >/dev/null
run reg add "$key" /v Driver64 /t REG_SZ /d Fake.dll /f >/dev/null
run reg add "$key" /v Driver /t REG_SZ /d Fake32.dll /f >/dev/null
run reg add "$key" /v Library64 /t REG_SZ /d "${winbin}Aurx.dll" /f >/dev/null

# A profile with a curve on the turn, Cursorlook's choice, for the
# profiles page.
roaming=
for dir in "$prefix"/drive_c/users/*/AppData/Roaming; do
  case "$dir" in */Public/*) ;; *) [ -n "$roaming" ] || roaming=$dir ;; esac
done
mkdir -p "$roaming/Aurivex/Profiles"
printf '[Pitch]\r\nCurve = 10 4, 30 20, 60 70, 90 130\r\n' >"$roaming/Aurivex/Profiles/Flight.ini"
printf 'Profile=Flight\r\n' >>"$app/Config.ini"

# The window in a desktop of a laptop's screen; window_shot maximises it,
# holds Ctrl+Alt+1 (Fake's sweep), waits, and captures each page. Both run
# in that desktop, so they see each other.
rm -f "$work"/window-*.bmp
desktop=/desktop=Aurivex,1366x768
run explorer "$desktop" "$app/Aurivex.exe" </dev/null >/dev/null 2>&1 &
sleep 5  # the desktop is made by the first explorer; the second joins it
run explorer "$desktop" "$bin/window_shot.exe" "$(WINEPREFIX=$prefix winepath -w "$work/window")" \
  "${AURX_SHOT_SECONDS:-14}" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 1800); do
  [ -s "$work/window-profiles.bmp" ] && break
  sleep 0.1
done
sleep 1  # the file is written in one go; let it close
[ -s "$work/window-profiles.bmp" ] || { echo "screenshot.sh: no pictures within 180 s" >&2; exit 1; }
python3 scripts/bmp_to_png.py "$work/window-driver.bmp" "$out/window.png"
python3 scripts/bmp_to_png.py "$work/window-cursorlook.bmp" "$out/window-cursorlook.png"
python3 scripts/bmp_to_png.py "$work/window-games.bmp" "$out/window-games.png"
python3 scripts/bmp_to_png.py "$work/window-profiles.bmp" "$out/window-profiles.png"
echo "wrote $out/window.png, $out/window-cursorlook.png, $out/window-games.png, $out/window-profiles.png"
