#!/usr/bin/env python3
"""A whole game seen twice at once: by a BBS terminal (the door's default bytes rendered by pyte
as CP437) and by a UTF-8 terminal (the door with FOSSIL=stdio,utf8 in a real tmux pane). Both
doors run on one frozen clock, so they plant the same mines and say the same things; at every
key wait the pane must show the BBS terminal's screen cell for cell (character, colours,
blink) with the cursor in the same place.

usage: tmux_utf8_game.py KABLOOM_BINARY SOURCE_DIR     (exit 0: every screen matched)
"""
import codecs
import fcntl
import os
import pty
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import termios
import time
from collections import deque

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import STEP_SECONDS, Caller, door_dirs, door_environment, dorinfo  # noqa: E402
from pyte_game import (ANOTHER, MINES_SHOWN, MOVES, SGR, TAUNT, Terminal,  # noqa: E402
                       square_column, square_row)

# One instant for both doors: the game seeds its mines from the time of day.
# faketime preloads its library ahead of a sanitizer build's runtime, which ASan refuses unless
# told not to check the order.
FROZEN = {"FAKETIME": "2026-12-20 12:00:00", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
          "ASAN_OPTIONS": "verify_asan_link_order=0"}
FIRST, LAST = "Zo\u00eb", "Caller"  # a PC character in the name (0x89)
HIGH_SCORER = "J\u00dcRGEN"  # last month's best, shown on the title screen
GAMES = 2
ARGS = ("/P%d" % GAMES,)  # the second game reaches the daily limit's screen
MORE = re.escape(b"More? (Y,n) ")
CONTINUE = re.escape(b"Press any key to continue")
QUIT = re.escape(b" Do you really want to quit? [Y,n]: ")


def high_scorer(name, score):
    data = name.encode("cp437")
    return bytes([len(data)]) + data.ljust(35, b"\0") + score.to_bytes(4, "little")


PROGRAM_FILES = {"KABLOOM.HSC": high_scorer(HIGH_SCORER, 4321)}


class BlinkScreen(pyte.Screen):
    """An 80 by 25 screen that keeps blink (SGR 5 and 25), which pyte drops, in the place of
    strikethrough, which the door never sends; and erases every cell with the current colours,
    as a BBS terminal does (pyte leaves the cells never written in its default colours)."""

    def __init__(self):
        super().__init__(80, 25)

    def erase_in_display(self, how=0, *args, **kwargs):
        self.touch(range(self.lines))
        super().erase_in_display(how, *args, **kwargs)

    def erase_in_line(self, how=0, private=False):
        self.touch([self.cursor.y])
        super().erase_in_line(how, private)

    def touch(self, rows):
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = line[x]

    def select_graphic_rendition(self, *attrs, private=False):
        mapped, colour = [], 0
        for attr in attrs:
            if colour:  # the arguments of a 256-colour or true-colour selection
                colour -= 1
            elif attr in (38, 48):
                colour = 4
            elif attr in (5, 25):
                attr += 4
            mapped.append(attr)
        super().select_graphic_rendition(*mapped)


class ClientScreen(BlinkScreen):
    """The screen of the terminal a tmux client draws on (TERM=screen): also the scrolls up and
    down (SU, SD) that tmux sends and pyte lacks."""

    def scroll_up(self, count=None):
        self.scroll(count or 1, self.delete_lines)

    def scroll_down(self, count=None):
        self.scroll(count or 1, self.insert_lines)

    def scroll(self, count, lines):
        x, y = self.cursor.x, self.cursor.y
        self.cursor.y = self.margins.top if self.margins else 0
        lines(count)
        self.cursor.x, self.cursor.y = x, y


class ClientStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, S="scroll_up", T="scroll_down")


class Pane:
    """The UTF-8 caller: the door in an 80 by 25 tmux pane of a private tmux server, seen
    through an attached tmux client whose own output is rendered by pyte (capture-pane leaves
    out the background of cleared cells)."""

    def __init__(self, binary, source_dir, env):
        self.socket = "kabloom-utf8-%d" % os.getpid()
        self.root, self.program_dir, node = door_dirs(
            binary, source_dir, dorinfo(FIRST, LAST, "KABLOOM TEST BBS"), PROGRAM_FILES)
        self.exit_file = os.path.join(self.root, "exit")
        variables = " ".join(shlex.quote("%s=%s" % kv) for kv in sorted(env.items()))
        door = " ".join(shlex.quote(a) for a in
                        ["faketime", "-f", FROZEN["FAKETIME"],
                         os.path.join(self.program_dir, "kabloom")] + list(ARGS))
        script = "cd %s && env %s %s; echo $? >%s; sleep 600" % (
            shlex.quote(node), variables, door, shlex.quote(self.exit_file))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "door", script)
        self.tmux("set-option", "-g", "status", "off")
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.client = subprocess.Popen(self.command("attach-session", "-t", "door"),
                                       stdin=slave, stdout=slave, stderr=slave,
                                       env=door_environment({"TERM": "screen"}),
                                       start_new_session=True)
        os.close(slave)
        self.view = ClientScreen()
        self.stream = ClientStream(self.view)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def command(self, *arguments):
        return ["tmux", "-u", "-f", "/dev/null", "-L", self.socket] + list(arguments)

    def tmux(self, *arguments):
        result = subprocess.run(self.command(*arguments), capture_output=True, timeout=10,
                                env=door_environment())
        return result.stdout.decode("utf-8", "replace")

    def type(self, keys):
        self.tmux("send-keys", "-t", "door", "-l", keys)

    def screen(self):
        """What the client shows now: its cells and the cursor."""
        while select.select([self.master], [], [], 0.05)[0]:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            self.stream.feed(self.decoder.decode(data))
        cursor = self.view.cursor
        return self.view, (min(cursor.x, 79), cursor.y)

    def exit_code(self):
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.1)
        return -1

    def close(self):
        self.tmux("kill-server")
        try:
            self.client.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.client.kill()
            self.client.wait()
        os.close(self.master)
        shutil.rmtree(self.root, ignore_errors=True)


def look(cell):
    """What a caller sees of a cell: a blank shows only its background; a terminal's default
    colours are a BBS terminal's light grey on black."""
    bg = "black" if cell.bg == "default" else cell.bg
    if cell.data in ("", " ", "\u00a0"):
        return (" ", bg, cell.reverse)
    fg = "white" if cell.fg == "default" else cell.fg
    return (cell.data, fg, cell.bold, bg, cell.strikethrough, cell.reverse)


def differences(bbs, utf8):
    bbs_screen, bbs_cursor = bbs
    utf8_screen, utf8_cursor = utf8
    found = ["cursor at %r, on the BBS terminal at %r" % (utf8_cursor, bbs_cursor)
             ] if utf8_cursor != bbs_cursor else []
    for row in range(25):
        for column in range(80):
            a = look(bbs_screen.buffer[row][column])
            b = look(utf8_screen.buffer[row][column])
            if a != b:
                found.append("row %d column %d: %r, on the BBS terminal %r"
                             % (row + 1, column + 1, b, a))
    return found


def bbs_view(terminal):
    cursor = terminal.screen.cursor
    return terminal.screen, (min(cursor.x, 79), cursor.y)


class Game:
    def __init__(self, binary, source_dir):
        env = dict(FROZEN, FOSSIL="stdio,utf8")
        self.pane = Pane(binary, source_dir, env)
        self.caller = Caller(binary, source_dir, FIRST, LAST, env=FROZEN,
                             prefix=("faketime", "-f", FROZEN["FAKETIME"]), args=ARGS,
                             program_files=PROGRAM_FILES)
        self.terminal = Terminal(BlinkScreen())
        self.screens = 0

    def close(self):
        self.caller.close()
        self.pane.close()

    def compare(self, what):
        """The pane must come to show what the BBS terminal shows now."""
        self.caller.settle()
        self.terminal.feed(self.caller.seen)
        bbs = bbs_view(self.terminal)
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            utf8 = self.pane.screen()
            found = differences(bbs, utf8)
            if not found:
                self.screens += 1
                return
            if time.monotonic() > deadline:
                raise AssertionError(
                    "%s: the UTF-8 terminal differs in %d places:\n  %s\nthe BBS terminal:\n%s"
                    "\nthe UTF-8 terminal:\n%s" % (what, len(found), "\n  ".join(found[:12]),
                                                   "\n".join(bbs[0].display),
                                                   "\n".join(utf8[0].display)))
            time.sleep(0.1)

    def key(self, keys, *patterns):
        """Types to both callers; the index of the pattern the BBS caller then saw."""
        self.caller.type(keys)
        self.pane.type(keys)
        return self.caller.expect(*patterns)

    def mines(self):
        t = self.terminal
        return {(x, y) for y in range(1, 6) for x in range(1, 7)
                if t.text(square_row(y), square_column(x), 9) == "    M    "}


def safe_path(mines):
    """Keys from the start to the goal around `mines`, or None."""
    keys_of = {step: key for key, step in MOVES.items()}
    came = {(1, 1): None}
    queue = deque([(1, 1)])
    while queue:
        square = queue.popleft()
        if square == (6, 5):
            keys = ""
            while came[square]:
                square, key = came[square]
                keys = key + keys
            return keys
        for (dx, dy), key in keys_of.items():
            x, y = square[0] + dx, square[1] + dy
            if 1 <= x <= 6 and 1 <= y <= 5 and (x, y) not in mines and (x, y) not in came:
                came[(x, y)] = (square, key)
                queue.append((x, y))
    return None


def walk(game, keys):
    """Moves one square per key, comparing after each; False once a mine went off or the goal
    was reached, the game then over."""
    x, y = 1, 1
    for key in keys:
        dx, dy = MOVES[key]
        x, y = x + dx, y + dy
        marked = rb"\x1b\[%d;%dH" % (square_row(y), square_column(x)) + SGR + b"    X    "
        if (x, y) == (6, 5):
            game.key(key, ANOTHER)
            game.compare("the goal reached")
            return False
        if game.key(key, marked, MINES_SHOWN) == 1:
            game.caller.expect(ANOTHER)
            game.compare("the mine stepped on at (%d,%d)" % (x, y))
            return False
        game.caller.expect(TAUNT)
        game.compare("the move to (%d,%d)" % (x, y))
    return True


def quit_game(game):
    game.key("Q", QUIT)
    game.compare("the question to quit")
    game.key("Y", ANOTHER)
    game.compare("the mines shown after quitting")


def play(game):
    game.caller.expect(CONTINUE)
    game.compare("the title screen")
    game.key(" ", re.escape(b"Press any key to enter the field"))
    game.compare("the opening screen")
    game.key(" ", re.escape(b"Read the instructions? [y,N]: "))
    game.compare("the question for the instructions")
    pages = game.key("y", MORE, CONTINUE)
    game.compare("the instructions")
    while pages == 0:
        pages = game.key("Y", MORE, CONTINUE)
        game.compare("the instructions, next page")

    game.key(" ", TAUNT)
    game.compare("the first board")
    game.key("R", TAUNT)
    game.compare("the board redrawn")
    game.key("Q", QUIT)
    game.compare("the question to quit")
    game.key("n", TAUNT)
    game.compare("the game going on")
    if walk(game, "36"):
        quit_game(game)
    mines = game.mines()

    # The clock stands still, so the second game plants the same mines: round them to the goal.
    game.key("Y", TAUNT)
    game.compare("the second board")
    path = safe_path(mines)
    if path is None or walk(game, path):
        quit_game(game)
    game.key("Y", CONTINUE)
    game.compare("the daily limit")
    game.key(" ", re.escape(b"View scores? [Y,n]: "))
    game.compare("the question for the scores")
    game.key("Y", CONTINUE)
    game.compare("the score list")
    game.key("x", re.escape(b"Returning to KABLOOM TEST BBS"))
    code, pane_code = game.caller.exit_code(), game.pane.exit_code()
    if (code, pane_code) != (0, 0):
        raise AssertionError("the doors ended with %d and %d" % (code, pane_code))
    game.compare("the last screen")
    # Every clear of the default mode is ESC [2J and a cursor home, which any terminal takes as
    # such: no form feed, no ESC [2J alone.
    seen = game.caller.seen
    if (b"\x0c" in seen or b"\x1b[2J" not in seen or
            seen.count(b"\x1b[2J") != seen.count(b"\x1b[2J\x1b[H")):
        raise AssertionError("the caller's clears are not all ESC [2J ESC [H: %r" % seen[:200])


def main():
    binary, source_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    game = Game(binary, source_dir)
    try:
        play(game)
    except AssertionError as failure:
        print("tmux_utf8_game: %s" % failure)
        return 1
    finally:
        game.close()
    print("tmux_utf8_game: %d screens alike, cell for cell" % game.screens)
    return 0


if __name__ == "__main__":
    sys.exit(main())
