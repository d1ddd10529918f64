#!/bin/bash
# Prints huecap's speed and memory figures, as ratios against baselines
# measured in the same run:
#   piped replay   huecap cat LOG | reader       vs  cat LOG | cat | reader
#                  and, for what the way of writing into a shared pipe
#                  costs by itself, a bare copier that writes so against
#                  the same
#   piped CPU      huecap cat LOG | cat          vs  cat LOG | copier | cat,
#                  the CPU time of the whole pipeline, the copier a bare
#                  loop of 64 KiB reads and writes in huecap's place
#   coloured       huecap cat LOG (pty)          vs  cat of huecap's own coloured
#                                                    output (same kind of pty), with
#                                                    links on and a recap written;
#                                                    on the real log and on one
#                                                    of messages alone
#   start-up       huecap /bin/true              vs  a minimal wrapper that
#                                                    spawns it onto a pipe,
#                                                    copies and waits, built
#                                                    and linked as huecap is
#   arrival        a line's delay from its writing to the terminal, in a run
#                  alone on its terminal: the first line's, the median, the worst
#   peak memory    10 lines, 1 GiB, 1 GiB into a slow reader, and a line
#                  without end; a million distinct errors on a pty (recap)
#                  and on GitHub Actions (annotations); links thousands of
#                  times longer than their messages, alone and held
#   CI formats     a million distinct errors in existing files with every CI
#                  format on (GitHub's, Azure's, TeamCity's, GitLab's,
#                  Buildkite's, SARIF, JSON lines): peak memory, and the CPU
#                  time against GitHub's annotations alone
#   [kinds]        coloured, as above, with no patterns, the example's three
#                  and ten that each need the matcher; start-up with those
#                  ten, piped and on a pty; and for each pattern or
#                  profile a hostile repository may bring: refused, or its
#                  cost to start, on 200 long lines, on the same with every
#                  16th short, and in 20 runs of 10 long lines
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
# The baseline is built by the same build as huecap, with huecap's own link
# options (static PIE, packed relocations, unreached sections left out),
# so that only what each does differs.
cmake --build "$build" --target minimal_wrapper > /dev/null
minimal=$build/minimal_wrapper

# A real log: a few thousand functions, each with warnings.
for ((i = 0; i < 6000; i++)); do
  printf 'int f%d(int a)\n{\n    int unused%d;\n    if (a = %d) return a;\n}\n' $i $i $i
done > "$work/gen.c"
(cd "$work" && gcc -Wall -Wextra -c gen.c -o /dev/null > one.log 2>&1 || true)
for ((i = 0; i < 25; i++)); do cat "$work/one.log"; done > "$work/big.log"
head -n 10 "$work/one.log" > "$work/small.log"
lines=$(wc -l < "$work/big.log")
bytes=$(wc -c < "$work/big.log")
# A message-dense log: every line a message, on forty files of a tree.
awk -v dir="$work" 'BEGIN { for (i = 0; i < 400000; i++) { f = i % 40
       printf "src/mod%d/file%d.c:%d:%d: %s: message number %d about something [-Wextra]\n",
         f % 8, f, (i * 7) % 900 + 1, i % 60 + 1, (i % 3 ? "warning" : "error"), i % 5000 } }' \
  > "$work/dense.log"
for ((f = 0; f < 40; f++)); do
  mkdir -p "$work/src/mod$((f % 8))"
  : > "$work/src/mod$((f % 8))/file$f.c"
done

# What huecap writes on a terminal in folder $1 for log $2, links and
# all but the recap, into $3, for cat to write the very same bytes: make's
# file for its terminal, already unlinked, takes what a terminal does.
own_bytes() {
  local file="$3.open"
  exec 3> "$file" 4< "$file"
  rm "$file"
  (cd "$1" && MAKE_TERMOUT=/dev/tty TERM="${TERM:-xterm}" "$huecap" cat "$2" >&3)
  cat <&4 > "$3"
  exec 3>&- 4<&-
}
# Links go to the files that are there: huecap runs where the logs were made.
own_bytes "$work" "$work/big.log" "$work/coloured.out"
own_bytes "$work" "$work/dense.log" "$work/dense.out"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
first() { echo "${1%% *}"; }
second() { echo "${1##* }"; }
field() { echo "$1" | cut -d' ' -f"$2"; }

echo "log: $lines lines, $bytes bytes"

# The best of several runs of two commands, taken in turns so that both
# see the same moments of a shared machine: prints "<best a> <best b>".
best_in_turns() {
  local rounds=$1 mode=$2 a=$3 b=$4 best_a=1e9 best_b=1e9 t
  for ((r = 0; r < rounds; r++)); do
    t=$(first "$("$measure" $mode 1 sh -c "$a")")
    best_a=$(awk -v x="$t" -v y="$best_a" 'BEGIN { print (x < y ? x : y) }')
    t=$(first "$("$measure" $mode 1 sh -c "$b")")
    best_b=$(awk -v x="$t" -v y="$best_b" 'BEGIN { print (x < y ? x : y) }')
  done
  echo "$best_a $best_b"
}

# On a pty the system's own work for the terminal, most of the time,
# varies by a third from run to run whoever writes (it depends on where
# that work lands among the processors), and the best of a few runs of
# each is chance: these take runs in pairs, and print the median of each
# and the median of the pairs' ratios, "<a> <b> <ratio>".
paired_on_pty() {
  local rounds=$1 a=$2 b=$3 times=
  for ((r = 0; r < rounds; r++)); do
    times+="$(first "$("$measure" --pty 1 sh -c "$a")") $(first "$("$measure" --pty 1 sh -c "$b")")"$'\n'
  done
  echo "$times" | awk 'NF == 2 { a[++n] = $1; b[n] = $2; r[n] = $1 / $2 }
    function median(v, k, i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2 }
    END { printf "%.6f %.6f %.2f\n", median(a, n), median(b, n), median(r, n) }'
}

piped_kib=$(second "$("$measure" 1 "$huecap" cat "$work/big.log")")
piped=$(best_in_turns 20 "" "exec '$huecap' cat '$work/big.log'" "cat '$work/big.log' | cat")
echo "piped replay:   huecap $(first "$piped") s, cat | cat $(second "$piped") s," \
     "ratio $(ratio "$(first "$piped")" "$(second "$piped")") (goal <= 1.3)"
# The rule that keeps runs sharing a pipe from cutting each other's lines,
# whole lines of at most PIPE_BUF bytes a write, costs this much by itself
# (a run alone on the pipe writes whole lines up to 64 KiB).
floor=$(best_in_turns 20 "" "exec '$minimal' --pieces cat '$work/big.log'" "cat '$work/big.log' | cat")
echo "  of which:     a bare copier writing as huecap does into a shared pipe," \
     "ratio $(ratio "$(first "$floor")" "$(second "$floor")")"

# Piped and alone on the pipe, as a build's log is written: the CPU time,
# user and system, of the whole pipeline, against a bare copier of 64 KiB
# reads and writes in huecap's place (the command huecap runs writes the
# log, as the first cat does for the copier).
cpu=$(best_in_turns 20 --cpu "'$huecap' cat '$work/big.log' | cat" \
  "cat '$work/big.log' | '$minimal' --copy | cat")
echo "piped CPU:      huecap cat LOG | cat $(first "$cpu") s, cat LOG | copier | cat $(second "$cpu") s," \
     "ratio $(ratio "$(first "$cpu")" "$(second "$cpu")") (goal <= 0.95)"

# The pty says no size, so 24 rows: the warnings scroll away and the run
# ends with a recap (a dozen lines, which the copy for cat leaves out).
coloured=$(paired_on_pty 9 "cd '$work' && exec '$huecap' cat '$work/big.log'" \
  "exec cat '$work/coloured.out'")
echo "coloured:       huecap $(first "$coloured") s, cat of its output $(field "$coloured" 2) s on a pty," \
     "links and recap, ratio $(field "$coloured" 3) (goal <= 1.1)"
dense=$(paired_on_pty 9 "cd '$work' && exec '$huecap' cat '$work/dense.log'" \
  "exec cat '$work/dense.out'")
echo "  message-dense: huecap $(first "$dense") s, cat of its output $(field "$dense" 2) s on a pty," \
     "ratio $(field "$dense" 3) (goal <= 1.1)"

best_of() { awk -v x="$1" -v y="$2" 'BEGIN { print (x < y ? x : y) }'; }
startup_huecap=1e9
startup_minimal=1e9
for ((r = 0; r < 5; r++)); do
  startup_huecap=$(best_of "$(first "$("$measure" 200 "$huecap" /bin/true)")" "$startup_huecap")
  startup_minimal=$(best_of "$(first "$("$measure" 200 "$minimal" /bin/true)")" "$startup_minimal")
done
echo "start-up:       huecap /bin/true $(awk -v a="$startup_huecap" 'BEGIN { printf "%.3f", a * 1000 }') ms," \
     "minimal wrapper $(awk -v a="$startup_minimal" 'BEGIN { printf "%.3f", a * 1000 }') ms," \
     "ratio $(ratio "$startup_huecap" "$startup_minimal") (goal <= 1.05)"

arrival=$("$measure" --latency "$huecap" "$measure" --stamps 300)
echo "arrival:        first line $(field "$arrival" 1) ms (goal <= 50), median $(field "$arrival" 2) ms," \
     "worst $(field "$arrival" 3) ms over $(field "$arrival" 4) lines"

small=$("$measure" 3 "$huecap" cat "$work/small.log")
gigabyte=$("$measure" 1 "$huecap" sh -c 'yes | head -c 1073741824')
slow=$("$measure" --slow 1 "$huecap" sh -c 'yes | head -c 1073741824')
runaway=$("$measure" --pty 1 "$huecap" sh -c 'head -c 268435456 /dev/zero | tr "\\0" x')
echo "peak memory:    10 lines $(second "$small") KiB, 1 GiB $(second "$gigabyte") KiB," \
     "1 GiB into a slow reader $(second "$slow") KiB; $lines lines piped $piped_kib KiB;" \
     "a line of 256 MiB on a pty $(second "$runaway") KiB (goal: flat, <= 4096)"
# What the recap and the annotations keep is bounded however many distinct
# messages come.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "src/f%d.c:%d:5: error: no %d here\n", i, i, i }' \
  > "$work/million.log"
million_pty=$("$measure" --pty 1 "$huecap" cat "$work/million.log")
million_ci=$(GITHUB_ACTIONS=true "$measure" 1 "$huecap" cat "$work/million.log")
rm -f "$work/million.log"
echo "  a million distinct errors: on a pty $(second "$million_pty") KiB," \
     "on GitHub Actions $(second "$million_ci") KiB (goal: flat, <= 4096)"

# Links cost memory only as long as one is: a folder name of 3.8 KB of
# "%", each written "%25", and 15,000 messages of 7 bytes, 173 MB of
# linked output; alone on the pty and held while another run shares it.
deep=$work/deep
for ((i = 0; i < 15; i++)); do deep+=/$(printf '%%%.0s' {1..255}); done
mkdir -p "$deep"
awk 'BEGIN { for (i = 0; i < 15000; i++) print "a:1: e" }' > "$work/short.log"
linked=$(cd "$deep" && HUECAP_LINKS=file "$measure" --pty 1 "$huecap" cat "$work/short.log")
unlinked=$(cd "$deep" && HUECAP_LINKS=none "$measure" --pty 1 "$huecap" cat "$work/short.log")
held=$(cd "$deep" && HUECAP_LINKS=file "$measure" --pty 1 sh -c \
  "'$huecap' sleep 2 & sleep 0.3; '$huecap' cat '$work/short.log'; wait")
echo "  links of 11 KiB on 7-byte messages: $(second "$linked") KiB, held $(second "$held") KiB," \
     "links off $(second "$unlinked") KiB (goal: <= 4096)"

# Every CI format at once. A message names a file that exists, or no
# report takes it: 97 files, each with many messages.
mkdir -p "$work/ci/src"
for ((i = 0; i < 97; i++)); do : > "$work/ci/src/f$i.c"; done
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "src/f%d.c:%d:5: error: no %d here\n", i % 97, i + 1, i }' \
  > "$work/ci/million.log"
github_alone=1e9
every=1e9
every_kib=0
for ((r = 0; r < 3; r++)); do
  g=$(cd "$work/ci" && GITHUB_ACTIONS=true "$measure" --cpu 1 "$huecap" cat million.log)
  e=$(cd "$work/ci" && rm -f gl-code-quality-report.json all.sarif all.jsonl &&
      GITHUB_ACTIONS=true TF_BUILD=True TEAMCITY_VERSION=1 GITLAB_CI=true CI_PROJECT_DIR="$work/ci" \
      BUILDKITE=true HUECAP_SARIF=all.sarif HUECAP_JSON=all.jsonl \
      "$measure" --cpu 1 "$huecap" cat million.log)
  github_alone=$(best_of "$(first "$g")" "$github_alone")
  every=$(best_of "$(first "$e")" "$every")
  every_kib=$(awk -v a="$(second "$e")" -v b="$every_kib" 'BEGIN { print (a > b ? a : b) }')
done
rm -rf "$work/ci"
echo "CI formats:     a million distinct errors, every format on: peak $every_kib KiB (goal <= 4096)," \
     "CPU $every s against GitHub's alone $github_alone s, ratio $(ratio "$every" "$github_alone") (goal <= 1.2)"

# Kinds of one's own: coloured replay on a pty with a profile without
# [kinds] and with the three patterns of the example profile, each against
# cat of huecap's own output with that profile.
kinds_profile() {
  mkdir -p "$work/$1"
  printf '%b' "$2" > "$work/$1/huecap.cfg"
  ln -sf ../gen.c "$work/$1/gen.c"
  own_bytes "$work/$1" "$work/big.log" "$work/$1.out"
  paired_on_pty 9 "cd '$work/$1' && exec '$huecap' cat '$work/big.log'" "exec cat '$work/$1.out'"
}
for run in "no-kinds|[colours]\n|1.1" \
           "example-kinds|[kinds]\nerror = ^BUILD FAILED\nwarning = ^DEPRECATION: \nnote = ^> Task \n|1.1"; do
  IFS='|' read -r name profile goal <<< "$run"
  k=$(kinds_profile "$name" "$profile")
  printf '%-15s huecap %s s, cat of its output %s s on a pty, ratio %s%s\n' "$name:" \
    "$(field "$k" 1)" "$(field "$k" 2)" "$(field "$k" 3)" "$([ "$goal" = - ] || echo " (goal <= $goal)")"
done

# Patterns that each need the matcher (no plain text among them), ten of
# them, against cat of huecap's own output with that profile.
ten='[kinds]\n'
for p in '[Ff]atal' 'BUILD (FAILED|BROKEN)' '^[A-Z]+: ' 'deprecat(ed|ion)' '^> Task .*:test$' \
         '[0-9]+ tests? failed' '^(WARN|WARNING)[: ]' 'Traceback' '^E[0-9]{4}' '\bTODO\b'; do
  ten+="error = ${p//\\/\\\\}\n"  # printf's %b below keeps a pattern's own \ as it is
done
k=$(kinds_profile ten-kinds "$ten")
printf '%-15s huecap %s s, cat of its output %s s on a pty, ratio %s (goal <= 1.3)\n' "ten-kinds:" \
  "$(field "$k" 1)" "$(field "$k" 2)" "$(field "$k" 3)"

# Start-up with the profile of those ten: piped, the patterns are checked;
# on a pty, compiled too. Each against the same without a profile.
startup_none=1e9 startup_ten=1e9 startup_none_pty=1e9 startup_ten_pty=1e9
mkdir -p "$work/no-profile"
for ((r = 0; r < 5; r++)); do
  startup_none=$(best_of "$(first "$(cd "$work/no-profile" && "$measure" 200 "$huecap" /bin/true)")" "$startup_none")
  startup_ten=$(best_of "$(first "$(cd "$work/ten-kinds" && "$measure" 200 "$huecap" /bin/true)")" "$startup_ten")
  startup_none_pty=$(best_of "$(first "$(cd "$work/no-profile" && "$measure" --pty 200 "$huecap" /bin/true)")" "$startup_none_pty")
  startup_ten_pty=$(best_of "$(first "$(cd "$work/ten-kinds" && "$measure" --pty 200 "$huecap" /bin/true)")" "$startup_ten_pty")
done
ms() { awk -v a="$1" 'BEGIN { printf "%.3f", a * 1000 }'; }
echo "start-up with ten patterns: piped $(ms "$startup_ten") ms against $(ms "$startup_none") ms without," \
     "ratio $(ratio "$startup_ten" "$startup_none"); on a pty $(ms "$startup_ten_pty") ms against" \
     "$(ms "$startup_none_pty") ms, ratio $(ratio "$startup_ten_pty" "$startup_none_pty")"

# A cloned repository's patterns: each is refused, naming it, or costs under
# 0.1 s and 32 MiB to start and under 1 s for 200 coloured lines of 1000
# bytes that keep its automaton busy (random a and b, random letters), for
# the same with every 16th line short, and in 20 runs of 10 long lines.
awk 'BEGIN { srand(19); for (i = 0; i < 200; i++) { s = ""; for (k = 0; k < 1000; k++)
       s = s (i % 2 ? substr("ab", int(rand() * 2) + 1, 1) : substr("abcdefghijklmnopqrstuvwxyz ", int(rand() * 27) + 1, 1));
       print s } }' > "$work/long.log"
awk '{ print (NR % 16 == 1 ? "b" : $0) }' "$work/long.log" > "$work/short16.log"
head -n 10 "$work/long.log" > "$work/ten-long.log"
mkdir -p "$work/hostile"
hostile() {
  local name=$1
  refused=$(cd "$work/hostile" && { CLICOLOR_FORCE=1 "$huecap" true 2>&1 || true; } | tail -n 1)
  if [ -n "$refused" ]; then
    printf '  %-32s refused: %s\n' "$name" "${refused#*: not a pattern: }"
    return
  fi
  start=$(cd "$work/hostile" && "$measure" --pty 3 "$huecap" true)
  lines=$(cd "$work/hostile" && "$measure" --pty 1 "$huecap" cat "$work/long.log")
  short=$(cd "$work/hostile" && "$measure" --pty 1 "$huecap" cat "$work/short16.log")
  # huecap runs once per compile: 20 of them, each with 10 long lines.
  twenty=$(cd "$work/hostile" && "$measure" --pty 1 sh -c \
    "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do '$huecap' cat '$work/ten-long.log'; done")
  printf '  %-32s start %s s %s KiB, 200 long lines %s s, every 16th short %s s, 20 runs of 10 lines %s s\n' \
    "$name" "$(first "$start")" "$(second "$start")" "$(first "$lines")" "$(first "$short")" "$(first "$twenty")"
}
for p in '.?{255}{32}x' '.?{255}{64}x' 'a{255}{255}{255}' '(ab)*{255}' '(ab)?{2}' '((a)+)?{100}' \
         '[a]{255}{255}' '.?{255}.?{255}.?{255}.?{254}x' '(.*a|.*b|.*c)x' 'a[ab]{190}' \
         '(a|b)a[ab]{185}' '[a-m].{190}[n-z].{190}q'; do
  printf '[kinds]\nerror = %s\n' "$p" > "$work/hostile/huecap.cfg"
  hostile "$p"
done
# Whole profiles: 49 plain patterns of 20 KB, which no matcher compiles,
# and counts that RE2 spells out only as it compiles them.
awk 'BEGIN { srand(7); print "[kinds]"; for (i = 0; i < 49; i++) { s = "";
       for (k = 0; k < 20000; k++) s = s substr("abcdefghijklmnopqrstuvwxyz", int(rand() * 26) + 1, 1);
       print "error = " s } }' > "$work/hostile/huecap.cfg"
hostile '49 plain patterns of 20 KB'
awk 'BEGIN { printf "[kinds]\nerror = "; for (i = 0; i < 20000; i++) printf "a{1000}"; print "" }' \
  > "$work/hostile/huecap.cfg"
hostile '20,000 times a{1000}'
echo "  (goals: start <= 0.1 s and 32768 KiB, 200 lines <= 1 s, 20 runs <= 1 s in all)"
