"""A character canvas in PC colours, written out as a CP437 ANSI screen file, and a small
ANSI console renderer to check such files the way a DOS console shows them."""

import re

COLS = 80
ROWS = 25
# PC colour number (0..7) to the ANSI colour digit.
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]
PC_COLOUR = [ANSI_DIGIT.index(d) for d in range(8)]
# A displayed line longer than this is cut by the door's file display.
MAX_LINE = 255


class Canvas:
    def __init__(self, rows):
        self.rows = rows
        self.cells = [[(' ', 7, 0, 0) for _ in range(COLS)] for _ in range(rows)]

    def put(self, row, col, text, fg=7, bg=0, blink=0):
        """Writes text from (row, col), both 1-based, in foreground fg on background bg."""
        for i, ch in enumerate(text):
            c = col + i
            if not 1 <= c < COLS:
                raise ValueError(f"column {c} on row {row} is off the safe area")
            self.cells[row - 1][c - 1] = (ch, fg, bg, blink)

    def fill(self, row, col, width, fg=7, bg=0, ch=' '):
        self.put(row, col, ch * width, fg, bg)

    def box(self, top, left, bottom, right, fg, bg=0, double=False):
        h, v, tl, tr, bl, br = ('═', '║', '╔', '╗', '╚', '╝') if double else \
            ('─', '│', '┌', '┐', '└', '┘')
        self.put(top, left, tl + h * (right - left - 1) + tr, fg, bg)
        self.put(bottom, left, bl + h * (right - left - 1) + br, fg, bg)
        for row in range(top + 1, bottom):
            self.put(row, left, v, fg, bg)
            self.put(row, right, v, fg, bg)

    def to_ansi(self):
        lines = [row_to_ansi(row) for row in self.cells]
        # Leave the caller's terminal in the colour the file display believes it sent, and the
        # cursor at the top, so that the line end the display adds after the last row never
        # puts it on the sysop's status rows (whose redraw would scroll the screen up).
        lines[-1] += sgr(None, (15, 0, 0)) + b'\x1b[H'
        for number, line in enumerate(lines, 1):
            if len(line) > MAX_LINE:
                raise ValueError(f"line {number} has {len(line)} bytes")
        return b'\r\n'.join(lines)


def sgr(state, target):
    """The shortest colour sequence that turns state (None: unknown) into target."""
    fg, bg, blink = target
    if state is None or (state[0] > 7 and fg <= 7) or (state[2] and not blink):
        params = ['0']
        if fg > 7:
            params.append('1')
        if blink:
            params.append('5')
        params.append(f'3{ANSI_DIGIT[fg & 7]}')
        params.append(f'4{ANSI_DIGIT[bg]}')
    else:
        params = []
        if fg > 7 and state[0] <= 7:
            params.append('1')
        if blink and not state[2]:
            params.append('5')
        if fg & 7 != state[0] & 7:
            params.append(f'3{ANSI_DIGIT[fg & 7]}')
        if bg != state[1]:
            params.append(f'4{ANSI_DIGIT[bg]}')
    return ('\x1b[' + ';'.join(params) + 'm').encode() if params else b''


def row_to_ansi(row):
    # Trailing blanks on black need not be sent: the screen was cleared to black.
    end = len(row)
    while end > 0 and row[end - 1][0] == ' ' and row[end - 1][2] == 0:
        end -= 1
    out = bytearray()
    state = None
    for ch, fg, bg, blink in row[:end]:
        if ch == ' ' and bg == state_bg(state) and state is not None and not state[2]:
            out += b' '  # a blank shows only its background
            continue
        target = (fg, bg, blink)
        out += sgr(state, target)
        state = target
        out += ch.encode('cp437')
    return bytes(out)


def state_bg(state):
    return None if state is None else state[1]


class Console:
    """An 80 by 25 DOS ANSI console: wraps at column 80 at once and scrolls at row 25."""

    def __init__(self):
        self.clear()
        self.scrolls = 0
        self.fg, self.bg, self.blink = 7, 0, 0

    def clear(self):
        self.cells = [[(' ', 7, 0, 0) for _ in range(COLS)] for _ in range(ROWS)]
        self.row, self.col = 1, 1

    def line_feed(self):
        if self.row == ROWS:
            self.cells = self.cells[1:] + [[(' ', 7, 0, 0) for _ in range(COLS)]]
            self.scrolls += 1
        else:
            self.row += 1

    def write(self, data):
        text = data.decode('cp437')
        i = 0
        while i < len(text):
            m = re.match(r'\x1b\[([0-9;]*)([A-Za-z])', text[i:])
            if m:
                self.escape(m.group(1), m.group(2))
                i += m.end()
                continue
            ch = text[i]
            i += 1
            if ch == '\r':
                self.col = 1
            elif ch == '\n':
                self.line_feed()
            else:
                self.cells[self.row - 1][self.col - 1] = (ch, self.fg, self.bg, self.blink)
                self.col += 1
                if self.col > COLS:
                    self.col = 1
                    self.line_feed()

    def escape(self, params, final):
        numbers = [int(p) if p else 0 for p in params.split(';')] if params else []
        if final == 'm':
            for n in numbers or [0]:
                if n == 0:
                    self.fg, self.bg, self.blink = 7, 0, 0
                elif n == 1:
                    self.fg |= 8
                elif n == 5:
                    self.blink = 1
                elif 30 <= n <= 37:
                    self.fg = (self.fg & 8) | PC_COLOUR[n - 30]
                elif 40 <= n <= 47:
                    self.bg = PC_COLOUR[n - 40]
        elif final == 'H':
            self.row = numbers[0] if numbers and numbers[0] else 1
            self.col = numbers[1] if len(numbers) > 1 and numbers[1] else 1
        elif final == 'J' and numbers == [2]:
            self.clear()

    def text(self):
        """The characters, with blanks on grey shown as light shade and on blue as medium."""
        shade = {7: '░', 1: '▒'}
        return '\n'.join(''.join(shade.get(c[2], c[0]) if c[0] == ' ' else c[0] for c in row)
                         for row in self.cells)


def show_as_typed(data):
    """The console after the file is shown line by line, each line followed by CR LF."""
    console = Console()
    for line in data.split(b'\r\n'):
        console.write(line + b'\r\n')
    return console


def check_screen(data, name):
    """Fails unless the file shows without scrolling and keeps off column 80 and rows 24-25."""
    console = show_as_typed(data)
    if console.scrolls:
        raise SystemExit(f"{name}: the screen scrolls")
    for r, row in enumerate(console.cells, 1):
        for c, cell in enumerate(row, 1):
            if cell[0] != ' ' or cell[2] != 0:
                if c == COLS or r > 23:
                    raise SystemExit(f"{name}: something drawn at row {r}, column {c}")
    if data.endswith(b'\r\n'):
        raise SystemExit(f"{name}: ends with a line end")
    return console
