#!/usr/bin/env python3
"""Draws data/KABL.ANS, the board screen: 30 grey squares where the game writes into them,
the title and keypad legend, the three score boxes with their labels, START and GOAL.

Run from anywhere: python3 tools/draw_board.py"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_canvas import Canvas, check_screen  # noqa: E402

ROWS = 23  # rows 24 and 25 belong to the sysop's status line
FRAME, TITLE, TEXT, KEY, LABEL = 9, 14, 7, 15, 11
GREY, BLUE, RED, BLACK = 7, 1, 4, 0


def square_left(x):
    return 10 * x + 10


def square_top(y):
    return 4 * y - 1


def draw_squares(c):
    c.box(2, 19, 22, 79, FRAME, double=True)
    for x in range(1, 7):
        for y in range(1, 6):
            for row in range(square_top(y), square_top(y) + 3):
                c.fill(row, square_left(x), 9, fg=BLACK, bg=GREY)
    # The way in and the way out.
    c.put(2, 21, '╡', FRAME)
    c.put(2, 22, 'START', 10)
    c.put(2, 27, '╞', FRAME)
    c.put(4, 19, '»', 10)
    c.put(22, 71, '╡', FRAME)
    c.put(22, 72, 'GOAL', 12)
    c.put(22, 76, '╞', FRAME)
    c.put(20, 79, '»', 12)
    c.put(23, 27, 'Reach the GOAL without stepping on a mine!', 8)
    c.put(23, 3, 'Kabloom 2.30', 8)


def draw_legend(c):
    c.box(1, 1, 12, 17, RED + 8, double=True)
    c.put(3, 1, '╟' + '─' * 15 + '╢', RED + 8)
    c.put(2, 2, ' K A B L O O M ', TITLE, RED)
    c.put(4, 3, 'Move with the', TEXT)
    c.put(5, 3, 'number keys:', TEXT)
    for row, text in ((6, '7   8   9'), (10, '1   2   3')):
        c.put(row, 5, text, KEY)
    c.put(7, 7, '\\ │ /', TEXT)
    c.put(8, 5, '4', KEY)
    c.put(8, 7, '─', TEXT)
    c.put(8, 9, 'X', BLACK, GREY)
    c.put(8, 11, '─', TEXT)
    c.put(8, 13, '6', KEY)
    c.put(9, 7, '/ │ \\', TEXT)
    c.put(11, 2, 'Q', KEY)
    c.put(11, 4, 'quit', TEXT)
    c.put(11, 9, 'R', KEY)
    c.put(11, 11, 'redraw', TEXT)


def draw_score_boxes(c):
    c.box(13, 1, 21, 17, FRAME)
    for row, label in ((14, 'Monthly score'), (16, 'Step value'), (18, 'Game points')):
        c.put(row, 3, label, LABEL)
        c.fill(row + 1, 5, 8, fg=KEY, bg=BLUE)


def main():
    c = Canvas(ROWS)
    draw_squares(c)
    draw_legend(c)
    draw_score_boxes(c)
    data = c.to_ansi()
    screen = check_screen(data, 'KABL.ANS')
    check_board(screen)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'KABL.ANS')
    with open(out, 'wb') as f:
        f.write(data)
    if '--show' in sys.argv:
        print(screen.text())


def check_board(screen):
    """The places the game writes to must look as it expects."""
    def cell(row, col):
        return screen.cells[row - 1][col - 1]
    for row in range(3, 22):
        for col in range(20, 79):
            inside = (row - 3) % 4 != 3 and (col - 20) % 10 != 9
            grey = cell(row, col) == (' ', BLACK, GREY, 0)
            if inside != grey:
                raise SystemExit(f"KABL.ANS: row {row}, column {col} is wrong for the board")
    for col in range(20, 78):
        if cell(1, col) != (' ', 7, 0, 0):
            raise SystemExit("KABL.ANS: the message line is not free")
    for row in (15, 17, 19):
        for col in range(5, 13):
            if cell(row, col) != (' ', KEY, BLUE, 0):
                raise SystemExit(f"KABL.ANS: score box on row {row} is not blue")


if __name__ == '__main__':
    main()
