#!/usr/bin/env python3
"""Many nodes of the real kabloom on one host at once, all sharing one program directory and so
one player file, each caller on a pseudo-terminal of its own. Every caller answers each prompt
100 ms after the door has shown it, so it sends a move at most every 100 ms and never types
into one of the game's deliberate pauses (the banner after a step, the explosion, the mines
shown, the new game's set-up): what is timed is the door's own answer. It walks to the goal
(3, then 6 or 2), plays new games until the time is up, quits, views the scores and leaves.

Prints "name value unit" lines: the 99th percentile and the longest of the key-to-answer
latencies (a key's write to the first byte of its answer), the longest stall of any node on
the player file's lock, the sum of the nodes' processor time and of their peak resident
memory, and what the player file holds against what the callers saw. The lock stall comes
from strace on every node, tracing fcntl only (--seccomp-bpf: no other call is stopped): a
stall runs from a node's first refused F_OFD_SETLK to the one that takes the lock.

With --floor PROGRAM the same callers then drive that program (bench/node_floor.c: the same
prompts answered at once, no game, file or lock behind them) for as long, and the door's
latencies are also given over the floor's: what the host, the pseudo-terminals and the driver
cost is measured in the same run, so the door's share of the tail can be told from the host's.

Exits 1 when a node failed or anything was lost; timings are figures, never asserted.
Raises the pseudo-terminal and descriptor limits it needs, and puts them back.
Usage: bench_nodes.py KABLOOM_BINARY [--nodes 255] [--seconds 60] [--no-trace] [--floor PROGRAM]"""
import argparse, json, os, random, re, resource, selectors, shutil, signal, struct, sys, tempfile, time

from taunts import TAUNTS

PTY_MAX, PTY_NR, PTY_RESERVE = ("/proc/sys/kernel/pty/" + n for n in ("max", "nr", "reserve"))
SCREENS = ("KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS")
MESSAGE_ROW = b"\x1b[1;20H"  # where the taunts and questions are written
SCORE_BOX = re.compile(rb"\x1b\[15;5H(?:\x1b\[[0-9;]*m)*([ 0-9-]{8})")
THINK = 0.1  # seconds from a prompt to its answer, on average
JITTER = 0.025  # callers do not all think alike: +- this much
SPREAD = 2.0  # the nodes start one after another over this many seconds
STEP_TIMEOUT = 60.0  # no prompt for this long: the node is stuck


def read_int(path):
    with open(path) as f:
        return int(f.read())


def write_int(path, value):
    with open(path, "w") as f:
        f.write(str(value))


class Limits:
    """Enough pseudo-terminals and descriptors for `nodes`, put back by restore()."""

    def __init__(self, nodes):
        self.pty_max = None
        self.nofile = resource.getrlimit(resource.RLIMIT_NOFILE)
        want = 4 * nodes + 256
        if self.nofile[0] < want:
            hard = self.nofile[1]
            if hard != resource.RLIM_INFINITY and hard < want:
                resource.setrlimit(resource.RLIMIT_NOFILE, (want, want))  # root only
            else:
                resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
        # A devpts instance other than the first may use max - reserve of them.
        reserve = read_int(PTY_RESERVE) if os.path.exists(PTY_RESERVE) else 0
        need = read_int(PTY_NR) + nodes + 16 + reserve
        if read_int(PTY_MAX) < need:
            self.pty_max = read_int(PTY_MAX)
            write_int(PTY_MAX, need)  # root only

    def restore(self):
        if self.pty_max is not None:
            write_int(PTY_MAX, self.pty_max)
        resource.setrlimit(resource.RLIMIT_NOFILE, self.nofile)


def caller_name(i):
    return ("Bench", "Node" + "".join(chr(ord("a") + int(d)) for d in str(i)))


def set_up(binary, root, nodes):
    program = os.path.join(root, "door")
    os.makedirs(program)
    shutil.copy(binary, os.path.join(program, "kabloom"))
    for name in SCREENS:
        source = os.path.join(os.path.dirname(binary), name)
        shutil.copy(source, program)
    month = time.localtime().tm_mon
    with open(os.path.join(program, "KABLOOM.DTE"), "wb") as f:
        f.write(bytes([month, 0]))  # this month already: no reset at the first start
    for i in range(1, nodes + 1):
        node = os.path.join(root, "node%d" % i)
        os.makedirs(node)
        first, last = caller_name(i)
        with open(os.path.join(node, "DORINFO1.DEF"), "wb") as f:
            f.write(("BENCH BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                     "%s\r\n%s\r\nAnytown\r\n1\r\n100\r\n60\r\n" % (first, last)).encode())
    return program


class Node:
    def __init__(self, i, root, door, trace):
        self.i = i
        self.name = " ".join(caller_name(i)).upper()
        self.trace = os.path.join(root, "trace%d.txt" % i) if trace else None
        argv = [door, "/N%d" % i, "/P32000"]
        if trace:
            argv = ["strace", "-f", "--seccomp-bpf", "-ttt", "-T", "-e", "trace=fcntl",
                    "-e", "signal=none", "-qq", "-o", self.trace] + argv
        self.pid, self.master = os.forkpty()
        if self.pid == 0:
            try:
                null = os.open(os.devnull, os.O_WRONLY)
                os.dup2(null, 2)
                os.chdir(os.path.join(root, "node%d" % i))
                for v in ("FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM", "KABLOOM_DATA"):
                    os.environ.pop(v, None)
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        os.set_blocking(self.master, False)
        self.door_pid = None if trace else self.pid
        self.think = random.Random(i)
        self.seen = b""
        self.state = "title"
        self.due = None  # when the pending answer is to be sent
        self.answer = None
        self.sent_at = None  # the key whose answer is awaited
        self.is_move = False
        self.x = self.y = 1
        self.games = 0
        self.score = None
        self.latencies = []  # of moves, seconds
        self.longest = 0.0  # of any answer
        self.last_progress = time.monotonic()
        self.cpu = self.peak_kb = 0
        self.status = None
        self.error = None

    def find_door_pid(self):
        """The door under strace: the tracer's child."""
        if self.door_pid is None:
            try:
                with open("/proc/%d/task/%d/children" % (self.pid, self.pid)) as f:
                    kids = f.read().split()
                if kids:
                    self.door_pid = int(kids[0])
            except OSError:
                pass
        return self.door_pid

    def sample(self):
        pid = self.find_door_pid()
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak_kb = int(line.split()[1])
            with open("/proc/%d/schedstat" % pid) as f:
                self.cpu = int(f.read().split()[0]) / 1e9  # nanoseconds on a processor
        except (OSError, TypeError):
            self.error = "could not sample the door's process"

    def schedule(self, key, state, move=False):
        self.answer, self.state, self.is_move = key, state, move
        self.due = time.monotonic() + self.think.uniform(THINK - JITTER, THINK + JITTER)

    def absorb(self):
        """What the output since the last key told: games begun, the monthly score shown."""
        self.games += self.seen.count(b" mines have been planted!")
        shown = SCORE_BOX.findall(self.seen)
        if shown:
            self.score = int(shown[-1])
        self.seen = b""

    def send(self, now):
        self.absorb()
        os.write(self.master, self.answer)
        self.sent_at = time.perf_counter()
        self.due = None
        self.last_progress = now

    def on_output(self, data, woke_at, end_at):
        if self.sent_at is not None:
            took = woke_at - self.sent_at
            self.sent_at = None
            self.longest = max(self.longest, took)
            if self.is_move:
                self.latencies.append(took)
        self.seen += data
        if self.due is None:
            self.react(end_at)

    def next_move(self):
        if self.x < 6 and self.y < 5:
            key, self.x, self.y = b"3", self.x + 1, self.y + 1
        elif self.x < 6:
            key, self.x = b"6", self.x + 1
        else:
            key, self.y = b"2", self.y + 1
        return key

    def react(self, end_at):
        s = self.seen
        over = time.monotonic() >= end_at
        if self.state == "title" and b"Press any key to continue" in s:
            self.schedule(b" ", "opening")
        elif self.state == "opening" and b"Press any key to enter the field" in s:
            self.schedule(b" ", "instructions")
        elif self.state == "instructions" and b"Read the instructions? [y,N]: " in s:
            self.schedule(b"n", "play")
        elif self.state == "play":
            if b"Play another game? [Y,n]: " in s:
                self.x = self.y = 1
                self.schedule(b"N" if over else b"Y", "scores" if over else "play")
            elif b"Do you really want to quit? [Y,n]: " in s:
                self.schedule(b"Y", "play")
            else:
                at = s.rfind(MESSAGE_ROW)
                if at >= 0 and any(t in s[at:] for t in TAUNTS):
                    if over:
                        self.schedule(b"Q", "play")
                    else:
                        self.schedule(self.next_move(), "play", move=True)
        elif self.state == "scores" and b"View scores? [Y,n]: " in s:
            self.schedule(b"\r", "leaving")
        elif self.state == "leaving" and b"Press any key to continue" in s:
            self.sample()
            self.schedule(b"x", "gone")


def lock_stalls(path):
    """Longest wait of one node for the lock, in seconds: from a refused F_OFD_SETLK of a write
    lock to the one that takes it."""
    longest, since = 0.0, None
    line_re = re.compile(r"^(?:\d+\s+)?(\d+\.\d+) fcntl\(\d+, F_OFD_SETLK, \{l_type=F_WRLCK.*"
                         r"= (-?\d+).*<(\d+\.\d+)>")
    with open(path) as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            start, rc, took = float(m.group(1)), int(m.group(2)), float(m.group(3))
            if rc != 0:
                since = start if since is None else since
            else:
                longest = max(longest, start + took - (start if since is None else since))
                since = None
    return longest


def drive(numbers, total, seconds, start_node):
    """Starts the nodes of these numbers (of `total`), spread over SPREAD seconds, and runs
    them to their end; their figures as dicts."""
    sel = selectors.DefaultSelector()
    begin = time.monotonic()
    to_start = [(begin + SPREAD * (i - 1) / total, i) for i in numbers]
    end_at = begin + SPREAD + seconds
    nodes, live = [], set()
    while live or to_start:
        now = time.monotonic()
        while to_start and to_start[0][0] <= now:
            n = start_node(to_start.pop(0)[1])
            sel.register(n.master, selectors.EVENT_READ, n)
            nodes.append(n)
            live.add(n)
        due = [n.due for n in live if n.due is not None] + [t for t, _ in to_start[:1]]
        timeout = max(0.0, min(due) - now) if due else 0.5
        ready = sel.select(min(timeout, 0.5))
        woke_at = time.perf_counter()
        for key, _ in ready:
            n = key.data
            try:
                data = os.read(n.master, 65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                n.absorb()
                sel.unregister(n.master)
                os.close(n.master)
                _, status = os.waitpid(n.pid, 0)
                n.status = os.waitstatus_to_exitcode(status)
                if n.state != "gone":
                    n.error = "ended in state %s with %d" % (n.state, n.status)
                live.discard(n)
                continue
            n.last_progress = time.monotonic()
            n.on_output(data, woke_at, end_at)
        now = time.monotonic()
        for n in list(live):
            if n.due is not None and now >= n.due:
                n.send(now)
            elif now - n.last_progress > STEP_TIMEOUT:
                n.error = "stuck in state %s after %r" % (n.state, n.seen[-80:])
                os.kill(n.pid, signal.SIGKILL)
                n.last_progress = now
    return [{"i": n.i, "name": n.name, "games": n.games, "score": n.score,
             "latencies": n.latencies, "longest": n.longest, "cpu": n.cpu,
             "peak_kb": n.peak_kb, "error": n.error,
             "stall": lock_stalls(n.trace) if n.trace and os.path.exists(n.trace) else None}
            for n in nodes]


def records(program):
    with open(os.path.join(program, "KABLOOM.DAT"), "rb") as f:
        data = f.read()
    out = []
    for at in range(0, len(data) - len(data) % 66, 66):
        r = data[at:at + 66]
        name = r[1:1 + min(r[0], 35)].decode("cp437")
        score, games = struct.unpack_from("<ih", r, 55)
        out.append((name, score, games))
    return out, len(data) % 66


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--nodes", type=int, default=255)
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--no-trace", action="store_true", help="no strace, no lock stall figure")
    ap.add_argument("--floor", help="the floor program, driven the same way after the door")
    args = ap.parse_args()
    trace = shutil.which("strace") is not None and not args.no_trace
    limits = Limits(args.nodes)
    root = tempfile.mkdtemp(prefix="kbnodes")
    try:
        program = set_up(os.path.abspath(args.binary), root, args.nodes)
        results = run_nodes(args, root, os.path.join(program, "kabloom"), trace)
        report(results, program, trace, args)
        kept = all_kept(results, program)
        if args.floor:
            floor = run_nodes(args, root, os.path.abspath(args.floor), False)
            report_floor(results, floor)
            kept = kept and not any(r["error"] for r in floor)
        return 0 if kept else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
        limits.restore()


def run_nodes(args, root, door, trace):
    """Every node's caller against `door`, in drivers of their own processes, so that the
    callers' own work does not queue; the nodes' figures."""
    drivers = min(args.nodes, max(1, (os.cpu_count() or 2) // 2), 8)
    pipes = []
    for d in range(drivers):
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            mine = range(1 + d, args.nodes + 1, drivers)
            start = lambda i: Node(i, root, door, trace)
            with os.fdopen(w, "w") as out:
                json.dump(drive(mine, args.nodes, args.seconds, start), out)
            os._exit(0)
        os.close(w)
        pipes.append((pid, r))
    results = []
    for pid, r in pipes:
        with os.fdopen(r) as f:
            results += json.load(f)
        os.waitpid(pid, 0)
    return results


def report_floor(results, floor):
    """The floor's latencies, and the door's over them."""
    door_moves = [t for r in results for t in r["latencies"]]
    moves = [t for r in floor for t in r["latencies"]]
    for r in floor:
        if r["error"]:
            print("floor node %d: %s" % (r["i"], r["error"]))
    for q, name in ((0.99, "p99"), (0.5, "median")):
        door, base = percentile(door_moves, q), percentile(moves, q)
        print("floor_latency_%s %.3f ms" % (name, base * 1000))
        print("answer_over_floor_%s %.2f x" % (name, door / base if base else float("nan")))
    base = max(r["longest"] for r in floor)
    print("floor_latency_max %.3f ms" % (base * 1000))
    print("answer_over_floor_max %.2f x" % (max(r["longest"] for r in results) / base))
    print("floor_moves %d, host load average %.1f" % (len(moves), os.getloadavg()[0]))


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def report(results, program, trace, args):
    moves = [t for r in results for t in r["latencies"]]
    print("nodes %d for %g s, host load average %.1f on %d processors"
          % (args.nodes, args.seconds, os.getloadavg()[0], os.cpu_count() or 0))
    print("answer_latency_p99 %.3f ms" % (percentile(moves, 0.99) * 1000))
    print("answer_latency_median %.3f ms" % (percentile(moves, 0.5) * 1000))
    print("answer_latency_max %.3f ms" % (max(r["longest"] for r in results) * 1000))
    stalls = [r["stall"] for r in results if r["stall"] is not None]
    if trace:
        print("lock_stall_max %.3f ms" % (max(stalls, default=0.0) * 1000))
    else:
        print("lock_stall_max - ms (not traced)")
    print("nodes_cpu_sum %.2f s" % sum(r["cpu"] for r in results))
    print("nodes_peak_rss_sum %.1f MiB" % (sum(r["peak_kb"] for r in results) / 1024))
    print("nodes_peak_rss_max %.2f MiB" % (max(r["peak_kb"] for r in results) / 1024))
    print("moves %d games %d" % (len(moves), sum(r["games"] for r in results)))


def all_kept(results, program):
    """Every node ended well, and the player file holds each caller once, with the games it
    played and the monthly score it was last shown."""
    ok = True
    for r in results:
        if r["error"]:
            print("node %d: %s" % (r["i"], r["error"]))
            ok = False
    stored, torn = records(program)
    if torn:
        print("the player file ends in a torn record")
        ok = False
    by_name = {}
    for name, score, games in stored:
        if name.upper() in by_name:
            print("doubled record: %s" % name)
            ok = False
        by_name[name.upper()] = (score, games)
    for r in results:
        got = by_name.get(r["name"])
        want = (r["score"] if r["score"] is not None else 0, r["games"])
        if got != want:
            print("%s: the file holds %s, the caller saw (score, games) %s" % (r["name"], got, want))
            ok = False
    print("records %d of %d callers, %s" % (len(stored), len(results),
                                           "nothing lost" if ok else "LOST OR WRONG"))
    return ok


if __name__ == "__main__":
    sys.exit(main())
