"""A remote caller of the real door: a temporary program directory with the binary and its
screens, a node directory with a DORINFO1.DEF, and the door on a pseudo-terminal whose other
end this class reads and types into. Every wait has a deadline."""
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time

STEP_SECONDS = 20
SCREENS = ("KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS")
SGR = rb"(\x1b\[[0-9;]*m)*"


def dorinfo(first, last, bbs):
    return ("%s\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
            "%s\r\n%s\r\nAnytown\r\n1\r\n100\r\n60\r\n" % (bbs, first, last))


def door_dirs(binary, source_dir, drop_file, program_files=None):
    """A temporary root with the program directory (the binary, its screens and
    `program_files`, a name to bytes) and a node directory holding DORINFO1.DEF;
    (root, program_dir, node_dir)."""
    root = tempfile.mkdtemp(prefix="kbpy")
    program_dir = os.path.join(root, "door")
    node = os.path.join(root, "node1")
    os.makedirs(program_dir)
    os.makedirs(node)
    shutil.copy(binary, os.path.join(program_dir, "kabloom"))
    for name in SCREENS:
        source = os.path.join(os.path.dirname(binary), name)
        if not os.path.exists(source):
            source = os.path.join(source_dir, "data", name)
        shutil.copy(source, program_dir)
    for name, data in (program_files or {}).items():
        with open(os.path.join(program_dir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(node, "DORINFO1.DEF"), "wb") as f:
        f.write(drop_file.encode("cp437"))
    return root, program_dir, node


def door_environment(extra=None):
    """The test's environment without the door's own variables, plus `extra`."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("FOSSIL", "QT_DEBUG", "OUTBUFF", "RASEM", "KABLOOM_DATA")}
    env.update(extra or {})
    return env


def read_some(fd, timeout):
    """What `fd` gives within `timeout` seconds (b"" when nothing came); None once it is closed."""
    ready, _, _ = select.select([fd], [], [], max(timeout, 0))
    if not ready:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    return data or None


class OnPty:
    """A process `proc` on the pseudo-terminal `master`, whose output `read` takes."""

    def type(self, keys):
        os.write(self.master, keys.encode("ascii"))

    def exit_code(self):
        deadline = time.monotonic() + STEP_SECONDS
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            raise AssertionError(self.ended_late())
        while self.read(0.05) and select.select([self.master], [], [], 0)[0]:
            pass
        return self.proc.returncode


class Caller(OnPty):
    """`prefix` goes before the program on its command line (a wrapper such as faketime),
    `args` after it; `env` is added to the environment; `program_files` as for door_dirs;
    `prepare`, when given, is called with the program directory before the door starts."""

    def __init__(self, binary, source_dir, first="Pyte", last="Caller", bbs="KABLOOM TEST BBS",
                 env=None, prefix=(), args=(), program_files=None, prepare=None):
        self.root, self.program_dir, node = door_dirs(
            binary, source_dir, dorinfo(first, last, bbs), program_files)
        if prepare:
            prepare(self.program_dir)
        self.master, slave = pty.openpty()
        command = list(prefix) + [os.path.join(self.program_dir, "kabloom")] + list(args)
        self.proc = subprocess.Popen(command, cwd=node, stdin=slave, stdout=slave,
                                     stderr=subprocess.DEVNULL, env=door_environment(env),
                                     start_new_session=True)
        os.close(slave)
        self.seen = b""
        self.mark = 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        shutil.rmtree(self.root, ignore_errors=True)

    def read(self, timeout):
        """False once the line is closed."""
        data = read_some(self.master, timeout)
        if data is None:
            return False
        self.seen += data
        return True

    def expect(self, *patterns):
        """Waits for the first of `patterns` (bytes regexes) after the last match; its index."""
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            found = [(m.end(), i) for i, p in enumerate(patterns)
                     for m in [re.compile(p).search(self.seen, self.mark)] if m]
            if found:
                self.mark, index = min(found)
                return index
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(left):
                raise AssertionError("waited for %r; the caller's last bytes: %r"
                                     % (patterns, self.seen[-400:]))

    def expect_text(self, text):
        return self.expect(re.escape(text.encode("cp437")))

    def settle(self, quiet=0.3):
        """Reads until nothing has come for `quiet` seconds: the door waits for a key."""
        size = -1
        while size != len(self.seen):
            size = len(self.seen)
            self.read(quiet)

    def enter_field(self):
        """Past the title and the opening screen, declining the instructions."""
        self.expect_text("Press any key to continue")
        self.type(" ")
        self.expect_text("Press any key to enter the field")
        self.type(" ")
        self.expect_text("Read the instructions? [y,N]: ")
        self.type("n")

    def ended_late(self):
        return "the door did not end"
