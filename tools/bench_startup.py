#!/usr/bin/env python3
"""Start-up of the real kabloom side by side with a small C program that opens the same drop
file and writes one byte: from the spawn of each to the first byte on its standard output (for
the door the first byte of the title), alternating, median of many runs. Prints one
"name value unit" line per figure.

The door runs a local node's ordinary start: no QT_DEBUG (whose notice is followed by a pause on
purpose), the caller on standard input and output (pipes, so no sysop terminal), DORINFO1.DEF in
the current directory. Each process is killed once its first byte is in."""
import os, shutil, signal, statistics, sys, tempfile, time

binary, reference = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 400
root = tempfile.mkdtemp(prefix="kbstart")
door, node = os.path.join(root, "door"), os.path.join(root, "node1")
os.makedirs(door); os.makedirs(node)
shutil.copy(binary, door)
for name in ("KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"):
    shutil.copy(os.path.join(os.path.dirname(binary), name), door)
drop = os.path.join(node, "DORINFO1.DEF")
with open(drop, "wb") as f:
    f.write(b"BENCH BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
            b"john\r\nSMITH\r\nAnytown\r\n1\r\n100\r\n60\r\n")
env = {k: v for k, v in os.environ.items()
       if k not in ("FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM", "KABLOOM_DATA")}
os.chdir(node)


def first_byte_ms(argv):
    out_r, out_w = os.pipe()
    in_r, in_w = os.pipe()  # kept open: no hang-up while the door starts
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_DUP2, in_r, 0), (os.POSIX_SPAWN_DUP2, out_w, 1)])
    os.close(out_w); os.close(in_r)
    byte = os.read(out_r, 1)
    took = time.perf_counter_ns() - start
    os.kill(pid, signal.SIGKILL); os.waitpid(pid, 0)
    os.close(out_r); os.close(in_w)
    if not byte:
        sys.exit(f"{argv[0]} wrote nothing")
    return took / 1e6


door_ms, ref_ms = [], []
for _ in range(runs):
    door_ms.append(first_byte_ms([os.path.join(door, "kabloom")]))
    ref_ms.append(first_byte_ms([reference, drop]))
d, r = statistics.median(door_ms), statistics.median(ref_ms)
print(f"startup_door {d:.3f} ms")
print(f"startup_reference {r:.3f} ms")
print(f"startup_ratio {d / r:.2f}")
shutil.rmtree(root)
