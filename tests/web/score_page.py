#!/usr/bin/env python3
"""The score page in a real browser: a caller's run of the real door over a player file of
hostile names writes KABLBULL.ANS and KABLBULL.HTM; headless chromium renders the page (no
network: a network namespace of its own, a file:// URL) and ansilove the ANSI bulletin, and
the two must show the same thing.

Text: chromium's --dump-dom is the document as the browser parsed it (the page runs no
script, so it is the page's markup as read): the block's text must be the ANSI bulletin's
text line for line, PC characters read as code page 437, and no element but the block's
colour spans may appear in it. Colours: per character cell, from the pixels. ansilove draws
8 by 16 cells in the VGA palette; in chromium's screenshot the grid is measured from the
page itself (the 75 dashes under the heading give the columns, the score's last digit on
every row the rows), and each cell's colour is the one most of its lit pixels have: the
glyph's fully covered pixels, while anti-aliased edges spread over many shades. A cell must be
lit in both renderings or in neither, and lit in the same colour. Markup: HTML Tidy, which
reads HTML5, must find nothing to warn of.

usage: score_page.py KABLOOM_BINARY SOURCE_DIR WORK_DIR
"""
import html.parser
import os
import re
import struct
import subprocess
import sys
import time
from collections import Counter

from PIL import Image

SOURCE_DIR = sys.argv[2] if len(sys.argv) > 2 else "."
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e", "py"))
from caller import Caller  # noqa: E402

SCALE = 3  # device pixels per CSS pixel: glyph stems wide enough to hold full-colour pixels
WINDOW = (800, 560)  # CSS pixels: 80 columns and a 20-row list with room to spare
LIT = 48  # a pixel brighter than this in any channel is part of a glyph

# Names as a BBS may hand them over or a damaged file may hold them: markup, references,
# quotes, control bytes, PC characters (box drawing, shades, blocks, accents), a full field.
HOSTILE = [
    b"<script>alert(1)</script>",
    b"A&B \"Q\" 'S' &amp; &#60;",
    b"\x1b[2J\x07BEL\x7fDEL\x00NUL",
    b"\x80\x89\xC4\xCD\xC9\xBB\xDB\xB0\xB1\xB2\xE1\xAB\xFE\x9B",
    b"</pre><h1>X</h1><!--",
    b"\"><img src=x onerror=alert(1)>",
    b"W" * 35,
]


def record(name, score, date=b"12-01-26"):
    return (bytes([len(name)]) + name.ljust(35, b"\0") + bytes([len(date)]) +
            date.ljust(18, b"\0") + struct.pack("<ih", score, 1) + b"\0" * 5)


def player_file():
    names = HOSTILE + [b"PLAYER %d" % n for n in range(1, 20 - len(HOSTILE))]
    records = [record(name, 2147483647 if n == 0 else 100000 - 1000 * n)
               for n, name in enumerate(names)]
    records.append(record(b"DATED", 5, b"<b>&\x01\xB3x"))
    return b"".join(records)


def write_bulletins(binary, work):
    """One caller's run that plays no game; the door writes the bulletins as it ends."""
    month = struct.pack("<h", time.localtime().tm_mon)
    caller = Caller(binary, SOURCE_DIR, "Web", "Caller",
                    program_files={"KABLOOM.DAT": player_file(), "KABLOOM.DTE": month})
    try:
        caller.enter_field()
        caller.type("Q")
        caller.expect_text("[Y,n]: ")
        caller.type("Y")
        caller.expect_text("Play another game? [Y,n]: ")
        caller.type("N")
        caller.expect_text("View scores? [Y,n]: ")
        caller.type("N")
        code = caller.exit_code()
        if code != 0:
            raise AssertionError("the door ended with %d" % code)
        out = {}
        for name in ("KABLBULL.ANS", "KABLBULL.HTM"):
            with open(os.path.join(caller.program_dir, name), "rb") as f:
                out[name] = f.read()
            with open(os.path.join(work, name), "wb") as f:
                f.write(out[name])
        left = [n for n in os.listdir(caller.program_dir) if n.endswith("$")]
        if left:
            raise AssertionError("left aside: %r" % left)
        return out
    finally:
        caller.close()


def check_markup(work):
    done = subprocess.run(["tidy", "-q", "-e", "-utf8", os.path.join(work, "KABLBULL.HTM")],
                          capture_output=True, timeout=60)
    if done.returncode != 0 or done.stderr.strip():
        raise AssertionError("tidy (%d): %s" % (done.returncode, done.stderr.decode()))


def chromium(work, *args):
    """Headless chromium on the page, in namespaces of its own: no network but loopback, and
    every process it starts ends with it. Its profile, caches and temporary files in `work`."""
    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, TMPDIR=os.path.join(work, "tmp"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    os.makedirs(env["TMPDIR"], exist_ok=True)
    command = ["unshare", "--net", "--pid", "--fork", "--kill-child", "chromium",
               "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--user-data-dir=" + os.path.join(work, "profile"), "--hide-scrollbars",
               "--force-color-profile=srgb", "--force-device-scale-factor=%d" % SCALE,
               "--window-size=%d,%d" % WINDOW] + list(args) + [
               "file://" + os.path.join(work, "KABLBULL.HTM")]
    done = subprocess.run(command, env=env, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("chromium ended with %d: %s" % (done.returncode,
                                                              done.stderr[-2000:]))
    return done.stdout


class Dom(html.parser.HTMLParser):
    """The elements of the dumped document, the title, the charset and the block's text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.in_pre, self.pre_tags = [], 0, []
        self.title, self.charset, self.text = "", None, ""
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "meta" and dict(attrs).get("charset"):
            self.charset = dict(attrs)["charset"]
        self._in_title = tag == "title"
        if self.in_pre:
            self.pre_tags.append((tag, attrs))
        if tag == "pre":
            self.in_pre += 1

    def handle_endtag(self, tag):
        self._in_title = False
        if tag == "pre":
            self.in_pre -= 1

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self.in_pre:
            self.text += data

    def handle_comment(self, data):
        self.tags.append("!--")


def ansi_lines(ansi):
    """The ANSI bulletin's lines as a PC shows them."""
    text = re.sub(rb"\x1b\[[0-9;]*m", b"", ansi).decode("cp437")
    lines = text.split("\r\n")
    if lines[-1] != "":
        raise AssertionError("the ANSI bulletin does not end with a line end")
    return lines[:-1]


def check_text(ansi, dom_bytes):
    dom = Dom()
    dom.feed(dom_bytes.decode("utf-8"))
    lines = ansi_lines(ansi)
    problems = []
    if dom.charset is None or dom.charset.lower() != "utf-8":
        problems.append("charset %r" % dom.charset)
    if dom.title != lines[0].strip():
        problems.append("title %r" % dom.title)
    bad = [t for t in dom.tags if t not in
           ("html", "head", "meta", "title", "style", "body", "pre", "span")]
    if bad:
        problems.append("elements that are no part of the page: %r" % bad)
    if any(tag != "span" or [name for name, _ in attrs] != ["class"]
           for tag, attrs in dom.pre_tags):
        problems.append("in the block: %r" % dom.pre_tags)
    shown = dom.text.split("\n")
    if shown[-1] == "":
        shown.pop()
    if shown != lines:
        for n in range(max(len(shown), len(lines))):
            a = lines[n] if n < len(lines) else None
            b = shown[n] if n < len(shown) else None
            if a != b:
                problems.append("line %d: ANSI %r, page %r" % (n + 1, a, b))
    if problems:
        raise AssertionError("the page's text: " + "; ".join(problems))
    return lines


def lit_runs(values):
    """(start, end) of each run of lit values, end exclusive."""
    runs, start = [], None
    for i, v in enumerate(values + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            runs.append((start, i))
            start = None
    return runs


def page_grid(image, lines):
    """Cell centres of the page's screenshot: (x of column 0, column pitch, y of row 0, row
    pitch), in device pixels, measured on the dashes and the scores' last digits."""
    width, height = image.size
    gray = image.convert("L").point(lambda v: 255 if v > LIT // 3 else 0).tobytes()
    lit = lambda x, y: gray[y * width + x] != 0  # noqa: E731
    dash_row = 3
    dashes = len(lines[dash_row])
    band = []
    for y in range(height):
        runs = lit_runs([lit(x, y) for x in range(width)])
        if len(runs) == dashes and all(e - s < 3 * SCALE * 8 for s, e in runs):
            band.append((y, runs))
    if not band:
        raise AssertionError("no row of %d dashes in the screenshot" % dashes)
    dash_y, runs = band[len(band) // 2]
    centres = [(s + e) / 2 for s, e in runs]
    pitch = (centres[-1] - centres[0]) / (dashes - 1)
    for c, x in enumerate(centres):
        if abs(x - (centres[0] + c * pitch)) > pitch / 4:
            raise AssertionError("dash %d at x %.1f: the columns are not evenly spaced" % (c, x))
    digit = lines[2].index("Monthly Score") + len("Monthly Score") - 1
    x = round(centres[0] + digit * pitch)
    strip = [any(lit(x + d, y) for d in range(-int(pitch / 3), int(pitch / 3) + 1))
             for y in range(height)]
    rows = [(s + e) / 2 for s, e in lit_runs(strip) if s > dash_y + 2]
    listed = len(lines) - dash_row - 1
    if len(rows) != listed or listed < 2:
        raise AssertionError("the scores' last digits show on %d rows, the list has %d"
                             % (len(rows), listed))
    row_pitch = (rows[-1] - rows[0]) / (listed - 1)
    for r, y in enumerate(rows):
        if abs(y - (rows[0] + r * row_pitch)) > row_pitch / 4:
            raise AssertionError("row %d at y %.1f: the rows are not evenly spaced" % (r, y))
    return centres[0], pitch, rows[0] - (dash_row + 1) * row_pitch, row_pitch


def cell_color(pixels, box):
    """The colour most of the box's lit pixels have; None when none is lit."""
    x0, y0, x1, y1 = box
    counts = Counter(pixels[x, y] for x in range(x0, x1) for y in range(y0, y1)
                     if max(pixels[x, y]) > LIT)
    return counts.most_common(1)[0][0] if counts else None


def check_colors(lines, page_png, ansi_png):
    page, ansi = Image.open(page_png).convert("RGB"), Image.open(ansi_png).convert("RGB")
    if ansi.size[0] != 80 * 8 or ansi.size[1] < 16 * len(lines):
        raise AssertionError("ansilove drew %r for %d lines" % (ansi.size, len(lines)))
    x0, pitch, y0, row_pitch = page_grid(page, lines)
    page_pixels, ansi_pixels = page.load(), ansi.load()
    problems, checked = [], 0
    for r in range(len(lines)):
        for c in range(80):
            want = cell_color(ansi_pixels, (8 * c, 16 * r, 8 * c + 8, 16 * r + 16))
            cx, cy = x0 + c * pitch, y0 + r * row_pitch
            box = (round(cx - 0.4 * pitch), round(cy - 0.42 * row_pitch),
                   round(cx + 0.4 * pitch) + 1, round(cy + 0.42 * row_pitch) + 1)
            got = cell_color(page_pixels, box)
            checked += want is not None
            if got != want:
                char = lines[r][c] if c < len(lines[r]) else " "
                problems.append("row %d column %d %r: ANSI %r, page %r"
                                % (r + 1, c + 1, char, want, got))
    if problems:
        raise AssertionError("the page's colours:\n  " + "\n  ".join(problems))
    return checked


def main():
    binary, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[3])
    try:
        files = write_bulletins(binary, work)
        check_markup(work)
        lines = check_text(files["KABLBULL.ANS"], chromium(work, "--dump-dom"))
        chromium(work, "--screenshot=" + os.path.join(work, "page.png"))
        subprocess.run(["ansilove", "-q", "-c", "80", "-o", os.path.join(work, "ansi.png"),
                        os.path.join(work, "KABLBULL.ANS")], check=True, timeout=60)
        checked = check_colors(lines, os.path.join(work, "page.png"),
                               os.path.join(work, "ansi.png"))
    except (AssertionError, subprocess.SubprocessError) as failure:
        print("score_page: %s" % failure)
        return 1
    print("score_page: chromium shows the ANSI bulletin's %d lines, %d lit cells in their colours"
          % (len(lines), checked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
