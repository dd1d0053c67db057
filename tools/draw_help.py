#!/usr/bin/env python3
"""Writes data/KABLOOM.HLP, the instructions, shown page by page in grey text.

Marks in the text below become the file-display codes: {c:XY} a colour code (X background,
Y foreground, hexadecimal), {first} the caller's first name, {name} the caller's full name.

Run from anywhere: python3 tools/draw_help.py"""

import os

TEXT = r"""
{c:0E}                                K A B L O O M{c:07}
{c:08}                                -------------{c:07}

Welcome to the minefield, {c:0F}{first}{c:07}!


{c:0B}THE BOARD{c:07}
  The board is 6 squares wide and 5 squares high.  You start on the square
  at the top left ({c:0A}START{c:07}) and must reach the square at the bottom right
  ({c:0C}GOAL{c:07}).  Somewhere on the board lie 3 to 8 hidden mines, never on the
  START or the GOAL square.  The {c:0F}X{c:07} on the board shows where you stand.

{c:0B}MOVING{c:07}
  Switch {c:0F}NUM LOCK{c:07} on and move one square at a time with the number keys
  of the keypad, straight or diagonally:

            {c:0F}7   8   9{c:07}         {c:0F}7{c:07} up-left     {c:0F}8{c:07} up       {c:0F}9{c:07} up-right
              \ | /           {c:0F}4{c:07} left                   {c:0F}6{c:07} right
            {c:0F}4{c:07} - X - {c:0F}6{c:07}         {c:0F}1{c:07} down-left   {c:0F}2{c:07} down     {c:0F}3{c:07} down-right
              / | \
            {c:0F}1   2   3{c:07}         {c:0F}Q{c:07} quit this game (you are asked first)
                              {c:0F}R{c:07} redraw the screen

  A move that would leave the board is ignored, and so is every other key.

{c:0B}SCORING{c:07}
  Every game starts with {c:0E}500{c:07} points.  The more mines are planted, the
  more each step is worth: {c:0E}25{c:07} points for every mine beyond two, so 25 with
  3 mines and 150 with 8.  The "Step value" box shows it for the game.

  Each square you enter for the first time in a game, the GOAL included,
  adds the step value to the game's points ("Game points").  The START
  square and squares you have visited before earn nothing.

  Reach the GOAL and all of the game's points are added to your score for
  the month ("Monthly score").  Step on a mine, or quit the game, and the
  game's points are lost; your monthly score stays as it was.  When a game
  ends without a win, the board shows where the mines were planted.

  The shortest walk to the GOAL, 5 steps with 3 mines, is worth 625 points.
  A brave tour of the whole board is worth a great deal more.

{c:0B}GAMES PER DAY{c:07}
  The sysop may limit the number of games each caller can play per day.
  Once you have played them all, come back tomorrow for more.

{c:0B}THE MONTHLY STANDINGS{c:07}
  Scores count for one calendar month.  At the first game of a new month
  everyone starts again from zero, and the best player of the month before
  is named on the title screen.  When you leave the game you may look at
  the top 20 players of the month.

Good luck, {c:0F}{name}{c:07}.  Watch your step!
"""

CODES = {'{first}': '\x06W', '{name}': '\x06A'}


def encode(text):
    out = text
    for mark, code in CODES.items():
        out = out.replace(mark, code)
    while '{c:' in out:
        i = out.index('{c:')
        out = out[:i] + '\x0b[' + out[i + 3:i + 5] + out[i + 6:]
    return out


def shown_width(line):
    """Columns a line takes on screen, with names counted at their largest (35)."""
    for mark in CODES:
        line = line.replace(mark, 'x' * 35)
    while '{c:' in line:
        i = line.index('{c:')
        line = line[:i] + line[i + 6:]
    return len(line)


def main():
    lines = TEXT.strip('\n').split('\n')
    for number, line in enumerate(lines, 1):
        if shown_width(line) >= 80:
            raise SystemExit(f"KABLOOM.HLP: line {number} is too wide")
    data = '\r\n'.join(encode(line) for line in lines) + '\r\n'
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'KABLOOM.HLP')
    with open(out, 'wb') as f:
        f.write(data.encode('cp437'))


if __name__ == '__main__':
    main()
