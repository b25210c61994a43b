#!/usr/bin/env bash
# The source archive builds and passes its tests with the README's two commands once
# unpacked, with no git at hand.
#   source_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
archive="$("$src/scripts/package" source 2>/dev/null | tail -n 1)"
version="$(sed -n 's/^project(pelvar VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
work="$src/build/package/source-test"
rm -rf "$work"
mkdir -p "$work/bin"
tar -xzf "$archive" -C "$work"
tree="$work/pelvar-$version"
[ -d "$tree" ] || { echo "FAILED: $archive does not unpack into pelvar-$version/"; exit 1; }
[ ! -e "$tree/.git" ] || { echo "FAILED: the archive holds .git"; exit 1; }
# Any use of git fails loudly.
printf '#!/bin/sh\necho "git was called: $*" >&2\nexit 127\n' >"$work/bin/git"
chmod +x "$work/bin/git"
export PATH="$work/bin:$PATH"

cd "$work"
out="$("$tree/scripts/run" --version 2>"$work/run.err")" || { cat "$work/run.err"; exit 1; }
[ "$out" = "pelvar (Pelvar) $version" ] || { echo "FAILED: scripts/run --version printed: $out"; exit 1; }
"$tree/scripts/test" >"$work/test.log" 2>&1 || { tail -n 30 "$work/test.log"; exit 1; }
if grep -q 'git was called' "$work/run.err" "$work/test.log"; then
  echo "FAILED: the build called git"; exit 1
fi
tail -n 1 "$work/test.log" | grep -q . && grep -E 'tests passed' "$work/test.log"
rm -rf "$work"
echo "pelvar-$version.tar.gz builds and passes its tests without git"
