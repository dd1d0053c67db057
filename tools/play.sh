#!/bin/sh
# Plays a local game: a scratch node directory with a local DORINFO1.DEF, the door run from there.
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
node="$here/play/node1"
mkdir -p "$node"
printf 'KABLOOM TEST BBS\r\nLocal\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n%s\r\nPlayer\r\nLocal Console\r\n1\r\n100\r\n60\r\n' \
  "${USER:-Local}" >"$node/DORINFO1.DEF"
cd "$node"
exec "$here/$build/kabloom" "$@"
