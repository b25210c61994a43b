#!/usr/bin/env bash
# The .deb in a fresh Debian root made by debootstrap: apt-get installs it, both
# programs and the manual answer, a purge takes it away and leaves nothing of it.
#   install_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
if [ "$(id -u)" -ne 0 ]; then echo "skipped: debootstrap and chroot need root"; exit 77; fi
if ! command -v debootstrap >/dev/null; then
  echo "skipped: debootstrap is not installed (scripts/deps install-test)"; exit 77
fi
deb="$("$src/scripts/package" deb 2>/dev/null | tail -n 1)"
version="$(sed -n 's/^project(pelvar VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
work="$src/build/package/install-test"
root="$work/root"
rm -rf "$root"
mkdir -p "$work/cache"

# The machine's own Debian release, from the mirror its apt already uses.
. /etc/os-release
suite="$VERSION_CODENAME"
mirror_of() { apt-get indextargets --format '$(SITE)' 'Identifier: Packages' "Release: $suite" 'Component: main' | head -n 1; }
mirror="$(mirror_of)"
if [ -z "$mirror" ]; then apt-get update -qq && mirror="$(mirror_of)"; fi
[ -n "$mirror" ] || { echo "no apt source for $suite (run apt-get update)"; exit 1; }
if ! debootstrap --variant=minbase --include=man-db --cache-dir="$work/cache" \
       "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log"
  exit 1
fi

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
# Every path but those apt, dpkg and man-db keep for themselves.
paths() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./var/cache \
     -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/log \) -prune -o -print | sort)
}
failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

paths >"$work/before"
cp "$deb" "$root/tmp/"
if ! in_root sh -c "cd /tmp && apt-get install -y ./$(basename "$deb")" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  exit 1
fi
check "pelvar --version" "pelvar (Pelvar) $version" "$(in_root pelvar --version 2>&1)"
check "man -w pelvar" "/usr/share/man/man1/pelvar.1.gz" "$(in_root man -w pelvar 2>&1)"
mkdir "$root/tmp/empty"
in_root sh -c 'cd /tmp/empty && pelvar report' >"$work/report.out" 2>&1 && status=0 || status=$?
check "pelvar report in an empty folder: exit status" 0 "$status"
check "pelvar report in an empty folder: files made" "" "$(ls -A "$root/tmp/empty")"
in_root datalift --help >"$work/datalift.out" 2>&1 && status=0 || status=$?
check "datalift --help: exit status" 0 "$status"
check "datalift --help: usage" "Usage: datalift" "$(head -c 15 "$work/datalift.out")"

in_root apt-get purge -y pelvar >"$work/purge.log" 2>&1
paths >"$work/after"
check "paths left or changed by the package" "" "$(diff "$work/before" "$work/after" || true)"
check "dpkg's record of it" "" "$(in_root dpkg-query -W -f='${db:Status-Abbrev}' pelvar 2>/dev/null || true)"
if [ "$failures" -ne 0 ]; then exit 1; fi
rm -rf "$root"
echo "installed, used and purged $(basename "$deb") in a fresh $suite root"
