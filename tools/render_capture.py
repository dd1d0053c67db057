#!/usr/bin/env python3
"""Plays a short game of the real door as a remote caller on a pseudo-terminal and writes
every byte the caller received to OUT, then the offset (in bytes) where the moves ended to
OUT.mark. The caller answers the title, declines the instructions, makes MOVES and quits.

usage: render_capture.py KABLOOM_BINARY OUT [MOVES]
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

STEP_SECONDS = 20
DATA = ("KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS")
MOVES = {"1": (-1, 1), "2": (0, 1), "3": (1, 1), "4": (-1, 0), "6": (1, 0),
         "7": (-1, -1), "8": (0, -1), "9": (1, -1)}
SGR = rb"(\x1b\[[0-9;]*m)*"
TAUNT = rb"\x1b\[1;20H" + SGR + b" " * 58 + rb"\x1b\[1;20H" + SGR + rb" \w"
DORINFO = ("KABLOOM DEMO BBS\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
           "Demo\r\nCaller\r\nAnytown\r\n1\r\n100\r\n60\r\n")


class Caller:
    def __init__(self, binary, root):
        program = os.path.join(root, "door")
        node = os.path.join(root, "node1")
        os.makedirs(program)
        os.makedirs(node)
        shutil.copy(binary, os.path.join(program, "kabloom"))
        here = os.path.dirname(os.path.abspath(__file__))
        for name in DATA:
            source = os.path.join(os.path.dirname(binary), name)
            if not os.path.exists(source):
                source = os.path.join(here, "..", "data", name)
            shutil.copy(source, program)
        with open(os.path.join(node, "DORINFO1.DEF"), "w", newline="") as f:
            f.write(DORINFO)
        self.master, slave = pty.openpty()
        env = {k: v for k, v in os.environ.items()
               if k not in ("FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM")}
        self.proc = subprocess.Popen([os.path.join(program, "kabloom")], cwd=node,
                                     stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                     env=env, start_new_session=True)
        os.close(slave)
        self.seen = b""
        self.mark = 0

    def expect(self, text):
        text = text.encode("cp437")
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            at = self.seen.find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                raise SystemExit("render_capture: no %r; got %r" % (text, self.seen[-300:]))

    def expect_any(self, *patterns):
        """Index of the first pattern (a bytes regex) found after the mark."""
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            found = [(m.end(), i) for i, p in enumerate(patterns)
                     for m in [re.compile(p).search(self.seen, self.mark)] if m]
            if found:
                self.mark, index = min(found)
                return index
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                raise SystemExit("render_capture: none of %r; got %r" % (patterns, self.seen[-300:]))

    def settle(self, quiet=0.3):
        """Reads until nothing has arrived for `quiet` seconds: the door waits for a key."""
        size = -1
        while size != len(self.seen):
            size = len(self.seen)
            self.read(quiet)

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.seen += data
        return bool(data)

    def type(self, keys):
        os.write(self.master, keys.encode("ascii"))

    def finish(self):
        deadline = time.monotonic() + STEP_SECONDS
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
        return self.proc.wait()


def play(binary, moves):
    """One run: (the caller's bytes, where the moves ended, whether every move was safe)."""
    with tempfile.TemporaryDirectory(prefix="kbrender") as root:
        caller = Caller(os.path.abspath(binary), root)
        try:
            caller.expect("Press any key to continue")
            caller.type(" ")
            caller.expect("Press any key to enter the field")
            caller.type(" ")
            caller.expect("Read the instructions? [y,N]: ")
            caller.type("n")
            caller.expect("mines have been planted!")
            caller.expect("\x1b[1;20H")  # the first taunt
            safe = True
            x, y = 1, 1
            for key in moves:
                dx, dy = MOVES[key]
                x, y = x + dx, y + dy
                caller.type(key)
                # The square marked as visited and the next taunt, or the mines shown.
                visited = rb"\x1b\[%d;%dH" % (4 * y, 10 * x + 10) + SGR + b"    X    "
                if caller.expect_any(visited, rb"Here is where the mines were planted") == 1:
                    safe = False
                    break
                caller.expect_any(TAUNT)
                caller.settle()
            if safe:
                moves_end = len(caller.seen)
                caller.type("Q")
                caller.expect("[Y,n]: ")
                caller.type("Y")
            caller.expect("Play another game? [Y,n]: ")
            if not safe:
                moves_end = caller.mark
            caller.type("N")
            caller.expect("View scores? [Y,n]: ")
            caller.type("N")
            code = caller.finish()
        finally:
            if caller.proc.poll() is None:
                caller.proc.kill()
                caller.proc.wait()
    if code != 0:
        raise SystemExit("render_capture: the door ended with %d" % code)
    return caller.seen, moves_end, safe


def main():
    binary, out = sys.argv[1], sys.argv[2]
    moves = sys.argv[3] if len(sys.argv) > 3 else "363"
    # The mines fall where they will: a few tries give a picture of a game under way.
    for _ in range(12):
        seen, moves_end, safe = play(binary, moves)
        if safe:
            break
    with open(out, "wb") as f:
        f.write(seen)
    with open(out + ".mark", "w") as f:
        f.write("%d\n" % moves_end)


if __name__ == "__main__":
    main()
