#!/bin/sh
# The manual pages render at 80 columns without a warning from man or groff, and no
# line of them is wider than the terminal, nor a paragraph's text left of its tag.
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
  # A tag at the default indent whose text falls back to the left of it: an indent
  # set for one paragraph (an example's) was left for the ones after it.
  shifted=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx |
            awk 'match($0, /^ *[^ ]/) { i = RLENGTH - 1
                   if (prev == 7 && i > 0 && i < 7) print NR ": " $0; prev = i; next } { prev = -1 }')
  if [ -n "$shifted" ]; then
    printf '%s: text indented less than its tag:\n%s\n' "$name" "$shifted"
    status=1
  fi
done
exit $status
