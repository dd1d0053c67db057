#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise names them and stops.
missing=""
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  # Waits for another apt or dpkg run to finish instead of failing on its lock.
  lock="-o DPkg::Lock::Timeout=900"
  { apt-get $lock update && DEBIAN_FRONTEND=noninteractive apt-get $lock install -y $missing; } ||
    { echo "apt-get install failed for:$missing" >&2; exit 1; }
  exit 0
fi
echo "Missing packages. Run:" >&2
echo "  sudo apt-get install$missing" >&2
exit 1
