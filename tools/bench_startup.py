#!/usr/bin/env python3
"""Start-up of the real kabloom side by side with a small C program that opens the same drop
file and writes one byte: from the spawn of each to the first byte on its standard output (for
the door the first byte of the title), alternating, median of many runs. Prints one
"name value unit" line per figure.

The door runs a local node's ordinary start: no QT_DEBUG (whose notice is followed by a pause on
purpose), the caller on standard input and output (pipes, so no sysop terminal), DORINFO1.DEF in
the current directory. Each process is killed once its first byte is in."""
import os, shutil, signal, statistics, sys, time

from bench_node import make_node, ordinary_environment

binary, reference = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 400
root, door, node = make_node(binary, "kbstart")
drop = os.path.join(node, "DORINFO1.DEF")
env = ordinary_environment()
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
