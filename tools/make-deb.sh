#!/bin/sh
# Builds the Debian package from a copy of this tree with dpkg-buildpackage and checks it with
# lintian. Usage: tools/make-deb.sh OUTPUT-DIR [ARCH]; the .deb is left in OUTPUT-DIR. With an
# ARCH other than this machine's (arm64, armhf...) the package is cross-built for it with
# Debian's cross toolchain (tools/ensure-cross-packages.sh installs that).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
arch=${2:-$(dpkg --print-architecture)}
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src=$out/kabloom-$version-$arch
host=""
[ "$arch" = "$(dpkg --print-architecture)" ] || host="--host-arch=$arch"
# A copy, because dpkg-buildpackage writes its results beside the source tree.
rm -rf "$src" "$out"/kabloom_"$version"_"$arch".* "$out"/kabloom-dbgsym_"$version"_"$arch".*
mkdir -p "$src"
case $out in
  "$root"/*) own="./${out#"$root"/}" ;;  # an output directory inside the tree is not copied
  *) own=./build ;;
esac
tar -C "$root" --exclude-vcs --exclude='./build*' --exclude=./play --exclude="$own" -cf - . |
  tar -C "$src" -xf -
(cd "$src" && dpkg-buildpackage -b -us -uc $host)
deb=$out/kabloom_"$version"_"$arch".deb
lintian --fail-on error "$deb"
echo "$deb"
