#!/bin/sh
# A league of four boards over FTN mail: a hub and three members, each board in a network
# namespace of its own with Debian's binkd (a session password per link, and at the hub an
# inbox per node), callers of the real door on every board, then kabloom-league's send, binkd's
# polls and toss until every board's league list holds every board's players. Then the faults a
# league meets: the hub down for a round, a packet delivered twice (binkd's renamed copies), an
# old one replayed, a damaged one, one from a system that is no member, one a member sends in
# another member's name, and a month change (league.py says what each asserts).
#
# The boards' namespaces hang off a bridge in a namespace of its own; every address exists only
# inside these namespaces. Nothing is left behind: no binkd, door, namespace or directory,
# whatever ends the test.
#
# usage: league_test.sh KABLOOM_BINARY KABLOOM_LEAGUE_BINARY SOURCE_DIR
set -eu

skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ $# -eq 3 ] || { echo "usage: $0 KABLOOM_BINARY KABLOOM_LEAGUE_BINARY SOURCE_DIR"; exit 2; }
[ "$(id -u)" = 0 ] || skip "league test: needs root (packages, network namespaces, binkd)"
sh "$3/tools/ensure-packages.sh" --no-install-recommends binkd iproute2 faketime >/dev/null
# Every binkd runs in a namespace of the test's own with a configuration of its own: a daemon
# the package may have started on this host meets none of its ports or files.
binkd=$(command -v binkd)

door=$(realpath "$1")
league=$(realpath "$2")
source_dir=$(realpath "$3")
prefix=kl$$
boards="hub a b c x"
work=$(mktemp -d /tmp/kblgXXXXXX)
driver=
teardown() {
  if [ -n "$driver" ]; then
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
  fi
  # Every process in these namespaces is one this test started: binkd and any door or
  # kabloom-league still running.
  for ns in $boards; do
    for signal in TERM KILL; do
      pids=$(ip netns pids "$prefix$ns" 2>/dev/null || true)
      [ -n "$pids" ] || break
      kill -s $signal $pids 2>/dev/null || true
      for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ -z "$(ip netns pids "$prefix$ns" 2>/dev/null || true)" ] && break
        sleep 0.2
      done
    done
  done
  for ns in $boards br; do
    ip netns del "$prefix$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP
# A bridge in a namespace of its own, each board's namespace linked to it by a veth pair.
network() {
  ip -n "${prefix}br" link add br0 type bridge || return 1
  ip -n "${prefix}br" link set br0 up || return 1
  host=1
  for ns in $boards; do
    ip netns add "$prefix$ns" || return 1
    ip -n "$prefix$ns" link set lo up || return 1
    ip -n "${prefix}br" link add "v$ns" type veth peer name eth0 netns "$prefix$ns" || return 1
    ip -n "${prefix}br" link set "v$ns" master br0 up || return 1
    ip -n "$prefix$ns" addr add "10.213.18.$host/24" dev eth0 || return 1
    ip -n "$prefix$ns" link set eth0 up || return 1
    host=$((host + 1))
  done
}
ip netns add "${prefix}br" 2>/dev/null || skip "league test: no network namespace to be had here"
network 2>/dev/null || skip "league test: no bridge or veth links in a network namespace here"
started=$(date +%s)
code=0
# In the background, so that a signal to this script ends it at once; its temporary
# directories (the callers' program directories too) inside the work directory.
TMPDIR=$work timeout -k 5 300 python3 "$(dirname "$(realpath "$0")")/league.py" "$door" \
  "$league" "$source_dir" "$work" "$prefix" "$binkd" &
driver=$!
wait $driver || code=$?
driver=
echo "league test: $(($(date +%s) - started)) s"
exit $code
