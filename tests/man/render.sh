#!/bin/sh
# The manual pages render at 80 columns without a warning from man or groff, and no
# line of them is wider than the terminal.
#   render.sh PAGE...
status=0
for page in "$@"; do
  name=$(basename "$page")
  warnings=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1
              groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$name" "$warnings"
    status=1
  fi
  wide=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | awk 'length($0) > 80 { print NR ": " $0 }')
  if [ -n "$wide" ]; then
    printf '%s: lines wider than 80 columns:\n%s\n' "$name" "$wide"
    status=1
  fi
done
exit $status
