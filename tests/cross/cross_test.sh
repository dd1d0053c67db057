#!/bin/sh
# The door built for another architecture (arm64, armhf) with Debian's cross toolchain and
# tested where it is built: `make deb ARCH=...` with lintian, the unit tests of a cross-built
# tree run by ctest under qemu-user, and a whole game of the packaged door under qemu on a
# pseudo-terminal, with the packaged sysop's program run beside it. Installs the cross
# toolchain and the architecture's libraries itself, so it needs root. Nothing is left behind
# but those packages.
#
# usage: cross_test.sh ARCH SOURCE_DIR
set -eu

skip() {
  echo "SKIPPED: $*"
  exit 77
}

arch=$1
src=$(cd "$2" && pwd)
[ "$(id -u)" = 0 ] || skip "not root: the $arch cross test installs Debian's cross toolchain"
jobs=$(nproc)
work=$(mktemp -d /tmp/kabloom-cross-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
log=$work/log

# Runs a step with its output in the log; on failure shows the log's end and fails the test.
step() {
  echo "== $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    grep -E 'error|Error|FAIL|^[EW]: ' "$log" | tail -n 30
    tail -n 30 "$log"
    echo "FAILED: $*"
    exit 1
  fi
}

if ! { sh "$src/tools/ensure-packages.sh" make dpkg-dev debhelper lintian python3 python3-pyte &&
       sh "$src/tools/ensure-cross-packages.sh" "$arch" "libgtest-dev:$arch" "libgmock-dev:$arch" \
         qemu-user; } >>"$log" 2>&1; then
  tail -n 20 "$log"
  skip "the $arch cross toolchain, libraries or qemu-user could not be installed"
fi
qemu=qemu-$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)

# The package, as a sysop would build it; its programs are for the architecture asked for.
step make -C "$src" deb ARCH="$arch" BUILD="$work"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb=$work/deb/kabloom_${version}_$arch.deb
step test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
step lintian --fail-on warning "$deb"
step dpkg-deb -x "$deb" "$work/root"
case $arch in
  arm64) machine=AArch64 ;;
  armhf | armel) machine=ARM ;;
  *) machine="" ;;
esac
for program in kabloom kabloom-sysop; do
  step sh -c "readelf -h '$work/root/usr/games/$program' | grep -q 'Machine: *$machine\$'"
done

# The unit tests, in a tree that debhelper configures for the architecture as it does the
# package's (from make deb's copy of the source), run under qemu by ctest.
cd "$work/deb/kabloom-$version-$arch"
step dpkg-architecture -a "$arch" -c dh_auto_configure --builddirectory="$work/tree" -- \
  -DKABLOOM_BENCH=OFF -DCMAKE_VERBOSE_MAKEFILE=OFF
step cmake --build "$work/tree" -j "$jobs" --target platform_tests door_tests game_tests
cd "$work/tree"
if ! ctest -L '^(platform|door|game)$' -j "$jobs" --timeout 300 --no-tests=error \
  --output-on-failure >>"$log" 2>&1; then
  grep -E -A 30 'Failed|Timeout|\*\*\*' "$log" | tail -n 150
  echo "FAILED: the $arch unit tests under $qemu"
  exit 1
fi
cd "$work"

# A whole game of the packaged door under qemu on a pty, rendered by a terminal emulator. The
# package's door keeps its data in /var/games/kabloom: KABLOOM_DATA points it at the scratch
# directory that holds the screens and where the script looks for the player file.
step timeout -k 5 240 /usr/bin/python3 "$src/tests/e2e/py/pyte_game.py" \
  "$work/root/usr/games/kabloom" "$src" \
  env QEMU="$qemu" sh -c 'KABLOOM_DATA="${0%/*}" exec "$QEMU" "$0" "$@"'
mkdir "$work/data"
step sh -c "'$qemu' '$work/root/usr/games/kabloom-sysop' --dir '$work/data' | grep -qF '$work/data'"
grep -E 'tests passed|^pyte_game:' "$log"
echo "the $arch package, its unit tests and a game under $qemu passed"
