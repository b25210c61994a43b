#!/usr/bin/env bash
# Writes cmake/pelvar-hot-functions.txt: the functions the screen program runs on its
# usual roads (start-up, the main menu, help, the topic index, a listing, an entry
# field, the quit), as the linker's symbol ordering file, so that they are laid out
# together and the kernel maps little of the rest of the program.
#   bench/hot_functions.sh [PELVAR]   (default build/bench/app/pelvar; needs valgrind and tmux)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pelvar="$(realpath "${1:-$src/build/bench/app/pelvar}")"
work="$(mktemp -d)"
socket="pelvar-hot-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

cd "$work"
# Ten classes, as the benchmarks have them.
{
  echo "semester,section,course_number,teacher,credits,grade,course_name"
  for i in $(seq 1 10); do echo "Spring 1990,ENG,$((100 + i)),Teacher $i,4,A-,Composition and rhetoric $i"; done
} > classes.csv
"$pelvar" import classes.csv >/dev/null
# The roads once in each colour mode: 256 colours, the sixteen, monochrome.
run() {
  local out="$work/cg.$1"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "env TERM=xterm-256color LANG=C.UTF-8 XDG_STATE_HOME=$work/state $2 valgrind --tool=callgrind --demangle=no --callgrind-out-file=$out $pelvar 2>/dev/null"
  sleep 4
  for k in Down Down Up Up F1 Escape M-F1 Down Enter Escape V Escape U Escape Escape y; do
    tmux -L "$socket" send-keys "$k"
    sleep 0.4
  done
  for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.2; done
  sleep 1
  tmux -L "$socket" kill-server 2>/dev/null || true
}
run 256 ""
run 16 "PELVAR_COLORS=ansi"
run mono "NO_COLOR=1"
# Every function named in the profiles, without callgrind's own entries.
cat cg.* | grep -E '^c?fn=' | sed -E 's/^c?fn=\([0-9]+\) ?//' | grep -vE "^$|^\(|^0x|'" | sort -u > hot
# The C library picks a string function's variant for the processor it runs on, and
# valgrind's is not the machine's: every variant of each one that ran.
nm --defined-only "$pelvar" | awk '{print $3}' | sort -u > all
sed -nE 's/^(__[a-z0-9]+)_(sse2|ssse3|sse4_1|sse4_2|avx|avx2|evex|evex512|avx512|erms|unaligned|rtm|movbe).*/\1_/p' hot | sort -u |
  while read -r base; do grep -F "$base" all | grep "^$base" || true; done > variants
sort -u hot variants > "$src/cmake/pelvar-hot-functions.txt"
wc -l "$src/cmake/pelvar-hot-functions.txt"
