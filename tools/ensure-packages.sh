#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise names them and stops.
# A name without an architecture (cmake) means this machine's own (or an all) package, a name
# with one (libgtest-dev:arm64) that architecture's: once a library is there for two
# architectures through multiarch, dpkg cannot tell which one its plain name means.
# Usage: ensure-packages.sh [--no-install-recommends] PKG...
options=""
[ "${1:-}" != --no-install-recommends ] || { options=$1; shift; }
native=$(dpkg --print-architecture)
installed() {
  case $1 in
    *:*) dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null | grep -q '^ii' ;;
    *) dpkg-query -W -f='${db:Status-Abbrev} ${Architecture}\n' "$1" 2>/dev/null |
         grep -qE "^ii +($native|all)\$" ;;
  esac
}
missing=""
for p in "$@"; do
  installed "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  # Waits for another apt or dpkg run to finish instead of failing on its lock; apt-get update
  # does not wait for the lock of the package lists, so it is tried again for as long.
  lock="-o DPkg::Lock::Timeout=900"
  tries=0
  until out=$(apt-get $lock update 2>&1); do
    case $out in
      *"Could not get lock"*) [ $tries -lt 180 ] ;;
      *) false ;;
    esac || { echo "$out" >&2; echo "apt-get update failed" >&2; exit 1; }
    tries=$((tries + 1))
    sleep 5
  done
  echo "$out"
  DEBIAN_FRONTEND=noninteractive apt-get $lock install -y $options $missing ||
    { echo "apt-get install failed for:$missing" >&2; exit 1; }
  exit 0
fi
echo "Missing packages. Run:" >&2
echo "  sudo apt-get install$missing" >&2
exit 1
