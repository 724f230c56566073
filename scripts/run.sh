#!/usr/bin/env bash
# The main job on the embedded default, no hardware needed: builds dist/,
# prepares a private Wine prefix whose registry names the keyboard driver
# Fake, runs the real Cursorlook.exe of dist/x64 under Wine, switches the
# driver to its sweep with an injected Ctrl+Alt+1, samples the pointer for a
# few seconds, shows its path (positions here, a PNG plot in build/run/) and
# stops Cursorlook by its process id.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${AURX_RUN_SECONDS:-8}

echo "Building dist/x64 (scripts/build.sh win64)..."
bash scripts/build.sh win64 >/dev/null

run="$PWD/build/run"
prefix="$run/wineprefix"
mkdir -p "$run"
sh cmake/wine-prefix.sh ensure "$prefix"
# The prefix is this script's own: stopping its server also ends a
# Cursorlook left behind by an interrupted run.
trap 'sh cmake/wine-prefix.sh stop "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all

winpath() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }
# Windows path of dist/x64, with the doubled backslashes of a .reg file.
dist=$(winpath "$PWD/dist/x64" | sed 's|\\|\\\\|g')
cat > "$run/aurivex.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Aurivex]
"Drivers"="$dist\\\\"
"Driver64"="Fake.dll"
"Library64"="$dist\\\\Aurx.dll"
REG
# The prefix's server keeps the values in memory for the programs below.
wine regedit /S "$(winpath "$run/aurivex.reg")"
echo "HKEY_CURRENT_USER\\Software\\Aurivex names Fake.dll and dist/x64/Aurx.dll; Config.ini: SensX 4.5, SensY 3.5, Rate 250."

wine build/win64/bin/pointer_trace.exe "$(winpath "$PWD/dist/x64/Cursorlook.exe")" "$seconds" \
  "$(winpath "$run/pointer_path.csv")"
python3 tools/mouse/trace/plot_path.py "$run/pointer_path.csv" "$run/pointer_path.png"
cat <<'TXT'
Each sweep cycle of Fake (about 3.6 s at Rate 250) first moves X, Y, Z and Yaw, which Cursorlook does not use, then
turns Pitch from -25 to -5 (the pointer goes 180 left), then Roll from -10 to 10 (140 up), then resets both: the
pointer moves by each change of the angles, so the reset brings it back right and down to where the fixed pose put it,
cycle after cycle, with no drift.
TXT
