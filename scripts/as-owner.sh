# Sourced by the scripts: run a step as the user who owns a folder, so that root
# working in someone's checkout or grades folder leaves nothing of root's there.

# The owner of PATH when we are root, else ourselves.
owner_of() {
  if [ "$(id -u)" -eq 0 ]; then stat -c %U "$1"; else id -un; fi
}

# as_user USER COMMAND...: runs COMMAND in place of this shell, as USER (with USER's
# groups, HOME and names) when we are root and USER is not.
as_user() {
  local user="$1"
  shift
  if [ "$(id -u)" -ne 0 ] || [ "$user" = root ]; then
    exec "$@"
  fi
  local home
  home="$(getent passwd "$user" | cut -d: -f6)"
  exec setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env HOME="$home" USER="$user" LOGNAME="$user" "$@"
}

# A build folder left by an earlier run as root stops a user's build with
# "Permission denied": say so in one line instead.
check_build_dir() {
  local build="$1" script="$2" owner
  if [ -e "$build" ] && [ ! -w "$build" ]; then
    owner="$(stat -c %U "$build")"
    if [ "$owner" = root ]; then
      echo "$script: $build belongs to root (from a run as root before it built as the owner); as root: rm -rf $build" >&2
    else
      echo "$script: $build belongs to $owner; run this as $owner" >&2
    fi
    exit 1
  fi
}
