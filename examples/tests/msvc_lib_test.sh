#!/bin/sh
# The kit's Aurx.lib as a Visual C++ client uses it: clang in its MSVC mode
# compiles a client without a C runtime, lld-link (the MSVC linker's rules)
# links it against Aurx.lib alone, and it runs against this tree's Aurx.
# An x86 library that kept the undecorated names fails the link; one that
# imported the decorated names fails when Windows loads the program.
#   msvc_lib_test.sh CLANG LLD_LINK LLVM_DLLTOOL ARCH AURX_LIB BIN_DIR SOURCE INCLUDE WINE_RUN PREFIX
set -u
clang=$1 lld=$2 dlltool=$3 arch=$4 lib=$5 bin=$6 source=$7 include=$8 run=$9
shift 9
prefix=$1
tmp=$(mktemp -d /tmp/aurx-msvc.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
if [ "$arch" = x86 ]; then
  target=i686-pc-windows-msvc machine=i386 exit_name=ExitProcess@4 kill=-k
else
  target=x86_64-pc-windows-msvc machine=i386:x86-64 exit_name=ExitProcess kill=
fi
[ -f "$lib" ] || { echo "FAIL: no $lib"; exit 1; }
# kernel32's one function, so no Windows SDK is needed.
printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' "$exit_name" >"$tmp/kernel32.def"
"$dlltool" -m $machine -d "$tmp/kernel32.def" -l "$tmp/kernel32.lib" $kill || exit 1
"$clang" --target=$target -ffreestanding -O2 -Wall -Werror -c -I"$include" "$source" -o "$tmp/probe.obj" || exit 1
"$lld" /nologo /entry:Start /subsystem:console /nodefaultlib /out:"$tmp/probe.exe" "$tmp/probe.obj" "$lib" \
  "$tmp/kernel32.lib" || { echo "FAIL: $lib does not link a Visual C++ client"; exit 1; }
WINEPATH=$(printf 'Z:%s\n' "$bin" | sed 's|/|\\|g') timeout 60 "$run" "$prefix" "$tmp/probe.exe" >/dev/null 2>&1
code=$?
case $code in
  100|101|110|111) echo "linked through $lib; exit code $code (100 + 10 x GetHMDData + SetCentering)" ;;
  *) echo "FAIL: the client linked through $lib ended with $code, not 100 + 10 x read + centring"; exit 1 ;;
esac
