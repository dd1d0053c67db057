#!/usr/bin/env python3
"""A whole game of the real door rendered by a real terminal emulator (pyte): the board's squares
where they belong, the marker, the score boxes, the visited squares, the mines shown at the end
and the score list, all read off the emulated screen; then the score bulletins, which must show
the list as the caller saw it.

usage: pyte_game.py KABLOOM_BINARY SOURCE_DIR [RUNNER...]     (exit 0: every check held)
RUNNER, when given, goes before the door on its command line (an emulator such as qemu-aarch64
for a door built for another architecture).
"""
import os
import re
import sys
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller import SGR, Caller  # noqa: E402

MOVES = {"1": (-1, 1), "2": (0, 1), "3": (1, 1), "4": (-1, 0), "6": (1, 0),
         "7": (-1, -1), "8": (0, -1), "9": (1, -1)}
PATH = "3636"  # from the start square towards the goal, never onto it
TAUNT = rb"\x1b\[1;20H" + SGR + b" " * 58 + rb"\x1b\[1;20H" + SGR + rb" \w"
MINES_SHOWN = rb"Here is where the mines were planted"
ANOTHER = re.escape(b" Play another game? [Y,n]: ")


class Terminal:
    """An 80 by 25 ANSI-BBS terminal: CP437 bytes; form feed and ESC [2J clear and home."""

    CLEARS = (b"\x0c", b"\x1b[2J")

    def __init__(self, screen=None):
        self.screen = screen or pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.fed = 0

    def feed(self, seen):
        data = seen[self.fed:]
        # Hold back a clear sequence cut off at the end; it comes whole with the next bytes.
        for keep in (3, 2, 1):
            if data[-keep:] and b"\x1b[2J".startswith(data[-keep:]):
                data = data[:-keep]
                break
        self.fed += len(data)
        text = data.decode("cp437")
        text = text.replace("\x0c", "\x1b[2J\x1b[H").replace("\x1b[2J", "\x1b[2J\x1b[H")
        self.stream.feed(text)

    def cell(self, row, column):
        return self.screen.buffer[row - 1][column - 1]

    def text(self, row, column, width):
        return "".join(self.cell(row, c).data for c in range(column, column + width))

    def look(self, row, column, width):
        """(fg, bold, bg) of every cell, when they are all alike; else None."""
        looks = {(self.cell(row, c).fg, self.cell(row, c).bold, self.cell(row, c).bg)
                 for c in range(column, column + width)}
        return looks.pop() if len(looks) == 1 else None

    def dump(self):
        return "\n".join(self.screen.display)


def square_row(y):
    return 4 * y


def square_column(x):
    return 10 * x + 10


def check(condition, what, terminal):
    if not condition:
        raise AssertionError("%s\nthe caller's screen:\n%s" % (what, terminal.dump()))


def check_board(t, marker):
    for y in range(1, 6):
        for x in range(1, 7):
            for row in range(square_row(y) - 1, square_row(y) + 2):
                column = square_column(x)
                check(t.look(row, column, 9) is not None and t.look(row, column, 9)[2] == "white",
                      "square (%d,%d) row %d is not grey" % (x, y, row), t)
                if x < 6:
                    check(t.cell(row, column + 9).bg == "black",
                          "no gap right of square (%d,%d)" % (x, y), t)
            if y < 5:
                check(t.look(square_row(y) + 2, square_column(x), 9)[2] == "black",
                      "no gap below square (%d,%d)" % (x, y), t)
    x, y = marker
    centre = t.cell(square_row(y), square_column(x) + 4)
    check(centre.data == "X" and centre.fg == "black" and centre.bg == "white",
          "no marker on (%d,%d)" % marker, t)


def check_boxes(t, monthly, step, points):
    for row, value in ((15, monthly), (17, step), (19, points)):
        check(t.text(row, 5, 8) == "%8d" % value, "box at row %d is not %d" % (row, value), t)
        check(t.look(row, 5, 8) == ("white", True, "blue"),
              "box at row %d is not white on blue" % row, t)


def check_mines_shown(t, mine_count, visited, blown):
    shown = set()
    for y in range(1, 6):
        for x in range(1, 7):
            if t.text(square_row(y), square_column(x), 9) == "    M    ":
                check(t.look(square_row(y), square_column(x), 9) == ("red", True, "blue"),
                      "mine on (%d,%d) is not light red on blue" % (x, y), t)
                shown.add((x, y))
    check(len(shown) == mine_count, "%d mines shown, %d planted" % (len(shown), mine_count), t)
    check(not shown & ({(1, 1), (6, 5)} | visited), "a mine on a square walked on: %r" % shown, t)
    check(blown is None or blown in shown, "the mine stepped on is not shown", t)


def play(caller, t):
    caller.enter_field()
    caller.expect(rb"(\d) mines have been planted!")
    mine_count = int(re.search(rb"(\d) mines have been planted!", caller.seen).group(1))
    step = 25 * (mine_count - 2)
    caller.expect(TAUNT)
    caller.settle()
    t.feed(caller.seen)
    check(t.look(1, 20, 2) == ("brown", True, "black"), "no yellow taunt on row 1", t)
    check_board(t, (1, 1))
    check_boxes(t, 0, step, 500)

    x, y = 1, 1
    visited, blown = set(), None
    for key in PATH:
        dx, dy = MOVES[key]
        before = (x, y)
        x, y = x + dx, y + dy
        caller.type(key)
        marked = rb"\x1b\[%d;%dH" % (square_row(y), square_column(x)) + SGR + b"    X    "
        if caller.expect(marked, MINES_SHOWN) == 1:
            blown = (x, y)
            break
        visited.add((x, y))
        caller.expect(TAUNT)
        caller.settle()
        t.feed(caller.seen)
        check(t.text(square_row(y), square_column(x), 9) == "    X    ",
              "square (%d,%d) not marked as visited" % (x, y), t)
        check(t.cell(square_row(before[1]), square_column(before[0]) + 4).data == " ",
              "marker left behind on (%d,%d)" % before, t)
        check_board(t, (x, y))
        check_boxes(t, 0, step, 500 + len(visited) * step)
    if blown is None:
        caller.type("Q")
        caller.expect(re.escape(b" Do you really want to quit? [Y,n]: "))
        caller.type("Y")
    caller.expect(ANOTHER)
    caller.settle()
    t.feed(caller.seen)
    check_mines_shown(t, mine_count, visited, blown)
    check_boxes(t, 0, step, 500 + len(visited) * step)  # points lost, still shown

    caller.type("N")
    caller.expect_text("View scores? [Y,n]: ")
    caller.type("Y")
    caller.expect_text("Press any key to continue")
    caller.settle()
    t.feed(caller.seen)
    check(t.text(1, 27, 21) == "Kabloom Top 20 Scores", "no score list title", t)
    check(t.text(5, 1, 37) == " " + "PYTE CALLER".ljust(35) + " ", "no caller's row", t)
    check(t.text(5, 37, 12) == "%12d" % 0 and t.text(5, 57, 8) == time.strftime("%m-%d-%y"),
          "the caller's row has the wrong score or date", t)
    listed = [[t.cell(row, column) for column in range(1, 81)] for row in range(1, 6)]
    caller.type("x")
    caller.expect_text("Returning to KABLOOM TEST BBS")
    code = caller.exit_code()
    check(code == 0, "the door ended with %d" % code, t)
    with open(os.path.join(caller.program_dir, "KABLOOM.DAT"), "rb") as f:
        record = f.read()
    check(len(record) == 66 and record[:12] == b"\x0bPYTE CALLER", "record %r" % record, t)
    check_bulletins(caller.program_dir, listed)


def seen_as(cell):
    """A cell as the eye sees it on a BBS terminal: a blank shows its background only, and the
    terminal's default background is black."""
    bg = "black" if cell.bg == "default" else cell.bg
    return (" ", bg) if cell.data == " " else (cell.data, cell.fg, cell.bold, bg)


def check_bulletins(program_dir, listed):
    """The bulletins beside the player file show the score list as the caller saw it: the ANSI
    one on a BBS terminal cell for cell, the ASCII one as its text."""
    with open(os.path.join(program_dir, "KABLBULL.ANS"), "rb") as f:
        ansi = f.read()
    with open(os.path.join(program_dir, "KABLBULL.ASC"), "rb") as f:
        ascii_lines = f.read().decode("ascii").split("\r\n")
    shown = Terminal()
    shown.feed(ansi)
    check(ansi.endswith(b"\x1b[0m"), "the ANSI bulletin ends with %r" % ansi[-8:], shown)
    for row, cells in enumerate(listed, 1):
        for column, cell in enumerate(cells, 1):
            got = shown.cell(row, column)
            check(seen_as(got) == seen_as(cell), "the ANSI bulletin at row %d column %d: %r, "
                  "the list: %r" % (row, column, got, cell), shown)
        check(ascii_lines[row - 1].rstrip() == "".join(c.data for c in cells).rstrip(),
              "the ASCII bulletin's line %d: %r" % (row, ascii_lines[row - 1]), shown)
    check(ascii_lines[len(listed):] == [""], "the ASCII bulletin goes on: %r" % ascii_lines, shown)


def main():
    caller = Caller(os.path.abspath(sys.argv[1]), sys.argv[2], prefix=sys.argv[3:])
    try:
        play(caller, Terminal())
    except AssertionError as failure:
        print("pyte_game: %s" % failure)
        return 1
    finally:
        caller.close()
    print("pyte_game: the whole game rendered as it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
