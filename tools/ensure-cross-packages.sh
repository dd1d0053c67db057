#!/bin/sh
# Makes this machine build for the Debian architecture ARCH (arm64, armhf...) with Debian's
# cross toolchain: ARCH added to dpkg as a foreign architecture, crossbuild-essential-ARCH, the
# Build-Depends of debian/control for ARCH (through multiarch), and the packages named after it
# (e.g. libgtest-dev:arm64 qemu-user). Installs them when run as root; otherwise names them and
# stops. Usage: tools/ensure-cross-packages.sh ARCH [PKG...]
set -eu
arch=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if ! dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE >/dev/null 2>&1 ||
   [ "$(dpkg-architecture -a "$arch" -qDEB_HOST_ARCH 2>/dev/null)" != "$arch" ]; then
  echo "ARCH=$arch is not a Debian architecture (arm64, armhf, armel, i386...)" >&2
  exit 1
fi
# The cross compilers, and the host's C++ runtime as a multiarch package: dpkg-shlibdeps reads
# the package dependencies of its library from there (sbuild's cross builds install it too).
essential=""
[ "$arch" = "$(dpkg --print-architecture)" ] || essential="crossbuild-essential-$arch libstdc++6:$arch"
missing=""
for p in $essential "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -z "$missing" ] && (cd "$root" && dpkg-checkbuilddeps -a "$arch" >/dev/null 2>&1); then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "Missing packages for building for $arch. Run:" >&2
  echo "  sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
  echo "  sudo apt-get build-dep -a $arch '$root'" >&2
  [ -z "$missing" ] || echo "  sudo apt-get install$missing" >&2
  exit 1
fi
echo "Installing the $arch build dependencies:$missing"
# Waits for another apt or dpkg run to finish instead of failing on its lock.
lock="-o DPkg::Lock::Timeout=900"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  dpkg --add-architecture "$arch"
fi
# Recommends are left out: qemu-user's would register binfmt handlers for the whole machine.
{ apt-get $lock update &&
  apt-get $lock build-dep -y --no-install-recommends -a "$arch" "$root" &&
  { [ -z "$missing" ] || apt-get $lock install -y --no-install-recommends $missing; }; } ||
  { echo "installing the $arch build dependencies failed" >&2; exit 1; }
