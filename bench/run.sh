#!/bin/bash
# Prints huecap's speed and memory figures, as ratios against baselines
# measured in the same run:
#   piped replay   huecap cat LOG | reader       vs  cat LOG | cat | reader
#   coloured       huecap cat LOG (pty)          vs  cat of huecap's own coloured
#                                                    output (same kind of pty)
#   overhead       huecap /bin/true              vs  /bin/true
#   arrival        a line's delay from its writing to the terminal, after the hold
#   capture        the capture's peak allocated size while 1 GiB passes
#   peak memory    10-line capture               vs  1M-line capture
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
for ((i = 0; i < 25; i++)); do cat "$work/one.log"; done > "$work/big.log"
head -n 10 "$work/one.log" > "$work/small.log"
lines=$(wc -l < "$work/big.log")
bytes=$(wc -c < "$work/big.log")
export TMPDIR=$work
# What huecap writes on a terminal, for cat to write the very same bytes.
CLICOLOR_FORCE=1 "$huecap" cat "$work/big.log" > "$work/coloured.out"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
first() { echo "${1%% *}"; }
second() { echo "${1##* }"; }
field() { echo "$1" | cut -d' ' -f"$2"; }

echo "log: $lines lines, $bytes bytes"

piped=$("$measure" 15 "$huecap" cat "$work/big.log")
base=$("$measure" 15 sh -c 'cat "$0" | cat' "$work/big.log")
echo "piped replay:   huecap $(first "$piped") s, cat | cat $(first "$base") s," \
     "ratio $(ratio "$(first "$piped")" "$(first "$base")") (goal <= 1.3)"

coloured=$("$measure" --pty 3 "$huecap" cat "$work/big.log")
plain=$("$measure" --pty 3 cat "$work/coloured.out")
echo "coloured:       huecap $(first "$coloured") s, cat of its output $(first "$plain") s on a pty," \
     "ratio $(ratio "$(first "$coloured")" "$(first "$plain")") (goal <= 1.1)"

wrapped=$("$measure" 1000 "$huecap" /bin/true)
bare=$("$measure" 1000 /bin/true)
echo "overhead:       $(awk -v a="$(first "$wrapped")" -v b="$(first "$bare")" \
     'BEGIN { printf "%.3f", (a - b) * 1000 }') ms over /bin/true (goal < 0.6)"

arrival=$("$measure" --latency "$huecap" "$measure" --stamps 300)
echo "arrival:        median $(field "$arrival" 1) ms, worst $(field "$arrival" 2) ms" \
     "over $(field "$arrival" 3) lines after the hold (goal < 10)"

peak=$("$measure" --capture-peak "$huecap" sh -c 'yes | head -c 1073741824')
echo "capture:        peak $((peak / 1024)) MiB allocated while 1 GiB passed (goal < 64)"

small=$("$measure" 3 "$huecap" cat "$work/small.log")
large=$("$measure" --pty 1 "$huecap" cat "$work/big.log")
echo "peak memory:    10 lines $(second "$small") KiB, $lines lines $(second "$large") KiB (piped" \
     "$(second "$piped") KiB); goal: the same"
