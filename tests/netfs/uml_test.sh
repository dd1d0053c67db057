#!/bin/sh
# Nodes on two hosts sharing the door's directory over NFS v3, NFS v4.2 and SMB 3.1.1, with the
# default mount options: callers of the real door on every node at once through two mounts of
# one export (two mounts stand for two hosts, each with caches of its own: nosharecache for
# NFS, nosharesock for CIFS); their records must all be there, once each, with every game and
# point (tests/netfs/nodes.py).
#
# This host's kernel need have neither NFS nor CIFS: the test boots Debian's user-mode-linux (a
# Linux kernel that runs as a process of this host) with this host's root read-only over
# hostfs, loads the guest kernel's own modules, and runs everything in the guest: the servers
# in a network namespace of their own behind a veth pair (kernel nfsd with rpcbind, rpc.mountd
# and rpc.statd on both sides for v3's locks, grace and lease times of 10 s, the export a tmpfs
# with fsid=0 so that v4 mounts it as its root; smbd with SMB 3.1.1 as its least protocol), the
# mounts and the nodes in the guest's own. Nothing of it reaches this host's network or files
# but the test's work directory; nothing is left behind (no guest, mount or directory),
# whatever ends the test.
#
# usage: uml_test.sh KABLOOM_BINARY SOURCE_DIR [ROUNDS [NODES_PER_MOUNT [GAMES]]]
# NETFS_PROTOCOLS, when set, names the filesystems to test (default "smb3.1.1 nfs3 nfs4.2
# smb1.0"; SMB 1.0 is not supported: one caller there, whose log must say so).
# NETFS_STEP_SECONDS is how long a caller waits for each answer: 150 by default, longer than
# the door waits for the lock (two minutes, then File Lock Timeout, which fails the test), since
# on SMB 3.1.1 some of the guest's callers waited more than a minute for it at times.
set -eu

skip() {
  echo "SKIPPED: $*"
  exit 77
}

# --- In the guest: this script is its init (process 1), $2 the work directory. ---

guest_mounts() {
  mount -t proc proc /proc
  mount -t sysfs sys /sys
  mount -t tmpfs -o size=75% tmpfs /run
  mount -t tmpfs tmpfs /var/lib/nfs
  mount -t hostfs -o "$work" hostfs "$work"
  mkdir -p /var/lib/nfs/sm /var/lib/nfs/sm.bak /var/lib/nfs/v4recovery /run/uml/lib/modules /run/tmp
  touch /var/lib/nfs/etab /var/lib/nfs/rmtab /var/lib/nfs/state
  # The guest kernel's modules, for modprobe and for the kernel's own requests (the ciphers
  # of SMB 3.1.1, for one).
  mount --bind /usr/lib/uml/modules /run/uml/lib/modules
  printf '#!/bin/sh\nexec modprobe -d /run/uml "$@"\n' >/run/modprobe
  chmod +x /run/modprobe
  echo /run/modprobe >/proc/sys/kernel/modprobe
  for module in veth nfsd nfsv3 nfsv4 cifs; do modprobe -d /run/uml $module; done
}

guest_network() {
  ip link set lo up
  ip netns add kbsrv
  ip link add kbnet0 type veth peer name kbnet1 netns kbsrv
  ip addr add 10.213.9.2/24 dev kbnet0
  ip link set kbnet0 up
  ip -n kbsrv link set lo up
  ip -n kbsrv addr add 10.213.9.1/24 dev kbnet1
  ip -n kbsrv link set kbnet1 up
}

# The servers, in the namespace's own mounts with a /run of their own (rpcbind's socket).
guest_servers() {
  cat >/run/smb.conf <<EOF
[global]
server role = standalone server
server min protocol = SMB3_11
security = user
passdb backend = tdbsam:/run/samba/passdb.tdb
private dir = /run/samba
lock directory = /run/samba
state directory = /run/samba
cache directory = /run/samba
pid directory = /run/samba
ncalrpc dir = /run/samba/ncalrpc
interfaces = 10.213.9.1/24
bind interfaces only = yes
smb ports = 445
disable netbios = yes
load printers = no
printcap name = /dev/null
[kabloom]
path = /srv/kabloom/smb
read only = no
EOF
  # SMB 1.0 with unix extensions, which the door does not support: a server of its own on
  # another port, for the warning in the door's log.
  sed -e 's/^server min protocol = .*/server min protocol = NT1\nunix extensions = yes/' \
    -e 's|/run/samba|/run/samba1|' -e 's/^smb ports = .*/smb ports = 1445/' \
    -e 's|^path = .*|path = /srv/kabloom/smb1.0|' /run/smb.conf >/run/smb1.conf
  cat >/run/servers.sh <<'EOF'
set -e
conf=$(cat /run/smb.conf)
conf1=$(cat /run/smb1.conf)
mount -t tmpfs tmpfs /run
mkdir -p /run/samba/ncalrpc /run/samba1/ncalrpc
printf '%s\n' "$conf" >/run/smb.conf
printf '%s\n' "$conf1" >/run/smb1.conf
mount -t nfsd nfsd /proc/fs/nfsd
rpcbind -w
rpc.statd --no-notify
exportfs -o rw,fsid=0,no_subtree_check,insecure,no_root_squash,sync 10.213.9.0/24:/srv/kabloom
rpc.mountd 2>/dev/null
echo 10 >/proc/sys/fs/nfs/nlm_grace_period
rpc.nfsd --grace-time 10 --lease-time 10 8
printf 'kabloom\nkabloom\n' | smbpasswd -c /run/smb.conf -s -a root >/dev/null
smbd -s /run/smb.conf -D -l /run/samba
printf 'kabloom\nkabloom\n' | smbpasswd -c /run/smb1.conf -s -a root >/dev/null
smbd -s /run/smb1.conf -D -l /run/samba1
EOF
  mount -t tmpfs -o mode=0755 tmpfs /srv
  mkdir -p /srv/kabloom/nfs3 /srv/kabloom/nfs4.2 /srv/kabloom/smb /srv/kabloom/smb1.0
  ip netns exec kbsrv sh /run/servers.sh || return 1
  # The client's side of v3's locks.
  rpcbind -w
  rpc.statd --no-notify
}

guest_mount() {
  protocol=$1
  target=$2
  case $protocol in
    nfs3) mount -t nfs -o vers=3,nosharecache 10.213.9.1:/srv/kabloom/nfs3 "$target" ;;
    nfs4.2) mount -t nfs -o vers=4.2,nosharecache 10.213.9.1:/nfs4.2 "$target" ;;
    smb3.1.1)
      mount -t cifs -o vers=3.1.1,username=root,password=kabloom,nosharesock \
        //10.213.9.1/kabloom "$target"
      ;;
    smb1.0)
      mount -t cifs -o vers=1.0,port=1445,username=root,password=kabloom,nosharesock \
        //10.213.9.1/kabloom "$target"
      ;;
    *) echo "unknown protocol $protocol" && return 1 ;;
  esac
}

# The export behind each protocol's mounts, where the records are counted.
guest_export() {
  case $1 in
    smb3*) echo /srv/kabloom/smb ;;
    *) echo "/srv/kabloom/$1" ;;
  esac
}

guest_main() {
  . "$work/settings"
  guest_mounts
  guest_network
  guest_servers
  python=/usr/bin/python3
  [ -x $python ] || python=python3
  for protocol in $protocols; do
    started=$(date +%s)
    export_dir=$(guest_export "$protocol")
    rm -rf "${export_dir:?}"/*
    mkdir -p "/run/$protocol/host1" "/run/$protocol/host2"
    code=0
    for host in host1 host2; do
      guest_mount "$protocol" "/run/$protocol/$host" || code=$?
    done
    grep -E " (nfs|nfs4|cifs) " /proc/mounts | sed 's/,password=[^,]*//' | cut -d' ' -f1-4
    if [ $code = 0 ] && [ $protocol = smb1.0 ]; then
      # Unsupported: one caller through one mount, and the door's log must say why.
      TMPDIR=/run/tmp NETFS_STEP_SECONDS=$step_seconds timeout -k 5 "$round_limit" $python "$source_dir/tests/netfs/nodes.py" \
        "$binary" "$source_dir" 1 1 1 "$export_dir/KABLOOM.DAT" "/run/$protocol/host1" || code=$?
      grep -a "is on SMB 1.0" "$export_dir/KABL01.ERR" | head -1 | grep . || {
        echo "KABL01.ERR names no SMB 1.0"
        code=1
      }
    elif [ $code = 0 ]; then
      TMPDIR=/run/tmp NETFS_STEP_SECONDS=$step_seconds timeout -k 5 "$round_limit" $python "$source_dir/tests/netfs/nodes.py" \
        "$binary" "$source_dir" "$rounds" "$nodes" "$games" "$export_dir/KABLOOM.DAT" \
        "/run/$protocol/host1" "/run/$protocol/host2" || code=$?
    fi
    for host in host1 host2; do
      umount "/run/$protocol/$host" 2>/dev/null || umount -l "/run/$protocol/$host" || true
    done
    echo "$protocol: $(($(date +%s) - started)) s in the guest, exit code $code"
    echo "$protocol $code" >>"$work/results"
  done
}

if [ "${1:-}" = --guest ]; then
  work=$2
  export PATH=/usr/sbin:/usr/bin:/sbin:/bin
  # Whatever happens, the guest powers off: process 1 must not end.
  guest_main || echo "the guest's set-up failed (exit code $?)"
  sync
  echo o >/proc/sysrq-trigger
  sleep 60
  exit 0
fi

# --- On this host ---

[ $# -ge 2 ] || { echo "usage: $0 KABLOOM_BINARY SOURCE_DIR [ROUNDS [NODES_PER_MOUNT [GAMES]]]"; exit 2; }
[ "$(id -u)" = 0 ] || skip "NFS and SMB test: needs root (packages, the guest's mounts and servers)"
[ "$(uname -m)" = x86_64 ] || skip "NFS and SMB test: user-mode-linux here is for x86_64 only"
packages="user-mode-linux nfs-kernel-server nfs-common rpcbind samba cifs-utils kmod iproute2"
sh "$2/tools/ensure-packages.sh" --no-install-recommends $packages >/dev/null 2>&1 ||
  skip "NFS and SMB test: cannot install $packages"
[ -d /usr/lib/uml/modules ] || skip "NFS and SMB test: no modules for user-mode-linux"

# The guest's memory is a file that user-mode-linux maps: a tmpfs (/dev/shm) holds it best.
memory=1024
memory_dir=
for dir in /dev/shm "${TMPDIR:-/tmp}"; do
  # The guest runs code from that memory.
  findmnt -no OPTIONS --target "$dir" 2>/dev/null | grep -qw noexec && continue
  room=$(df -Pk "$dir" 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$room" ] && [ "$room" -gt $((memory * 1024 + 65536)) ] &&
    memory_dir=$(mktemp -d "$dir/kbumlmemXXXXXX" 2>/dev/null); then
    break
  fi
  memory_dir=
done
[ -n "$memory_dir" ] ||
  skip "NFS and SMB test: no room for the guest's ${memory} MiB where it may run code (/dev/shm, /tmp)"

binary=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d /tmp/kbumlXXXXXX)
guest=
teardown() {
  # The guest's processes are all in the process group that setsid gave it.
  if [ -n "$guest" ]; then
    kill -s KILL -- "-$guest" 2>/dev/null || true
    wait "$guest" 2>/dev/null || true
  fi
  rm -rf "$work" "$memory_dir"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP

protocols=${NETFS_PROTOCOLS:-smb3.1.1 nfs3 nfs4.2 smb1.0}
rounds=${3:-2}
nodes=${4:-12}
games=${5:-2}
round_limit=400  # seconds for one protocol's rounds: the whole stays within CTest's limit
cat >"$work/settings" <<EOF
protocols="$protocols"
binary="$binary"
source_dir="$source_dir"
rounds=$rounds
nodes=$nodes
games=$games
round_limit=$round_limit
step_seconds=${NETFS_STEP_SECONDS:-150}
EOF
printf '#!/bin/sh\nexec /bin/sh %s --guest %s\n' "$(realpath "$0")" "$work" >"$work/init"
chmod +x "$work/init"
started=$(date +%s)
limit=$((60 + $(echo $protocols | wc -w) * (round_limit + 30)))
TMPDIR=$memory_dir setsid linux.uml mem=${memory}M root=/dev/root rootfstype=hostfs rootflags=/ ro \
  init="$work/init" uml_dir="$work" con=null con0=null,fd:1 quiet </dev/null 2>&1 &
guest=$!
while kill -0 "$guest" 2>/dev/null && [ $(($(date +%s) - started)) -lt $limit ]; do
  # Until the guest has ended and been waited for, kill -0 finds it.
  case $(ps -o stat= -p "$guest") in Z*) break ;; esac
  sleep 1
done
teardown_guest=$guest
guest=
kill -s KILL -- "-$teardown_guest" 2>/dev/null || true
wait "$teardown_guest" 2>/dev/null || true
echo "NFS and SMB test: $(($(date +%s) - started)) s"
code=0
for protocol in $protocols; do
  result=$(grep "^$protocol " "$work/results" 2>/dev/null | cut -d' ' -f2)
  [ "$result" = 0 ] || { echo "$protocol: failed (${result:-no result})"; code=1; }
done
exit $code
