#!/bin/sh
# Builds SteamVR's stand-in host for the MSVC C++ ABI, as SteamVR is built:
# clang for x86_64-pc-windows-msvc without a C runtime, lld-link, and import
# libraries made from the names of the few system functions it calls.
#   build_host.sh CLANG LLD_LINK LLVM_DLLTOOL SOURCE OUTPUT INCLUDE...
set -eu
clang=$1 lld=$2 dlltool=$3 source=$4 output=$5
shift 5
includes=
for dir in "$@"; do includes="$includes -I$dir"; done
tmp=$(mktemp -d /tmp/aurx-steamvr-host.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
library() {  # NAME FUNCTION...
  name=$1
  shift
  { printf 'LIBRARY %s.dll\nEXPORTS\n' "$name"; for f in "$@"; do printf '%s\n' "$f"; done; } >"$tmp/$name.def"
  "$dlltool" -m i386:x86-64 -d "$tmp/$name.def" -l "$tmp/$name.lib"
}
library kernel32 LoadLibraryA GetProcAddress FreeLibrary GetModuleHandleA GetModuleFileNameA ExitProcess \
  GetStdHandle WriteFile Sleep GetTickCount64 InitializeCriticalSection EnterCriticalSection LeaveCriticalSection \
  GetCommandLineA GetCurrentProcessId CreateToolhelp32Snapshot Thread32First Thread32Next CloseHandle \
  CreateFileMappingA MapViewOfFile UnmapViewOfFile
library advapi32 RegCreateKeyExA RegSetValueExA RegCloseKey RegOverridePredefKey RegDeleteTreeA
library user32 SendInput
library msvcrt sprintf vsprintf strcmp strstr strlen memset memcpy memcmp cos sin sqrt fabs strcpy strcat
# shellcheck disable=SC2086
"$clang" --target=x86_64-pc-windows-msvc -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
  -fno-stack-protector -fno-builtin -std=c++17 -O1 -Wall -Wextra -Werror $includes -c "$source" -o "$tmp/host.obj"
"$lld" /nologo /entry:Start /subsystem:console /nodefaultlib /stack:1048576,1048576 /out:"$output" "$tmp/host.obj" \
  "$tmp/kernel32.lib" "$tmp/advapi32.lib" "$tmp/user32.lib" "$tmp/msvcrt.lib"
