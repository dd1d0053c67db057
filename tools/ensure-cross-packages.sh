#!/bin/sh
# Makes this machine build for the Debian architecture ARCH (arm64, armhf...) with Debian's
# cross toolchain: ARCH added to dpkg as a foreign architecture, crossbuild-essential-ARCH, the
# Build-Depends of debian/control for ARCH (through multiarch), and the packages named after it
# (e.g. libgtest-dev:arm64 qemu-user). Installs them when run as root; otherwise names them and
# stops. Usage: tools/ensure-cross-packages.sh ARCH [PKG...]
set -eu
arch=$1
shift
tools=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$tools")
if [ "$(dpkg-architecture -a "$arch" -qDEB_HOST_ARCH 2>/dev/null)" != "$arch" ]; then
  echo "ARCH=$arch is not a Debian architecture (arm64, armhf, armel, i386...)" >&2
  exit 1
fi
# The cross compilers, and the host's C++ runtime as a multiarch package: dpkg-shlibdeps reads
# the package dependencies of its library from there (sbuild's cross builds install it too).
packages="$*"
[ "$arch" = "$(dpkg --print-architecture)" ] ||
  packages="crossbuild-essential-$arch libstdc++6:$arch${packages:+ $packages}"
# The build dependencies for ARCH as debian/control names them, checked without apt.
builddeps_met() { (cd "$root" && dpkg-checkbuilddeps -a "$arch" >/dev/null 2>&1); }
if builddeps_met && sh "$tools/ensure-packages.sh" $packages 2>/dev/null; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "Missing packages for building for $arch. Run:" >&2
  echo "  sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
  echo "  sudo apt-get install $packages" >&2
  echo "  sudo apt-get build-dep -a $arch '$root'" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  dpkg --add-architecture "$arch"
fi
# Recommends are left out: qemu-user's would register binfmt handlers for the whole machine.
# (A newly added architecture has no libstdc++6 of its own yet: the package lists are fetched.)
export DEBIAN_FRONTEND=noninteractive
{ sh "$tools/ensure-packages.sh" --no-install-recommends $packages &&
  apt-get -o DPkg::Lock::Timeout=900 build-dep -y --no-install-recommends -a "$arch" "$root"; } ||
  { echo "installing the $arch build dependencies failed" >&2; exit 1; }
