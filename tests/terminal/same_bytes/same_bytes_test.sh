#!/usr/bin/env bash
# The same keys give the same CLASS25, and the same CLASS2 converts to the same bytes,
# on every system: pelvar in tmux at 80x25 goes through the main menu, F1 help, the
# Alt-F1 index, adds one class and saves; datalift converts CLASS2. Both files are
# compared with the ones committed beside this script, which the Linux programs wrote.
#   same_bytes_test.sh PELVAR DATALIFT    each a command line (e.g. "wine64 pelvar.exe")
#   same_bytes_test.sh --write PELVAR DATALIFT    writes the expected files instead
set -euo pipefail
write=false
if [ "${1:-}" = --write ]; then write=true; shift; fi
pelvar="$1"
datalift="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/pelvar-same-bytes-XXXXXX")"
socket="pelvar-same-bytes-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "same_bytes_test: $*" >&2
  echo "--- the screen:" >&2
  tmux -L "$socket" capture-pane -p -t t >&2 2>/dev/null || true
  exit 1
}
screen() { tmux -L "$socket" capture-pane -p -t t; }
# Waits until the screen shows (or, with !, no longer shows) a text.
wait_for() {
  local gone=false
  if [ "$1" = '!' ]; then gone=true; shift; fi
  for _ in $(seq 1 400); do
    if screen | grep -qF -- "$1"; then
      $gone || return 0
    else
      ! $gone || return 0
    fi
    sleep 0.05
  done
  if $gone; then fail "still shown: $1"; else fail "never shown: $1"; fi
}
keys() { tmux -L "$socket" send-keys -t t "$@"; }
type_text() { tmux -L "$socket" send-keys -t t -l "$1"; }
# A lone Esc, and a pause past the Esc timeout, so that it is not glued to the next key.
escape() { keys Escape; sleep 0.2; }

mkdir "$work/pelvar" "$work/datalift"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s t -c "$work/pelvar" \
  "env LANG=C.UTF-8 TERM=tmux-256color $pelvar; echo \$? > '$work/status'; sleep 60"
wait_for "Update the Database"
keys F1
wait_for "Moving Around the Main Menu"
escape
wait_for ! "Moving Around the Main Menu"
keys M-F1
wait_for "Topics"
escape
wait_for ! "Topics"
type_text u
wait_for "How many classes for this Semester:"
type_text 1
keys Enter
wait_for "What Semester"
type_text "Fall 1989"
keys Enter
wait_for "Class Section Name?"
type_text MAT
keys Enter
wait_for "Course Number?"
type_text 101.01
keys Enter
wait_for "Teacher?"
type_text Smith
keys Enter
wait_for "Number of Credits?"
type_text 3
wait_for "Now enter your Grade"
type_text b+
keys Enter
wait_for "Now Please enter the full Course Name"
type_text "Calculus I"
keys Enter
wait_for "Update the Database"
type_text s
for _ in $(seq 1 400); do [ -s "$work/status" ] && break; sleep 0.05; done
[ -s "$work/status" ] || fail "pelvar did not end after Save and Quit"
[ "$(cat "$work/status")" = 0 ] || fail "pelvar ended with status $(cat "$work/status")"
# Nothing but CLASS25 is left in the folder: no save file, no hold.
left="$(ls -A "$work/pelvar")"
[ "$left" = CLASS25 ] || fail "the folder holds: $left"

cp "$here/CLASS2" "$work/datalift/CLASS2"
(cd "$work/datalift" && $datalift >/dev/null) || fail "datalift failed"

if $write; then
  cp "$work/pelvar/CLASS25" "$here/one-class.CLASS25"
  cp "$work/datalift/CLASS25" "$here/CLASS2.converted"
  exit 0
fi
cmp "$here/one-class.CLASS25" "$work/pelvar/CLASS25" || fail "pelvar's CLASS25 differs"
cmp "$here/CLASS2.converted" "$work/datalift/CLASS25" || fail "datalift's CLASS25 differs"
echo "same_bytes_test: 2 passed, 0 failed"
