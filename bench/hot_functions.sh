#!/usr/bin/env bash
# Writes cmake/pelvar-hot-functions.txt, the linker's symbol ordering file for the
# screen program. The kernel maps a program's code 64 KiB around each first touch, so
# what runs together is laid out together, in the order it first runs:
#   1. start-up and the main menu (the road a user takes every time, and the one
#      bench_peers measures), in each colour mode and with synchronized output;
#   2. the other usual roads (help, the topic index, a listing, an entry field, quit);
#   3. the read-only data the first road reads, at the front of .rodata;
#   4. the C library's string functions in the variants this processor does not pick,
#      so that on another processor they still lie together.
# The program runs natively under gdb, with a breakpoint on every function that goes
# once it is hit: what this processor runs, the C library's start-up included.
# Run it again after changes that move much code, and after merges.
#   bench/hot_functions.sh [PELVAR]   (default build/bench/app/pelvar; needs gdb, valgrind and tmux)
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

# Every function's address, and the names at each.
nm --defined-only "$pelvar" | awk '$2 ~ /^[tTwWiI]$/ {sub(/^0+/, "", $1); print $1, $3}' | sort -u > code
awk '{print $1}' code | sort -u > addresses
cat > hits.py <<'EOF'
# Writes the address of each function the first time it runs, as it runs.
import gdb, os
log = open(os.environ["HOT_LOG"], "w", buffering=1)
for setting in ("pagination off", "confirm off", "print thread-events off", "breakpoint always-inserted on"):
    gdb.execute("set " + setting)
gdb.execute("handle all nostop noprint pass", to_string=True)
gdb.execute("handle SIGINT nostop noprint pass", to_string=True)
for line in open(os.environ["HOT_ADDRESSES"]):
    gdb.Breakpoint("*0x" + line.strip(), internal=True, temporary=True).silent = True
gdb.execute("run", to_string=True)
while gdb.selected_inferior().pid != 0:
    try:
        log.write("%x\n" % int(gdb.parse_and_eval("$pc")))
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break
EOF

keys() {
  for k in "$@"; do
    tmux -L "$socket" send-keys "$k"
    sleep 0.4
  done
}
# One run: first.NAME the addresses of the first road in the order they ran, all.NAME
# those of the whole run. (ESCDELAY: the halves of a split key below stay one key
# however slowly gdb runs; the keys are 0.4 s apart, so an Esc is still an Esc.)
run() {
  local log="$work/log.$1"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "exec env TERM=$2 LANG=C.UTF-8 ESCDELAY=300 XDG_STATE_HOME=$work/state HOT_LOG=$log HOT_ADDRESSES=$work/addresses $3 gdb -q -nx -batch -x $work/hits.py $pelvar"
  sleep 5
  # Down to the last of the main menu's eight items and back; a clock tick.
  keys Down Down Down Down Down Down Down Up Up Up Up Up Up Up
  # A key split after its ESC and after ESC [, as a loaded machine or a slow link
  # delivers it, and keys typed ahead, read at once.
  tmux -L "$socket" send-keys Escape; sleep 0.05; tmux -L "$socket" send-keys -l '[B'; sleep 0.4
  tmux -L "$socket" send-keys -l $'\e['; sleep 0.05; tmux -L "$socket" send-keys -l 'A'; sleep 0.4
  tmux -L "$socket" send-keys Down Down Up Up
  sleep 1.5
  cp "$log" "first.$1"
  keys F1 Escape M-F1 Down Enter Escape V Escape U Escape Escape y
  for _ in $(seq 50); do tmux -L "$socket" has-session 2>/dev/null || break; sleep 0.2; done
  tmux -L "$socket" kill-server 2>/dev/null || true
  cp "$log" "all.$1"
}
run 256 xterm-256color ""
run 16 xterm-256color "PELVAR_COLORS=ansi"
run mono xterm-256color "NO_COLOR=1"
run sync foot-256color ""

# The read-only data the first road reads (the code is laid out from the runs above),
# from runs under valgrind's lackey, which reports every load: the address of each 16
# bytes of .rodata, once, in the order first read.
read -r rodata_lo rodata_hi < <(readelf -SW "$pelvar" | sed -E 's/^ *\[ *[0-9]+\] *//' |
  awk '$1 == ".rodata" {print $3, $5}' | { read -r a s; printf '%08x %08x\n' $((0x$a)) $((0x$a + 0x$s)); })
rodata_run() {
  local trace="$work/trace.$1"
  mkfifo "$trace"
  awk -F '[ ,]+' -v lo="$rodata_lo" -v hi="$rodata_hi" \
    '$2 ~ /^[LSM]$/ && length($3) == 8 { a = $3 ""; if (a >= lo "" && a < hi "" && !seen[substr(a, 1, 7)]++) print substr(a, 1, 7) "0" }' \
    "$trace" > "lines.$1" &
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "exec env TERM=xterm-256color LANG=C.UTF-8 XDG_STATE_HOME=$work/state $2 valgrind --tool=lackey --trace-mem=yes --log-file=$trace $pelvar"
  sleep 8
  keys Down Down Down Down Down Down Down Up Up Up Up Up Up Up
  sleep 3
  tmux -L "$socket" kill-server 2>/dev/null || true
  wait
}
rodata_run 256 ""
rodata_run 16 "PELVAR_COLORS=ansi"
# The objects those bytes belong to; the strings, which the linker merges into pools
# of its own, have no name to order by.
nm -S --defined-only "$pelvar" | awk 'NF == 4 && $3 ~ /^[rR]$/ {print $1, $2, $4}' > rodata_objects
# lld places the section that holds a named symbol. A name that several of the C
# library's objects give a static of their own (read_int) would bring every one of
# them, of which one ran: such names are left out.
{ awk '{print $2}' code; awk '{print $3}' rodata_objects; } | sort | uniq -d | grep -v '^_Z' > shared || true
awk 'function hex(s,  n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
     NR == FNR {start[NR] = hex($1); end[NR] = start[NR] + hex($2); name[NR] = $3; count = NR; next}
     {a = hex($1); for (i = 1; i <= count; i++) if (a >= start[i] && a < end[i] && !seen[name[i]]++) print name[i]}' \
  rodata_objects lines.256 lines.16 | grep -vxFf shared > data || true

# One name for each function, one not shared where it has one.
awk 'NR == FNR {shared[$1] = 1; next}
     !($1 in name) || (name[$1] in shared) {name[$1] = $2}
     END {for (a in name) if (!(name[a] in shared)) print a, name[a]}' shared code > names
named() { awk 'NR == FNR {name[$1] = $2; next} $1 in name {print name[$1]}' names "$@"; }
# The string functions come in variants for each processor.
variant='^(__[a-z0-9_]+)_(sse2|ssse3|sse4_1|sse4_2|sse42|avx|avx2|avx512|evex|evex512)(_[a-z0-9_]+)?$'
{
  named first.256 first.16 first.mono first.sync
  named all.256 all.16 all.mono all.sync
  cat data
  # The other variants of each string function that ran.
  named all.* | sed -nE "s/$variant/\\1/p" | sort -u | while read -r family; do
    awk '{print $2}' code | sed -nE "s/$variant/& \\1/p" | awk -v f="$family" '$2 == f {print $1}' | sort
  done
} | awk '!seen[$0]++' > "$src/cmake/pelvar-hot-functions.txt"
echo "$(named first.* | sort -u | wc -l) functions on the first road, $(named all.* | sort -u | wc -l) in all, $(wc -l < data) objects of read-only data"
wc -l "$src/cmake/pelvar-hot-functions.txt"
