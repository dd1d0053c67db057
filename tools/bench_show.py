#!/usr/bin/env python3
"""A screen file shown by the door (kabloom_show) and by cat, each to the same kind of sink:
a pipe and a pseudo-terminal, read as fast as they come. Prints, per sink, the system calls of
the whole process (strace -f -c) and the best wall time of 40 runs each, door and cat taking turns, as
"name value unit" lines.
Usage: bench_show.py KABLOOM_SHOW SCREEN_FILE"""
import os, pty, re, subprocess, sys, tempfile, time, tty

show, screen = sys.argv[1], sys.argv[2]
RUNS = 40


def drain(fd):
    """cat as the reader, so that the sink takes bytes as fast as C can"""
    return subprocess.Popen(["cat"], stdin=fd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sink(kind):
    """(the process's stdin, its stdout, what to close after, reader thread)"""
    if kind == "pipe":
        r, w = os.pipe()
        quiet_r, quiet_w = os.pipe()  # the caller types nothing and stays
        t = drain(r)
        os.close(r)
        return quiet_r, w, [w, quiet_r], [quiet_w], t
    master, slave = pty.openpty()
    tty.setraw(slave)
    t = drain(master)
    return slave, slave, [slave], [master], t


def run(argv, kind):
    stdin, stdout, close_after, close_last, reader = sink(kind)
    start = time.perf_counter()
    subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    took = time.perf_counter() - start
    for fd in close_after:
        os.close(fd)
    reader.wait()
    for fd in close_last:
        os.close(fd)
    return took


def syscalls(argv, kind):
    with tempfile.NamedTemporaryFile(mode="r") as out:
        run(["strace", "-f", "-c", "-o", out.name] + argv, kind)
        total = [l for l in out.read().splitlines() if l.rstrip().endswith(" total")]
    return int(re.split(r"\s+", total[0].strip())[3])


for kind in ("pipe", "pty"):
    commands = (("door", [show, screen]), ("cat", ["cat", screen]))
    # The two take turns, so that a slower spell of the machine falls on both alike.
    best = {name: min(run(argv, kind) for _ in range(2)) for name, argv in commands}
    for _ in range(RUNS):
        for name, argv in commands:
            best[name] = min(best[name], run(argv, kind))
    for name, argv in commands:
        print(f"{name}_syscalls_{kind} {syscalls(argv, kind)} calls")
        print(f"{name}_wall_{kind} {best[name] * 1000:.3f} ms")
