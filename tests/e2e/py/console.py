#!/usr/bin/env python3
"""The sysop's console of the real door: a node started as a Linux BBS starts it (the caller on a
pseudo-terminal as standard input and output, no terminal of its own) is listed and watched by
kabloom-sysop, itself on a pseudo-terminal read with pyte.

usage: console.py KABLOOM_BINARY SOURCE_DIR SYSOP_BINARY SCENARIO    (exit 0: every check held)
SCENARIO: watch (list, attach twice, F-keys, Alt-D, keys, hang-up), break (a small terminal told
so, the status line at start, Ctrl-X y ends the node), quiet (/S: no status line at start), others
(run as root: another user is refused)
"""
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import sys
import termios
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import STEP_SECONDS, Caller, OnPty, read_some  # noqa: E402

F1, F2, F3, F10, ALT_D = "\x1bOP", "\x1bOQ", "\x1bOR", "\x1b[21~", "\x1bd"
CTRL_C, CTRL_X = "\x03", "\x18"
ROWS = 26  # one more than the node's screen: the console's help line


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


def node_with_sysop(binary, sysop, args=()):
    """A node at its title screen, kabloom-sysop installed beside kabloom."""
    caller = Caller(binary, SOURCE_DIR, args=args)
    shutil.copy(sysop, os.path.join(caller.program_dir, "kabloom-sysop"))
    caller.expect_text("Press any key to continue")
    caller.settle()
    return caller, os.path.join(caller.program_dir, "kabloom-sysop")


def watch(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop)
    consoles = []
    try:
        listing = run([sysop])  # the directory of the kabloom beside it
        check(listing.returncode == 0, "the listing failed: %r" % (listing,))
        rows = [line.split() for line in listing.stdout.splitlines()]
        check(rows[0][:2] == ["Node", "Caller"], "the listing's header: %r" % listing.stdout)
        check(len(rows) == 2 and rows[1][:3] == ["01", "Pyte", "Caller"] and
              rows[1][3].isdigit() and rows[1][4] == "min", "the listing: %r" % listing.stdout)
        check(":" in rows[1][5], "the idle time: %r" % listing.stdout)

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
        first.wait_row(25, "End node 01 as Ctrl-Break does")
        first.type("n")
        first.wait_for("the question gone", lambda c: "End node" not in c.row(25))
        caller.read(0.5)
        check(len(caller.seen) == seen,
              "the consoles sent the caller %r" % caller.seen[seen:])
        # A key typed at the console is the node's own keyboard.
        first.type(" ")
        caller.expect_text("Press any key to enter the field")
        first.wait_text("Press any key to enter the field")
        first.wait_text("\u2550" * 10)  # the opening screen's CP437 double line, as Unicode
        caller.settle()
        # The caller hangs up: the console says that the node ended, and exits 0.
        os.close(caller.master)
        caller.master = os.open("/dev/null", os.O_RDONLY)
        code = first.exit_code()
        check(code == 0, "the console ended with %d" % code)
        check(b"Node 01 has ended (exit code 1)." in first.output,
              "the console's last words: %r" % first.output[-200:])
        check(caller.proc.wait(STEP_SECONDS) == 1, "the node's exit code")
        left = os.listdir(os.path.join(caller.program_dir, "CONSOLE"))
        check(left == [], "the endpoint is left behind: %r" % left)
    finally:
        for console in consoles:
            console.close()
        caller.close()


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


def others(binary, sysop):
    caller, sysop = node_with_sysop(binary, sysop)
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    tool = None
    try:
        tool = "/tmp/kabloom-sysop-%d" % os.getpid()  # where nobody may run it
        shutil.copy(sysop, tool)
        os.chmod(tool, 0o755)
        door = ["--dir", caller.program_dir]
        # The endpoint's directory is the door user's alone.
        for args in (door, door + ["1"]):
            result = run(as_nobody + [tool] + args)
            check(result.returncode == 1, "nobody's %r ended with %d" % (args, result.returncode))
            check("Permission denied" in result.stderr and "root, may" in result.stderr,
                  "nobody was told %r" % result.stderr)
        # Even where the permissions let another user through, the node checks who it is.
        path = caller.program_dir
        while path != "/":
            os.chmod(path, os.stat(path).st_mode | 0o011)
            path = os.path.dirname(path)
        os.chmod(os.path.join(caller.program_dir, "CONSOLE"), 0o711)
        os.chmod(os.path.join(caller.program_dir, "CONSOLE", "NODE01"), 0o777)
        result = run(as_nobody + [tool] + door + ["1"])
        check(result.returncode == 1, "nobody attached: %r" % (result,))
        check("refused the console: Only the user who runs the door, and root, may attach to "
              "node 01." in result.stderr, "the node told nobody %r" % result.stderr)
        check(caller.proc.poll() is None, "the refusal ended the node")
    finally:
        if tool and os.path.exists(tool):
            os.remove(tool)
        caller.close()


def main():
    global SOURCE_DIR
    binary, SOURCE_DIR, sysop, scenario = sys.argv[1:5]
    try:
        {"watch": watch, "break": ctrl_break, "quiet": quiet, "others": others}[scenario](binary, sysop)
    except AssertionError as failure:
        print("console %s: %s" % (scenario, failure))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
