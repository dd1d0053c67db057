#!/bin/sh
# Nodes on two hosts sharing the door's directory over GlusterFS: one volume of one brick,
# mounted twice through FUSE with the default options (two mounts stand for two hosts), and
# callers of the real door on every node at once through both mounts; their records must all
# be there, once each, with every game and point.
#
# Everything runs in a network namespace of its own: glusterd refuses a loopback brick
# address, so the brick server listens on a veth address that exists only in that namespace,
# and the mounts live in that namespace's own mount table. Nothing is left behind: no mount,
# daemon, namespace or volume, whatever ends the test.
#
# usage: gluster_test.sh KABLOOM_BINARY SOURCE_DIR [ROUNDS [NODES_PER_MOUNT [GAMES]]]
# GLUSTER_MOUNT_OPTIONS, when set, is passed to both mounts (-o) to compare options.
set -eu

skip() {
  echo "SKIPPED: $*"
  exit 77
}

if [ "${1:-}" = --inside ]; then
  # In the namespace: $2 the work directory, then the arguments of the driver.
  work=$2
  shift 2
  volume=kabloom
  address=10.213.7.1
  inside_teardown() {
    for m in "$work/host1" "$work/host2"; do
      mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    if [ -f "$work/glusterd.pid" ]; then
      gluster --mode=script volume stop "$volume" force >/dev/null 2>&1 || true
      gluster --mode=script volume delete "$volume" >/dev/null 2>&1 || true
    fi
  }
  trap inside_teardown EXIT
  ip link set lo up
  ip link add kbgl0 type veth peer name kbgl1
  ip addr add "$address/24" dev kbgl0
  ip link set kbgl0 up
  ip link set kbgl1 up
  # glusterd's state, sockets and logs in the work directory, seen only from this namespace:
  # its socket /run/glusterd.socket and the pid files would otherwise meet another glusterd.
  mkdir -p "$work/state" "$work/run/gluster" "$work/log" "$work/brick" "$work/host1" \
    "$work/host2" /var/lib/glusterd /var/log/glusterfs
  mount --bind "$work/state" /var/lib/glusterd
  mount --bind "$work/run" /run
  mount --bind "$work/log" /var/log/glusterfs
  sed "s|/var/lib/glusterd|$work/state|" /etc/glusterfs/glusterd.vol >"$work/glusterd.vol"
  glusterd -f "$work/glusterd.vol" -p "$work/glusterd.pid"
  tries=0
  until gluster --mode=script volume list >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "glusterd did not answer"; exit 1; }
    sleep 0.1
  done
  gluster --mode=script volume create "$volume" "$address:$work/brick" force >/dev/null
  gluster --mode=script volume start "$volume" >/dev/null
  for m in "$work/host1" "$work/host2"; do
    mount -t glusterfs ${GLUSTER_MOUNT_OPTIONS:+-o "$GLUSTER_MOUNT_OPTIONS"} \
      "$address:/$volume" "$m"
  done
  grep " fuse.glusterfs " /proc/mounts | sed "s|$work/||"
  timeout -k 5 480 python3 "$(dirname "$0")/nodes.py" "$@" "$work/brick/KABLOOM.DAT" \
    "$work/host1" "$work/host2"
  exit $?
fi

[ $# -ge 2 ] || { echo "usage: $0 KABLOOM_BINARY SOURCE_DIR [ROUNDS [NODES_PER_MOUNT [GAMES]]]"; exit 2; }
[ "$(id -u)" = 0 ] || skip "GlusterFS test: needs root (packages, namespace, glusterd, FUSE mounts)"
grep -qw fuse /proc/filesystems || modprobe fuse 2>/dev/null || true
grep -qw fuse /proc/filesystems && [ -c /dev/fuse ] && (exec 3<>/dev/fuse) 2>/dev/null ||
  skip "GlusterFS test: no FUSE here (/dev/fuse)"
sh "$2/tools/ensure-packages.sh" --no-install-recommends glusterfs-server glusterfs-client \
  iproute2 >/dev/null

binary=$(realpath "$1")
source_dir=$(realpath "$2")
namespace=kbgl$$
work=$(mktemp -d /tmp/kbglXXXXXX)
teardown() {
  # Every process in the namespace is one this test started: glusterd, the brick, the mounts'
  # clients and any door still running.
  for signal in TERM KILL; do
    pids=$(ip netns pids "$namespace" 2>/dev/null || true)
    [ -n "$pids" ] || break
    kill -s $signal $pids 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      [ -z "$(ip netns pids "$namespace" 2>/dev/null || true)" ] && break
      sleep 0.3
    done
  done
  ip netns del "$namespace" 2>/dev/null || true
  rm -rf "$work"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP
ip netns add "$namespace" 2>/dev/null || skip "GlusterFS test: no network namespace to be had here"
started=$(date +%s)
code=0
ip netns exec "$namespace" sh "$(realpath "$0")" --inside "$work" "$binary" "$source_dir" \
  "${3:-3}" "${4:-12}" "${5:-2}" || code=$?
echo "GlusterFS test: $(($(date +%s) - started)) s"
exit $code
