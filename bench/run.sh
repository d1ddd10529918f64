#!/bin/bash
# Prints huecap's speed and memory figures, as ratios against baselines
# measured in the same run:
#   piped replay   huecap cat LOG        vs  sh -c 'cat LOG > CAP; cat CAP; rm CAP'
#   coloured       huecap cat LOG (pty)  vs  cat LOG (same pty)
#   overhead       huecap /bin/true      vs  /bin/true
#   peak memory    10-line capture       vs  large capture
#
#   bench/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -o "$work/measure" "$root/bench/measure.cc" -lutil
measure=$work/measure
huecap=$build/huecap

# A real log: a few thousand functions, each with warnings.
for ((i = 0; i < 6000; i++)); do
  printf 'int f%d(int a)\n{\n    int unused%d;\n    if (a = %d) return a;\n}\n' $i $i $i
done > "$work/gen.c"
(cd "$work" && gcc -Wall -Wextra -c gen.c -o /dev/null > one.log 2>&1 || true)
for ((i = 0; i < 20; i++)); do cat "$work/one.log"; done > "$work/big.log"
head -n 10 "$work/one.log" > "$work/small.log"
lines=$(wc -l < "$work/big.log")
bytes=$(wc -c < "$work/big.log")
export TMPDIR=$work

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
first() { echo "${1%% *}"; }
second() { echo "${1##* }"; }

echo "log: $lines lines, $bytes bytes"

piped=$("$measure" 15 "$huecap" cat "$work/big.log")
# Every capture must be removed again, and freeing a large file's pages
# costs as much as writing them; without the rm only the first run would
# pay for it (later runs truncate the old file), so best-of-N would hide it.
base=$("$measure" 15 sh -c 'cat "$0" > "$1"; cat "$1"; rm "$1"' "$work/big.log" "$work/cap")
echo "piped replay:   huecap $(first "$piped") s, cat to file, back and rm $(first "$base") s," \
     "ratio $(ratio "$(first "$piped")" "$(first "$base")") (goal <= 1.5)"

coloured=$("$measure" --pty 3 "$huecap" cat "$work/big.log")
plain=$("$measure" --pty 3 cat "$work/big.log")
echo "coloured:       huecap $(first "$coloured") s, cat $(first "$plain") s on the same pty," \
     "ratio $(ratio "$(first "$coloured")" "$(first "$plain")") (goal <= 1.5)"

wrapped=$("$measure" 200 "$huecap" /bin/true)
bare=$("$measure" 200 /bin/true)
echo "overhead:       $(awk -v a="$(first "$wrapped")" -v b="$(first "$bare")" \
     'BEGIN { printf "%.3f", (a - b) * 1000 }') ms over /bin/true (goal < 2)"

small=$("$measure" 3 "$huecap" cat "$work/small.log")
large=$("$measure" --pty 1 "$huecap" cat "$work/big.log")
echo "peak memory:    10 lines $(second "$small") KiB, $lines lines $(second "$large") KiB (piped" \
     "$(second "$piped") KiB); goal: the same"
