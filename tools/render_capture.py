#!/usr/bin/env python3
"""Plays a short game of the real door as a remote caller on a pseudo-terminal and writes
every byte the caller received to OUT, then the offset (in bytes) where the moves ended to
OUT.mark. The caller answers the title, declines the instructions, makes MOVES and quits.

usage: render_capture.py KABLOOM_BINARY OUT [MOVES]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e", "py"))
from caller import SGR, Caller  # noqa: E402

MOVES = {"1": (-1, 1), "2": (0, 1), "3": (1, 1), "4": (-1, 0), "6": (1, 0),
         "7": (-1, -1), "8": (0, -1), "9": (1, -1)}
TAUNT = rb"\x1b\[1;20H" + SGR + b" " * 58 + rb"\x1b\[1;20H" + SGR + rb" \w"


def play(binary, moves):
    """One run: (the caller's bytes, where the moves ended, whether every move was safe)."""
    caller = Caller(os.path.abspath(binary), SOURCE_DIR, "Demo", "Caller", "KABLOOM DEMO BBS")
    try:
        caller.enter_field()
        caller.expect_text("mines have been planted!")
        caller.expect_text("\x1b[1;20H")  # the first taunt
        safe = True
        x, y = 1, 1
        for key in moves:
            dx, dy = MOVES[key]
            x, y = x + dx, y + dy
            caller.type(key)
            # The square marked as visited and the next taunt, or the mines shown.
            visited = rb"\x1b\[%d;%dH" % (4 * y, 10 * x + 10) + SGR + b"    X    "
            if caller.expect(visited, rb"Here is where the mines were planted") == 1:
                safe = False
                break
            caller.expect(TAUNT)
            caller.settle()
        if safe:
            moves_end = len(caller.seen)
            caller.type("Q")
            caller.expect_text("[Y,n]: ")
            caller.type("Y")
        caller.expect_text("Play another game? [Y,n]: ")
        if not safe:
            moves_end = caller.mark
        caller.type("N")
        caller.expect_text("View scores? [Y,n]: ")
        caller.type("N")
        code = caller.exit_code()
    except AssertionError as error:
        raise SystemExit("render_capture: %s" % error)
    finally:
        caller.close()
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
