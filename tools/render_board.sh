#!/bin/sh
# Renders the board as a caller sees it into a PNG: plays a short game of the real door on a
# pseudo-terminal, keeps the bytes the caller received from the last screen clear before the
# board up to the end of the moves, and draws them with ansilove (CP437, 80 columns).
#   tools/render_board.sh [BINARY] [OUT.png] [MOVES]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build/kabloom}
out=${2:-$here/docs/board.png}
moves=${3:-363}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
command -v ansilove >/dev/null || { echo "render_board: ansilove is not installed" >&2; exit 1; }
work=$(mktemp -d /tmp/kbboardXXXXXX)
trap 'rm -rf "$work"' EXIT
"$python" "$here/tools/render_capture.py" "$binary" "$work/caller.bin" "$moves"
"$python" "$here/tools/render_cut.py" "$work/caller.bin" "$(cat "$work/caller.bin.mark")" \
  "$work/board.ans"
ansilove -q -c 80 -o "$out" "$work/board.ans"
echo "render_board: wrote $out"
