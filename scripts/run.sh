#!/usr/bin/env bash
# The main job on the embedded default, no hardware needed: builds dist/,
# prepares a private Wine prefix whose registry names the Emulation driver,
# and runs a small client of Aurx that prints what an application reads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh win64 >/dev/null

prefix="$PWD/build/run/wineprefix"
sh cmake/wine-prefix.sh ensure "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all

# Windows path of dist/x64, with the doubled backslashes of a .reg file.
dist=$(printf 'Z:%s' "$PWD/dist/x64" | sed 's|/|\\\\|g')
cat > "$prefix/aurivex.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Aurivex]
"Drivers"="$dist\\\\"
"Driver64"="Emulation.dll"
"Library64"="$dist\\\\Aurx.dll"
REG
wine regedit /S "$(printf 'Z:%s' "$prefix/aurivex.reg" | sed 's|/|\\|g')"
wineserver -w

echo "HKEY_CURRENT_USER\\Software\\Aurivex names the Emulation driver; an application reads:"
wine build/win64/bin/read_devices.exe
sh cmake/wine-prefix.sh stop "$prefix"
