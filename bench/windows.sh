#!/bin/bash
# Prints huecap.exe's speed under wine, as ratios against baselines
# measured in the same run, each the median of interleaved rounds:
#   start-up   huecap.exe -nc child.exe exit 0   vs  a minimal wrapper that
#                                                    starts it on a pipe,
#                                                    copies and waits
#   piped log  huecap.exe -nc cmd /c type LOG    vs  cmd /c type LOG
#              (both into a pipe that is read to the end)
#
#   bench/windows.sh [BUILD_DIR]      (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine_run() { "$root/cmake/wine-run.sh" "$build/wine" "$@"; }

cxx="x86_64-w64-mingw32-g++-posix -O2 -static -municode"
$cxx -o "$work/launch.exe" "$root/bench/windows/launch.cc"
$cxx -o "$work/minimal.exe" "$root/bench/windows/minimal.cc"
huecap=$(wine_run winepath -w "$build/huecap.exe" | tr -d '\r')
child=$(wine_run winepath -w "$build/tests/child.exe" | tr -d '\r')
minimal=$(wine_run winepath -w "$work/minimal.exe" | tr -d '\r')

# A real log: a few thousand functions, each with warnings, 5 times over
# (wine's cmd /c type takes 0.6 s a MB into a pipe).
for ((i = 0; i < 6000; i++)); do
  printf 'int f%d(int a)\n{\n    int unused%d;\n    if (a = %d) return a;\n}\n' $i $i $i
done > "$work/gen.c"
(cd "$work" && gcc -Wall -Wextra -c gen.c -o /dev/null > one.log 2>&1 || true)
for ((i = 0; i < 5; i++)); do cat "$work/one.log"; done > "$work/big.log"
log=$(wine_run winepath -w "$work/big.log" | tr -d '\r')
echo "log: $(wc -l < "$work/big.log") lines, $(wc -c < "$work/big.log") bytes"

read -r a _ b _ ratio < <(wine_run "$work/launch.exe" 40 \
  "\"$minimal\" \"$child\" exit 0" "\"$huecap\" -nc \"$child\" exit 0")
echo "start-up:  minimal wrapper $a ms, huecap.exe $b ms: ${ratio} (at most 1.1x)"
read -r a _ b _ ratio < <(wine_run "$work/launch.exe" 6 \
  "cmd /c type \"$log\"" "\"$huecap\" -nc cmd /c type \"$log\"")
echo "piped log: cmd /c type $a ms, huecap.exe $b ms: ${ratio} (at most 1.3x)"
