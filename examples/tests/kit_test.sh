#!/bin/sh
# The author kit as an author uses it: install the tree, build the examples
# from the installed tree with its own build file (docs/kit.md's command),
# check the built driver with the installed Aurxconf, select it, and read
# through the installed Aurx with the client that loads it by the registry
# path and with the one linked against the import library; then build that
# client again as an author's own project does, with find_package(Aurivex).
#   kit_test.sh CMAKE TREE ARCH MINGW_TRIPLE WINE_RUN PREFIX
set -u
cmake=$1
tree=$2
arch=$3
triple=$4
run=$5
prefix=$6
[ "$arch" = x86 ] && suffix=32 || suffix=
tmp=$(mktemp -d /tmp/aurx-kit.XXXXXX)
reg() { WINEPREFIX="$prefix" WINEDEBUG=-all timeout 60 wine reg "$@" >/dev/null 2>&1; }
cleanup() {
  reg delete 'HKCU\Software\Aurivex' /f
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
win() { printf 'Z:%s\n' "$1" | sed 's|/|\\|g'; }
# A Windows program of the kit, bounded in time; its output without CRs.
wrun() { timeout 120 "$run" "$prefix" "$@" 2>/dev/null | tr -d '\r'; }

"$cmake" --install "$tree" --prefix "$tmp/kit" >/dev/null || fail "cmake --install $tree"
for f in include/aurx.h include/driver.def lib/$arch/libAurx.dll.a examples/CMakeLists.txt examples/driver.c \
         examples/client.c examples/linked.c $arch/Aurx.dll $arch/Aurxconf.exe lib/cmake/Aurivex/AurivexConfig.cmake \
         lib/cmake/Aurivex/AurivexConfigVersion.cmake; do
  [ -f "$tmp/kit/$f" ] || fail "the installed tree has no $f"
done

cd "$tmp/kit" || exit 1
"$cmake" -S examples -B "$tmp/build" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$triple-gcc" \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; fail "configuring the examples"; }
"$cmake" --build "$tmp/build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "building the examples"; }
# No compiler or linker warning (stdcall fix-ups among them).
if grep -i 'warning' "$tmp/build.log"; then
  fail "the examples build with warnings"
fi

driver="$tmp/build/ExampleDriver$suffix.dll"
[ -f "$driver" ] || fail "no $driver"
out=$(wrun "$tmp/kit/$arch/Aurxconf.exe" check "$(win "$driver")")
printf '%s\n' "$out" | grep -q 'Result: PASSED' || { printf '%s\n' "$out"; fail "the checker does not pass the example driver"; }

wrun "$tmp/kit/$arch/Aurxconf.exe" set-driver "$(win "$driver")" >/dev/null
wrun "$tmp/kit/$arch/Aurxconf.exe" set-library "$(win "$tmp/kit/$arch/Aurx.dll")" >/dev/null
out=$(wrun "$tmp/build/client.exe" 3)
printf '%s\n' "$out"
[ "$(printf '%s\n' "$out" | grep -c 'HMD  yaw.*position (0.000, 1.700, 0.000) m')" -eq 3 ] ||
  fail "the client did not read the example driver's HMD three times through the installed Aurx"

out=$(WINEPATH="$(win "$tmp/kit/$arch")" wrun "$tmp/build/linked.exe")
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q '^HMD: result 0 ' || fail "the linked client did not read the HMD through the installed Aurx"
printf '%s\n' "$out" | grep -q '^Controller 1: result 1 ' || fail "the linked client: the example has no controllers"
printf '%s\n' "$out" | grep -q '^SetCentering(AURX_HMD): 0$' || fail "the linked client could not re-centre"
# Turning 10 degrees a second, the HMD stays near its new zero.
printf '%s\n' "$out" | awk '/^HMD after centring: result 0 / { y = $7 < 0 ? -$7 : $7; found = y < 5 }
                             END { exit !found }' || fail "the linked client's HMD is not near zero after centring"

# An author's project of its own, finding the kit by its prefix.
mkdir -p "$tmp/own"
cat >"$tmp/own/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(OwnClient C)
find_package(Aurivex 1.0 REQUIRED)
add_executable(own_linked "$tmp/kit/examples/linked.c")
target_link_libraries(own_linked PRIVATE Aurivex::Aurx)
add_executable(own_client "$tmp/kit/examples/client.c")
target_link_libraries(own_client PRIVATE Aurivex::Headers)
EOF
own() {
  "$cmake" -S "$tmp/own" -B "$1" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$triple-gcc" \
    -DCMAKE_PREFIX_PATH="$tmp/kit"
}
own "$tmp/own-build" >"$tmp/own.log" 2>&1 || { cat "$tmp/own.log"; fail "find_package(Aurivex) in a project of its own"; }
"$cmake" --build "$tmp/own-build" >>"$tmp/own.log" 2>&1 || { cat "$tmp/own.log"; fail "building against Aurivex::Aurx"; }
out=$(WINEPATH="$(win "$tmp/kit/$arch")" wrun "$tmp/own-build/own_linked.exe")
printf '%s\n' "$out" | grep -q '^HMD: result 0 ' || { printf '%s\n' "$out"; fail "the client linked to Aurivex::Aurx did not read the HMD"; }
# A version the kit is not.
sed -i 's/find_package(Aurivex 1.0 REQUIRED)/find_package(Aurivex 2.0 REQUIRED)/' "$tmp/own/CMakeLists.txt"
if own "$tmp/own-build2" >/dev/null 2>&1; then
  fail "find_package(Aurivex 2.0) accepted the 1.0 kit"
fi
echo "the examples build from the installed tree, pass the checker and read through the installed Aurx;"
echo "find_package(Aurivex) gives Aurivex::Aurx and Aurivex::Headers"
