#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs next to this script (one directory per target)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def lines(items, end="\r\n", last_end=True):
    text = end.join(items)
    return text + end if last_end else text


# Drop files: the first byte holds the reader's switches (1 DOOR.SYS, 2 EXITINFO.BBS,
# 4 DORINFO2.DEF, 8 lower-case names, 16 directory given).
DORINFO = ["KABLOOM TEST BBS", "JOHN", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
           "SMITH", "ANYTOWN, USA", "1", "100", "60"]
seed("dropfile", "dorinfo_remote", "\x00" + lines(DORINFO))
seed("dropfile", "dorinfo_local_lf", "\x08" + lines(DORINFO[:3] + ["COM0"] + DORINFO[4:], "\n"))
seed("dropfile", "dorinfo_exitinfo", "\x12" + lines(DORINFO, last_end=False))
GAP = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "ANYTOWN, USA",
       "555-1212", "555-1212", "SECRET", "100", "12", "02-27-93", "3600", "60", "GR", "24", "N",
       "1,2,3", "7", "12-31-99", "1", "Y", "0", "0", "0", "9999", "01-01-60", "C:\\BBS\\",
       "C:\\BBS\\", "SYSOP", "SYSOP", "00:00", "Y", "N", "Y", "7", "0", "02-27-93", "21:00",
       "21:05", "32768", "0", "0", "0", "", "0", "0"]
seed("dropfile", "doorsys_gap52", "\x01" + lines(GAP))
seed("dropfile", "doorsys_com1_lf", "\x09" + lines(["COM1"] + GAP[1:31], "\n"))
seed("dropfile", "doorsys_ra200", "\x01" + lines(["COM2"] + GAP[1:31]))
seed("dropfile", "doorsys_ra111", "\x01" + lines(["JOHN SMITH", "1", "2400", "45", "G", "N"]))
# At the line counts the layouts need: just enough, and one line short.
seed("dropfile", "doorsys_gap_20_lines", "\x01" + lines(GAP[:20], last_end=False))
seed("dropfile", "doorsys_two_lines", "\x01" + lines(GAP[:2]))
seed("dropfile", "door32_ten_lines", "\x20" + lines(["2", "-1", "38400", "Board", "1",
                                                      "John Smith", "js", "10", "30", "1"], "\n"))


# KABLOOM.DAT records: name (1+35), last played (1+18), score (4), games (2), reserved (5).
def text(value, capacity):
    return bytes([len(value)]) + value.encode("latin-1").ljust(capacity, b"\0")


def player(name, score, date="02-28-93", games=0, reserved2=0):
    return (text(name, 35) + text(date, 18) + struct.pack("<ih", score, games) + b"\0" * 4 +
            bytes([reserved2]))


THREE = (player("JOHN SMITH", 1500, games=2) + player("JANE DOE", 3000, "02-27-93", 1) +
         player("BOB JONES", 0, "02-01-93", 0, reserved2=1))
seed("playerfile", "three_players", THREE)
seed("playerfile", "new_caller", player("JANE DOE", 700, reserved2=0x80))
seed("playerfile", "daily_limit", player("JOHN SMITH", 9000, games=3))
seed("playerfile", "partial_record", THREE + b"\x05JUNK")
seed("playerfile", "empty", b"")


# Monthly files: switches (1 DTE, 2 HSC, 4 DAT; high nibble n: the run is in month n % 12 + 1),
# DTE length, HSC length, DTE, HSC, then KABLOOM.DAT.
def month_input(switches, stamp, scorer, players):
    return bytes([switches, len(stamp), len(scorer)]) + stamp + scorer + players


SCORER = text("JANE DOE", 35) + struct.pack("<i", 4200)
seed("monthfiles", "new_month", month_input(0x17, struct.pack("<H", 1), SCORER, THREE))
seed("monthfiles", "same_month", month_input(0x17, struct.pack("<H", 2), SCORER, THREE))
seed("monthfiles", "first_start", month_input(0x14, b"", b"", THREE))
seed("monthfiles", "nobody_scored", month_input(0x15, struct.pack("<H", 14), b"",
                                                player("BOB JONES", 0) + player("AL", -5)))

# File display: text colour, pause mode, prompt colour, switches (1 status line, 2 local,
# 4 ASCII, 8 no extension, 16 no snoop), screen length, key count, keys, then the file.
def display_input(text_colour, pause, prompt, switches, length, keys, body):
    return bytes([text_colour, pause, prompt, switches, length, len(keys)]) + keys + body


ANSI = (b"\x1b[2J\x1b[1;33;44m  KABLOOM  \x1b[0m\r\n"
        b"Hello \x06A from \x06B, \x0bO minutes left\r\n"
        b"\x0b[0EYellow on black\x0b[1C then cyan on blue\r\n"
        b"\x0b]497 \x0b]258\r\n\r\n" + b"line\r\n" * 8)
seed("filedisplay", "ansi_paged", display_input(7, 2, 11, 0x01, 5, b"Y\rN", ANSI))
CODES = (b"\x0cFirst page\r\n\x05non-stop\r\n\x04stop again\r\n\x17wait\r\n"
         b"press enter\x01\r\n\x0bIdate \x0bJ \x0bXcolour\x0bR\n\x1a ignored")
seed("filedisplay", "codes_pause", display_input(15, 1, 12, 0x08, 3, b"x\r\r", CODES))
seed("filedisplay", "local_sysop_keys",
     display_input(3, 2, 14, 0x03, 4, b"\x00\x3b\x00\x44Y\r", b"one\ntwo\nthree\nfour\nfive\n"))
seed("filedisplay", "ascii_caller", display_input(0, 0, 0, 0x14, 24, b"", b"\x1b[31mRed?\r\n"))

# Console: byte 0 seeds the cut points; the rest is the local text.
seed("console", "screen", b"\x05\x1b[2J\x1b[1;33;44mHello\x1b[10;70HWrap this past column 80\r\n"
     b"\x1b[s\x1b[25;1Hbottom\nscroll\x1b[u\x1b[K\x1b[5A\x1b[3C\x1b[0m\t|\x08\x07")
seed("console", "clears", b"\x11" + b"x" * 85 + b"\x1b[1J\x1b[0J\x1b[2K\x1b[99;99f\x0c\x1b[=7h")
seed("console", "broken", b"\x2a\x1b[12;\r\x1b[;;;;;;;;;;;;;;;;;;;;5H\x1b\x1b[99999999Bz")

# Telnet: byte 0 seeds the cut points; the rest is what the peer sends.
IAC, DO, DONT, WILL, WONT, SB, SE = 255, 253, 254, 251, 252, 250, 240
seed("telnet", "negotiation", bytes([3, IAC, DO, 1, IAC, DO, 3, IAC, WILL, 31, IAC, SB, 31, 0,
                                     80, 0, 25, IAC, SE, IAC, WILL, 24, IAC, DONT, 0]) +
     b"hello\r\n")
seed("telnet", "text", b"\x07" + b"6\r\0" + bytes([IAC, IAC]) + b"\r\nY\rn" + bytes([0xFE, 0x80]))
seed("telnet", "broken", bytes([1, IAC, SB, 24, 1, IAC, IAC, IAC]) + b"x" + bytes([IAC]))

# Sysop keys: the curses key code (4 bytes, little-endian) and Alt in bit 0 of byte 4.
for name, key, alt in [("up", 259, 0), ("f1", 265, 0), ("alt_x", ord("x"), 1), ("ctrl_c", 3, 0),
                       ("delete", 127, 0), ("enter", 343, 0), ("resize", 410, 0), ("pc", 0xE9, 0)]:
    seed("keys", name, struct.pack("<iB", key, alt))
