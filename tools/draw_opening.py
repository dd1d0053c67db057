#!/usr/bin/env python3
"""Draws data/KABLOPEN.ANS, the sample opening screen shown before the game starts.

Run from anywhere: python3 tools/draw_opening.py"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_canvas import Canvas, check_screen  # noqa: E402

ROWS = 22

GLYPHS = {
    'K': ['#   #', '#  # ', '###  ', '#  # ', '#   #'],
    'A': [' ### ', '#   #', '#####', '#   #', '#   #'],
    'B': ['#### ', '#   #', '#### ', '#   #', '#### '],
    'L': ['#    ', '#    ', '#    ', '#    ', '#####'],
    'O': [' ### ', '#   #', '#   #', '#   #', ' ### '],
    'M': ['#   #', '## ##', '# # #', '#   #', '#   #'],
}
# Hot colours from the top of the letters down: yellow, light red, red.
LETTER_COLOURS = [14, 14, 12, 12, 4]

BOMB = [
    '         \\ | /',
    '        -- * --',
    '         / | \\',
    '        /',
    '   ▄████▄',
    ' ▄████████▄',
    ' ██████████',
    ' ▀████████▀',
    '   ▀▀▀▀▀▀',
]

STORY = [
    (7, 'A board of 6 by 5 squares lies in front of you.'),
    (7, 'Somewhere under it hide 3 to 8 mines.'),
    (7, ''),
    (7, 'Walk from START to GOAL one square at a time.'),
    (7, 'Every new square earns points, and the more mines'),
    (7, 'there are, the more each step is worth.'),
    (7, ''),
    (12, 'One wrong step and ... KABLOOM!'),
]


def draw_title(c):
    left = 2
    for i, letter in enumerate('KABLOOM'):
        for r, line in enumerate(GLYPHS[letter]):
            for k, dot in enumerate(line):
                if dot == '#':
                    c.put(3 + r, left + i * 11 + 2 * k, '██', LETTER_COLOURS[r])


def main():
    c = Canvas(ROWS)
    c.put(1, 1, '═' * 79, 4)
    c.put(ROWS, 1, '═' * 79, 4)
    draw_title(c)
    c.put(9, 23, '─═≡  the minefield door game  ≡═─', 11)
    for r, line in enumerate(BOMB):
        for k, ch in enumerate(line):
            if ch != ' ':
                colour = 7 if ch in '▄█▀' else (6 if r == 3 else 14)
                c.put(11 + r, 5 + k, ch, colour)
    for r, (colour, text) in enumerate(STORY):
        c.put(12 + r, 26, text, colour)
    c.put(21, 25, 'Press any key to enter the field', 15)
    c.put(ROWS, 62, '╡', 4)
    c.put(ROWS, 63, ' Kabloom 2.30 ', 8)
    c.put(ROWS, 77, '╞', 4)
    data = c.to_ansi()
    screen = check_screen(data, 'KABLOPEN.ANS')
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'KABLOPEN.ANS')
    with open(out, 'wb') as f:
        f.write(data)
    if '--show' in sys.argv:
        print(screen.text())


if __name__ == '__main__':
    main()
