#!/bin/sh
# Runs the x64 and the x86 build of arith_table and compares their output:
# both builds must compute the same bits for the same inputs.
#   arith_parity.sh WINE_RUN PREFIX X64_PROGRAM X86_PROGRAM
set -u
run=$1
prefix=$2
x64=$3
x86=$4
if [ ! -f "$x64" ]; then
  echo "no x64 program at $x64: build the x64 tree first (scripts/build.sh win64 win32)"
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Each program on its own, so a hang of one is named; timeout bounds both.
timeout 120 "$run" "$prefix" "$x64" >"$out/x64.txt" 2>"$out/x64.err"
s64=$?
timeout 120 "$run" "$prefix" "$x86" >"$out/x86.txt" 2>"$out/x86.err"
s86=$?
tr -d '\r' <"$out/x64.txt" >"$out/x64" && tr -d '\r' <"$out/x86.txt" >"$out/x86"
status=0
for arch in x64 x86; do
  if [ "$(tail -n 1 "$out/$arch")" != end ]; then
    echo "the $arch program did not finish its table:"
    cat "$out/$arch" "$out/$arch.err"
    status=1
  fi
done
[ $s64 -eq 0 ] && [ $s86 -eq 0 ] || status=1
if ! diff -u --label x64 --label x86 "$out/x64" "$out/x86"; then
  echo "the x86 build computes different bits from the x64 build (lines above)"
  status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$out/x64") lines identical"
exit $status
