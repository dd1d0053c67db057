#!/usr/bin/env python3
"""The sysop's console of the real door: a node started as a Linux BBS starts it (the caller on a
pseudo-terminal as standard input and output, no terminal of its own) is listed and watched by
kabloom-sysop, itself on a pseudo-terminal read with pyte.

usage: console.py KABLOOM_BINARY SOURCE_DIR SYSOP_BINARY SCENARIO    (exit 0: every check held)
SCENARIO: watch (list, attach twice, F-keys, Alt-D, keys, the pauses followed, hang-up), break
(a small terminal told so, the status line at start, Ctrl-X y ends the node), quiet (/S: no status
line at start), others (run as root: another user is refused), squat (run as root: another user's
directories, sockets and processes neither hide the node nor stand in for it), flood (a console
that sends keys without end leaves the node's memory as it was)
"""
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import termios
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import STEP_SECONDS, Caller, OnPty, read_some  # noqa: E402

F1, F2, F3, F10, ALT_D, ALT_H = "\x1bOP", "\x1bOQ", "\x1bOR", "\x1b[21~", "\x1bd", "\x1bh"
CTRL_C, CTRL_X = "\x03", "\x18"
ROWS = 26  # one more than the node's screen: the console's help line


AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
NOBODY = 65534


def clean_env():
    env = {k: v for k, v in os.environ.items() if k != "KABLOOM_DATA"}
    env.update(TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


class Console(OnPty):
    """kabloom-sysop attached to a node, on a pseudo-terminal of 80 by ROWS."""

    def __init__(self, sysop, node="1", args=(), rows=ROWS):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
        self.proc = subprocess.Popen([sysop, *args, node], stdin=slave, stdout=slave,
                                     stderr=slave, env=clean_env(), start_new_session=True)
        os.close(slave)
        self.rows = rows
        self.screen = pyte.Screen(80, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""

    def read(self, timeout):
        data = read_some(self.master, timeout)
        if data is None:
            return False
        self.output += data
        self.stream.feed(data)
        return True

    def row(self, row):
        return "".join(self.screen.buffer[row - 1][c].data for c in range(80))

    def text(self):
        return "\n".join(self.row(r) for r in range(1, self.rows + 1))

    def wait_for(self, what, shows):
        deadline = time.monotonic() + STEP_SECONDS
        while not shows(self):
            if time.monotonic() > deadline or not self.read(deadline - time.monotonic()):
                if shows(self):
                    return
                raise AssertionError("console: waited for %s; its screen:\n%s" % (what, self.text()))

    def wait_row(self, row, text):
        self.wait_for("%r on row %d" % (text, row), lambda c: text in c.row(row))

    def wait_text(self, text):
        self.wait_for(repr(text), lambda c: text in c.text())

    def ended_late(self):
        return "the console did not end; its screen:\n%s" % self.text()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, env=clean_env(),
                          timeout=STEP_SECONDS, **kwargs)


def node_with_sysop(binary, sysop, args=(), prepare=None, env=None):
    """A node at its title screen, kabloom-sysop installed beside kabloom."""
    caller = Caller(binary, SOURCE_DIR, args=args, prepare=prepare, env=env)
    shutil.copy(sysop, os.path.join(caller.program_dir, "kabloom-sysop"))
    caller.expect_text("Press any key to continue")
    caller.settle()
    return caller, os.path.join(caller.program_dir, "kabloom-sysop")


def own_dir(caller):
    """The endpoints' directory of this user's nodes."""
    return os.path.join(caller.program_dir, "CONSOLE.%d" % os.geteuid())


def user_name():
    return subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()


def listing_rows(sysop, *args):
    listing = run([sysop, *args])
    check(listing.returncode == 0, "the listing failed: %r" % (listing,))
    return [line.split() for line in listing.stdout.splitlines()], listing


def watch(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop)
    consoles = []
    try:
        rows, listing = listing_rows(sysop)  # the directory of the kabloom beside it
        check(rows[0][:3] == ["Node", "User", "Caller"], "the listing's header: %r" % listing.stdout)
        check(len(rows) == 2 and rows[1][:4] == ["01", user_name(), "Pyte", "Caller"] and
              rows[1][4].isdigit() and rows[1][5] == "min", "the listing: %r" % listing.stdout)
        check(":" in rows[1][6], "the idle time: %r" % listing.stdout)

        seen = len(caller.seen)
        first = Console(sysop)
        consoles.append(first)
        first.wait_text("Press any key to continue")
        first.wait_row(ROWS, "Ctrl-X ends the node")
        # The title has no status line yet: F1 shows page 1 with the caller's name, F2 page 2.
        first.type(F1)
        first.wait_row(24, "Pyte Caller of Anytown")
        first.wait_row(24, "[Line 01]")
        first.type(F3)
        first.wait_row(25, "[Snoop ON]")
        first.type(ALT_D)
        first.wait_row(25, "[Snoop OFF]")
        first.type(ALT_D)
        first.wait_row(25, "[Snoop ON]")
        first.type(F2)
        first.wait_row(24, "BBS Name:   Kabloom Test Bbs")
        second = Console(sysop)
        consoles.append(second)
        second.wait_row(24, "BBS Name:   Kabloom Test Bbs")
        second.type(F10)
        first.wait_for("the status line hidden", lambda c: not c.row(24).strip())
        second.type(CTRL_C)
        code = second.exit_code()
        check(code == 0, "Ctrl-C left the console with %d" % code)
        check(b"the node runs on" in second.output, "leaving said: %r" % second.output[-200:])
        first.type(CTRL_X)
        first.wait_row(24, "End node 01 now? The door ends for its caller at once, with exit code 255")
        first.wait_row(25, "what comes next for the caller is the BBS's choice.   [y/N]")
        first.type("n")
        first.wait_for("the question gone", lambda c: "End node" not in c.row(24))
        caller.read(0.5)
        check(len(caller.seen) == seen,
              "the consoles sent the caller %r" % caller.seen[seen:])
        # A key typed at the console is the node's own keyboard.
        first.type(" ")
        caller.expect_text("Press any key to enter the field")
        first.wait_text("Press any key to enter the field")
        first.wait_text("\u2550" * 10)  # the opening screen's CP437 double line, as Unicode
        caller.settle()
        follows_the_pause(caller, first)
        # The caller hangs up: the console shows the end's lines (the log line, then the game
        # closing its files) while the door pauses after them, then says that the node ended,
        # and exits 0.
        os.close(caller.master)
        caller.master = os.open("/dev/null", os.O_RDONLY)
        first.wait_text("Closing game files")
        check(caller.proc.poll() is None, "the console showed the end's lines only after the pause")
        code = first.exit_code()
        check(code == 0, "the console ended with %d" % code)
        check(b"Node 01 has ended (exit code 1)." in first.output,
              "the console's last words: %r" % first.output[-200:])
        check(caller.proc.wait(STEP_SECONDS) == 1, "the node's exit code")
        left = os.listdir(own_dir(caller))
        check(left == [], "the endpoint is left behind: %r" % left)
    finally:
        for console in consoles:
            console.close()
        caller.close()


def follows_the_pause(caller, console):
    """Into the field: the game pauses after "... mines have been planted!", and the console
    shows that line while the caller still waits for what comes after the pause (what the
    caller gets more than 200 ms after the line is taken as the pause's end)."""
    planted = "mines have been planted!"
    caller.type(" ")
    caller.expect_text("Read the instructions? [y,N]: ")
    caller.settle()
    caller.type("n")
    caller.expect_text(planted)
    said = time.monotonic()
    shown = None
    while shown is None and time.monotonic() < said + STEP_SECONDS:
        ready, _, _ = select.select([caller.master, console.master], [], [], 0.02)
        if caller.master in ready:
            before = len(caller.seen)
            caller.read(0)
            check(len(caller.seen) == before or time.monotonic() < said + 0.2,
                  "the pause ended before the console showed %r; its screen:\n%s"
                  % (planted, console.text()))
        if console.master in ready:
            console.read(0)
        if planted in console.text():
            shown = time.monotonic()
    check(shown is not None, "the console never showed %r" % planted)
    print("console: %r shown %.0f ms after the caller saw it" % (planted, (shown - said) * 1000))
    caller.settle()


def past_opening(caller, console):
    """The caller past the title and the opening screen, where the game turns the status line
    on unless /S was given."""
    console.wait_text("Press any key to continue")
    caller.type(" ")
    caller.expect_text("Press any key to enter the field")
    caller.type(" ")
    caller.expect_text("Read the instructions? [y,N]: ")
    console.wait_text("Read the instructions?")
    caller.settle()


def ctrl_break(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop)
    small = Console(sysop, rows=24)
    console = Console(sysop)
    try:
        small.wait_text("The console needs a terminal of 80 columns and 25 rows or more;")
        small.wait_text("this one has 80 by 24.")
        small.type(CTRL_C)
        check(small.exit_code() == 0, "the small console did not leave")
        keys_at_80_by_25(sysop)
        past_opening(caller, console)
        console.wait_row(24, "Pyte Caller of Anytown")
        console.type(CTRL_X)
        console.wait_row(25, "[y/N]")
        console.type("y")
        code = console.exit_code()
        check(code == 0, "the console ended with %d" % code)
        check(b"Node 01 has ended (exit code 255)." in console.output,
              "the console's last words: %r" % console.output[-200:])
        check(caller.exit_code() == 255, "the node did not end as Ctrl-Break")
    finally:
        small.close()
        console.close()
        caller.close()


def keys_at_80_by_25(sysop):
    """With no row below the node's screen for the help, the console's keys are shown over the
    last row for a moment at the start, and again on Alt-H."""
    exact = Console(sysop, rows=25)
    try:
        keys = "F1-F9 status pages  F10 hides them  Alt-D snoop  Ctrl-C leave  Ctrl-X end node"
        exact.wait_row(25, keys)
        exact.wait_for("the keys gone", lambda c: keys not in c.row(25))
        exact.type(ALT_H)
        exact.wait_row(25, keys)
        exact.type(CTRL_C)
        check(exact.exit_code() == 0, "the 80 by 25 console did not leave")
    finally:
        exact.close()


def quiet(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop, args=("/S",))
    console = Console(sysop)
    try:
        past_opening(caller, console)
        console.read(0.3)
        check(not console.row(24).strip() and not console.row(25).strip(),
              "/S, yet the status line: %r" % console.row(24))
        console.type(F1)
        console.wait_row(24, "Pyte Caller of Anytown")
    finally:
        console.close()
        caller.close()


def raw_console(path, as_user=None):
    """A console of this protocol's own, connected to `path` (from a child of user `as_user`
    when given): the node's first answer."""
    if as_user is None:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        client.settimeout(STEP_SECONDS)
        client.connect(path)
        answer = client.recv(8192)
        client.close()
        return answer
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            os.setgroups([])
            os.setgid(as_user)
            os.setuid(as_user)
            os.write(write_end, raw_console(path))
        finally:
            os._exit(0)
    os.close(write_end)
    answer = b""
    while True:
        data = os.read(read_end, 8192)
        if not data:
            break
        answer += data
    os.close(read_end)
    os.waitpid(pid, 0)
    return answer


def open_to_nobody(path):
    """Lets nobody through every directory above `path`."""
    while path != "/":
        os.chmod(path, os.stat(path).st_mode | 0o011)
        path = os.path.dirname(path)


def others(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop)
    tool = None
    try:
        tool = "/tmp/kabloom-sysop-%d" % os.getpid()  # where nobody may run it
        shutil.copy(sysop, tool)
        os.chmod(tool, 0o755)
        door = ["--dir", caller.program_dir]
        open_to_nobody(caller.program_dir)
        me = user_name()
        # The listing shows nobody its own nodes only, and says whose it leaves out.
        result = run(AS_NOBODY + [tool] + door)
        check(result.returncode == 0 and "No node is running" in result.stdout,
              "nobody's listing: %r" % (result,))
        check("the nodes of %s are not listed" % me in result.stderr,
              "nobody was told %r" % result.stderr)
        result = run(AS_NOBODY + [tool] + door + ["1"])
        check(result.returncode == 1, "nobody's attach ended with %d" % result.returncode)
        check("node 01 is not running" in result.stderr and
              "the nodes of %s are not looked at" % me in result.stderr,
              "nobody was told %r" % result.stderr)
        # Even where the permissions let another user through, the node checks who it is.
        os.chmod(own_dir(caller), 0o711)
        os.chmod(os.path.join(own_dir(caller), "NODE01"), 0o777)
        answer = raw_console(os.path.join(own_dir(caller), "NODE01"), NOBODY)
        check(answer == b"ROnly the user who runs the door, and root, may attach to node 01.",
              "the node told nobody %r" % answer)
        check(caller.proc.poll() is None, "the refusal ended the node")
    finally:
        if tool and os.path.exists(tool):
            os.remove(tool)
        caller.close()


# Another user's squat, made before the door starts: its old directory CONSOLE and this user's
# name CONSOLE.uid, each with a node 01 listening, nodes 01 and 02 of its own whose frames say
# they are of "Fake", and nodes 04 to 08 of its own that never answer. Prints "ready", then one
# line for every connection it accepts.
SQUAT = r"""
import os, socket, struct, sys, select
data, uid = sys.argv[1], sys.argv[2]
frame = (b"F\x01\x01\x01" + b" \x07" * 2000 + struct.pack("<HI", 60, 0) + b"\x0202" +
         b"\x04Fake")
listeners = {}
for name, node in (("CONSOLE", "NODE01"), ("CONSOLE." + uid, "NODE01"),
                   ("CONSOLE.%d" % os.getuid(), "NODE01"), ("CONSOLE.%d" % os.getuid(), "NODE02")):
    if not os.path.isdir(os.path.join(data, name)):
        os.mkdir(os.path.join(data, name), 0o755)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.bind(os.path.join(data, name, node))
    s.listen(8)
    listeners[s] = name + "/" + node
silent = []  # nodes that never answer
for node in range(4, 9):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.bind(os.path.join(data, "CONSOLE.%d" % os.getuid(), "NODE%02d" % node))
    s.listen(8)
    silent.append(s)
print("ready", flush=True)
while True:
    ready, _, _ = select.select(list(listeners), [], [])
    for s in ready:
        c, _ = s.accept()
        print("connected " + listeners[s], flush=True)
        c.send(frame)
        c.close()
"""


def squat(binary, sysop):
    squatter = []

    def prepare(program_dir):
        # The data directory as the package makes it: its group may write it.
        os.chown(program_dir, 0, NOBODY)
        os.chmod(program_dir, 0o2775)
        open_to_nobody(program_dir)
        proc = subprocess.Popen(AS_NOBODY + [sys.executable, "-c", SQUAT, program_dir,
                                             str(os.geteuid())], stdout=subprocess.PIPE)
        squatter.append(proc)
        check(proc.stdout.readline() == b"ready\n", "the squat was not made")

    caller, sysop = node_with_sysop(binary, sysop, prepare=prepare)
    fake_root = None
    console = None
    try:
        me, data = user_name(), caller.program_dir
        taken = os.path.join(data, "CONSOLE.%d" % os.geteuid())
        # A socket of root's in nobody's directory, with root listening: a process that is
        # not the directory's user.
        nobodys = os.path.join(data, "CONSOLE.%d" % NOBODY)
        fake_root = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        fake_root.bind(os.path.join(nobodys, "NODE03"))
        os.chown(os.path.join(nobodys, "NODE03"), NOBODY, NOBODY)
        fake_root.listen(1)

        started = time.monotonic()
        rows, listing = listing_rows(sysop)
        took = time.monotonic() - started
        check([r[:4] for r in rows[1:]] == [["01", me, "Pyte", "Caller"],
                                            ["01", "nobody", "Fake", "60"],
                                            ["02", "nobody", "Fake", "60"],
                                            ["03", "nobody", "(cannot", "attach:"]] +
              [["%02d" % n, "nobody", "(busy:", "no"] for n in range(4, 9)],
              "the listing: %r" % (listing,))
        # The nodes that never answer are awaited together, not one after the other.
        check(took < 9, "the listing took %.1f s" % took)
        check("runs as user %s, not as nobody" % me in listing.stdout, "node 03: %r" % listing)
        check("left out %s: it belongs to user nobody" % taken in listing.stderr,
              "the listing's warnings: %r" % listing.stderr)
        result = run([sysop, "3"])
        check(result.returncode == 1 and "runs as user %s, not as nobody" % me in result.stderr,
              "attaching to node 03: %r" % (result,))
        result = run([sysop, "--user", "daemon", "1"])
        check(result.returncode == 1 and "node 01 is not running as daemon" in result.stderr,
              "attaching to daemon's node 01: %r" % (result,))
        result = run([sysop, "1"])
        check(result.returncode == 1 and
              "node 01 runs as %s and nobody: say which with --user" % me in result.stderr,
              "attaching to one of two nodes 01: %r" % (result,))
        console = Console(sysop, args=("--user", me))
        console.wait_text("Press any key to continue")
        console.wait_row(ROWS, "Node 01 (%s)" % me)
        # The door named the taken directory in its log and went on in one of its own.
        with open(os.path.join(data, "KABL01.ERR"), "rb") as log:
            logged = log.read().decode("cp437")
        check("Sysop console: %s: it belongs to user nobody" % taken in logged, "the log: %r" % logged)
        own = [n for n in os.listdir(data) if n.startswith("CONSOLE.%d." % os.geteuid())]
        check(len(own) == 1 and os.listdir(os.path.join(data, own[0])) == ["NODE01"],
              "the door's own directory: %r" % own)
        squatter[0].kill()
        connected = squatter[0].stdout.read().decode()
        expected = ["connected CONSOLE.%d/%s" % (NOBODY, n) for n in ("NODE01", "NODE01", "NODE02")]
        check(sorted(connected.splitlines()) == expected, "the squat's sockets got %r" % connected)
    finally:
        if console:
            console.close()
        if fake_root:
            fake_root.close()
        for proc in squatter:
            proc.kill()
            proc.wait()
        caller.close()


# Sends keys that the door reads and ignores (an extended key of no use) without end, as
# fast as the node takes them, until the given second of the monotonic clock.
FLOOD = r"""
import socket, sys, time
client = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
client.settimeout(1)
client.connect(sys.argv[1])
keys = b"K" + b"\x00\x99" * 32
end = float(sys.argv[2])
try:
    while time.monotonic() < end:
        client.send(keys)
except OSError:
    pass
"""


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def flood(binary, sysop):
    # A sanitized build holds freed memory back for a while (its quarantine): here it is
    # handed back at once, so that the peak counts only what the node keeps.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    caller, sysop = node_with_sysop(binary, sysop, env={"ASAN_OPTIONS": asan})
    flooders = []
    try:
        caller.type(" ")
        caller.expect_text("Press any key to enter the field")
        caller.type(" ")
        caller.expect_text("Read the instructions? [y,N]: ")
        caller.settle()
        before = peak_kib(caller.proc.pid)
        end = time.monotonic() + 3
        path = os.path.join(own_dir(caller), "NODE01")
        flooders = [subprocess.Popen([sys.executable, "-c", FLOOD, path, str(end)])
                    for _ in range(4)]
        time.sleep(0.5)
        caller.type("n")  # the game starts and pauses while the keys pour in
        caller.expect_text("mines have been planted!")
        for proc in flooders:
            proc.wait(STEP_SECONDS)
        grown = peak_kib(caller.proc.pid) - before
        print("flood: the node's peak memory grew by %d KiB" % grown)
        check(grown < 6144, "the flood grew the node by %d KiB" % grown)
        # The node runs on and still answers a console.
        check(caller.proc.poll() is None, "the flood ended the node")
        answer = raw_console(path)
        check(answer[:1] == b"F", "the node's answer after the flood: %r" % answer[:20])
    finally:
        for proc in flooders:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        caller.close()


def main():
    global SOURCE_DIR
    binary, SOURCE_DIR, sysop, scenario = sys.argv[1:5]
    try:
        {"watch": watch, "break": ctrl_break, "quiet": quiet, "others": others, "squat": squat,
         "flood": flood}[scenario](binary, sysop)
    except AssertionError as failure:
        print("console %s: %s" % (scenario, failure))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
