#!/bin/sh
# The score page in a real browser: headless chromium and ansilove render the door's
# KABLBULL.HTM and KABLBULL.ANS, and score_page.py compares what they show. Chromium, ansilove,
# the page's font, Pillow and HTML Tidy come from Debian (installed here as root; skipped
# otherwise).
# Nothing is left behind: the door's and the browser's files live in one work directory, and
# chromium runs in namespaces of its own whose processes all end with it.
#
# usage: score_page_test.sh KABLOOM_BINARY SOURCE_DIR
set -eu

skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ $# -eq 2 ] || { echo "usage: $0 KABLOOM_BINARY SOURCE_DIR"; exit 2; }
[ "$(id -u)" = 0 ] || skip "score page test: needs root (chromium from Debian, its namespaces)"
sh "$2/tools/ensure-packages.sh" --no-install-recommends chromium ansilove fonts-dejavu-core \
  python3-pil tidy >/dev/null
unshare --net --pid --fork --kill-child true 2>/dev/null ||
  skip "score page test: no network or process namespace to be had here"

work=$(mktemp -d /tmp/kbwebXXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
python=/usr/bin/python3
[ -x "$python" ] || python=python3
timeout -k 5 240 "$python" "$(dirname "$0")/score_page.py" "$(realpath "$1")" \
  "$(realpath "$2")" "$work"
