#!/bin/sh
# Builds the Debian package from a copy of this tree with dpkg-buildpackage and checks it with
# lintian. Usage: tools/make-deb.sh OUTPUT-DIR; the .deb is left in OUTPUT-DIR.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src=$out/kabloom-$version
# A copy, because dpkg-buildpackage writes its results beside the source tree.
rm -rf "$src" "$out"/kabloom_"$version"_*
mkdir -p "$src"
case $out in
  "$root"/*) own="./${out#"$root"/}" ;;  # an output directory inside the tree is not copied
  *) own=./build ;;
esac
tar -C "$root" --exclude-vcs --exclude='./build*' --exclude=./play --exclude="$own" -cf - . |
  tar -C "$src" -xf -
(cd "$src" && dpkg-buildpackage -b -us -uc)
deb=$(ls "$out"/kabloom_"$version"_*.deb)
lintian --fail-on error "$deb"
echo "$deb"
