#!/usr/bin/env python3
"""Cuts a caller stream down to the board: from just after the last screen clear (form feed or
ESC [2J) that comes before the board screen, up to byte offset END.

usage: render_cut.py STREAM END OUT
"""
import sys

AFTER_BOARD = b"mines have been planted!"  # the first message once the board is drawn


def cut(stream, end):
    board = stream.find(AFTER_BOARD)
    if board < 0 or board > end:
        raise SystemExit("render_cut: no board in the stream")
    form_feed = stream.rfind(b"\x0c", 0, board)
    erase = stream.rfind(b"\x1b[2J", 0, board)
    start = max(form_feed + 1 if form_feed >= 0 else 0, erase + 4 if erase >= 0 else 0)
    # A clear homes the cursor; the renderer starts at home, so the cut starts there too.
    return stream[start:end]


def main():
    with open(sys.argv[1], "rb") as f:
        stream = f.read()
    with open(sys.argv[3], "wb") as f:
        f.write(cut(stream, int(sys.argv[2])))


if __name__ == "__main__":
    main()
