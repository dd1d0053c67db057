#!/usr/bin/env python3
"""The real kabloom with a remote caller on a pseudo-terminal: processor time while idle at a
prompt, the delay from a move key to the first byte of its answer, and the peak resident
memory of a whole game. Prints one "name value unit" line per figure.

A move is typed only once the door sits in its key wait (the taunt shown, the line quiet), so
that none of the game's deliberate pauses is counted; the answer must begin with the cursor
sequence that erases the marker. Games lost to a mine are followed by new ones."""
import os, pty, select, shutil, sys, time

from bench_node import make_node, ordinary_environment

from taunts import TAUNTS

binary = sys.argv[1]
idle_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
root, door, node = make_node(binary, "kbbench")

pid, master = pty.fork()
if pid == 0:
    os.chdir(node)
    fd = os.open(os.devnull, os.O_WRONLY); os.dup2(fd, 2)
    os.execve(os.path.join(door, "kabloom"), [os.path.join(door, "kabloom")],
              ordinary_environment())

seen = b""
peak_kb = 0

def sample_memory():
    global peak_kb
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak_kb = max(peak_kb, int(line.split()[1]))
    except OSError:
        pass

def expect(text, timeout=20.0):
    global seen
    deadline = time.monotonic() + timeout
    while text.encode() not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.exit(f"timed out waiting for {text!r}")
        r, _, _ = select.select([master], [], [], left)
        if r:
            seen += os.read(master, 65536)
        sample_memory()
    seen = seen[seen.index(text.encode()) + len(text):]

def pump(seconds):
    global seen
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        r, _, _ = select.select([master], [], [], left)
        if r:
            seen += os.read(master, 65536)
        sample_memory()

def cpu_seconds():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

MOVES = 40

def await_move_prompt(timeout=30.0):
    """Until a taunt has been shown and nothing more came for a while: the door waits for a
    key. Returns False when the game ended instead."""
    global seen
    deadline = time.monotonic() + timeout
    while True:
        if b"Play another game?" in seen:
            return False
        marker = seen.rfind(b"\x1b[1;20H")
        if marker >= 0 and any(t in seen[marker:] for t in TAUNTS):
            break
        if time.monotonic() > deadline:
            sys.exit("timed out waiting for a move prompt")
        pump(0.02)
    while True:  # quiet for 150 ms
        r, _, _ = select.select([master], [], [], 0.15)
        if not r:
            seen = b""
            return True
        seen += os.read(master, 65536)

def first_answer(key):
    """Seconds from writing key to the first byte of its answer, and those first bytes."""
    global seen
    start = time.perf_counter()
    os.write(master, key)
    select.select([master], [], [], 5.0)
    took = time.perf_counter() - start
    first = os.read(master, 65536)
    seen += first
    return took, first

expect("Press any key to continue")
# Idle at the title's key prompt.
before, start = cpu_seconds(), time.monotonic()
time.sleep(idle_seconds)
idle = (cpu_seconds() - before) / (time.monotonic() - start)
os.write(master, b" ")
expect("Press any key to enter the field"); os.write(master, b" ")
expect("Read the instructions? [y,N]: "); os.write(master, b"n")
latencies = []
games = 1
keys = [b"6", b"4"]  # right from the start and back: always on the board
while len(latencies) < MOVES:
    if not await_move_prompt():
        expect("Play another game? [Y,n]: ", 30); os.write(master, b"Y")
        games += 1
        keys = [b"6", b"4"]
        continue
    took, first = first_answer(keys[0])
    keys.reverse()
    if not first.startswith(b"\x1b["):
        sys.exit(f"a move answered with {first[:20]!r}, not the marker's cursor sequence")
    latencies.append(took)
pump(4.0)  # the last move's banners; a mine may end the game here
if b"Play another game?" not in seen:
    os.write(master, b"Q"); expect("Do you really want to quit? [Y,n]: "); os.write(master, b"Y")
expect("Play another game? [Y,n]: ", 30); os.write(master, b"N")
expect("View scores? [Y,n]: "); os.write(master, b"\r")
expect("Press any key to continue"); sample_memory(); os.write(master, b"x")
try:
    while True:
        r, _, _ = select.select([master], [], [], 5.0)
        if not r or not os.read(master, 65536):
            break
except OSError:
    pass
_, status = os.waitpid(pid, 0)
latencies.sort()
ms = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000
print(f"idle_cpu_per_wall {idle:.6f} s/s")
print(f"answer_latency_median {ms(0.5):.3f} ms")
print(f"answer_latency_p90 {ms(0.9):.3f} ms")
print(f"answer_latency_max {latencies[-1]*1000:.3f} ms")
print(f"answer_moves {len(latencies)} in {games} games")
print(f"peak_rss {peak_kb/1024:.2f} MiB")
shutil.rmtree(root)
