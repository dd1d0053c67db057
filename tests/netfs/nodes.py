"""Callers of the real door on many nodes at once, the nodes split over data directories that
are one shared directory seen through different mounts (hosts). Each caller has a name of its
own and plays the same few games every round; a round starts all nodes together and ends when
all have ended. Every game start shows the caller's monthly score as the door loaded it, which
must be the sum of what the caller won before; after the last round the player file must hold
each caller exactly once with all its games and points.

Before a last round the month stamp is set to the month before, as a new month finds it: the
first start through either mount resets the month, and the player file then holds that round's
games only, the high scorer the month before's best.

usage: nodes.py BINARY SOURCE_DIR ROUNDS NODES_PER_DIR GAMES STORED DIR...
STORED is the player file as the server holds it, where the records are counted."""
import os
import re
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "py"))
import caller as caller_module  # noqa: E402
from caller import Caller  # noqa: E402

# How long a caller waits for each answer: NETFS_STEP_SECONDS where the mounts are slow.
caller_module.STEP_SECONDS = float(os.environ.get("NETFS_STEP_SECONDS", caller_module.STEP_SECONDS))

RECORD = 66
TAUNT = (rb"Make a move\.\.\.|tippy-toe now!|Sluggo!|going to do\?|good at dancing\.\.\.|"
         rb"waiting for, a map\?|Move it!|get moving!|get FUBAR\.\.\.|Make my day\.\.\.|"
         rb"Feeling lucky\?|so good\.\.\.|Can you make it\?")
ANOTHER = rb"Play another game\? \[Y,n\]: "
MONTHLY = re.compile(rb"\x1b\[15;5H(?:\x1b\[[0-9;]*m)*([ 0-9-]{8})")
PATH = "33336"  # corner to corner: (1,1) to (6,5), the goal


class Player:
    def __init__(self, name, data_dir):
        self.first, self.last = name.split()
        self.name = name.upper()
        self.data_dir = data_dir
        self.games = 0
        self.score = 0
        self.errors = []

    def shown_monthly(self, caller, since):
        found = MONTHLY.findall(caller.seen, since)
        return int(found[-1]) if found else None

    def play_game(self, caller):
        """One game along the diagonal; what it won is added to what the caller has."""
        caller.expect_text("mines have been planted!")
        caller.expect(TAUNT)
        loaded = self.shown_monthly(caller, self.game_mark)
        if loaded != self.score:
            self.errors.append("game %d: the door loaded score %s, the caller had %d"
                               % (self.games + 1, loaded, self.score))
        self.game_mark = caller.mark
        for key in PATH:
            caller.type(key)
            if caller.expect(ANOTHER, TAUNT) == 0:
                break
        self.games += 1
        shown = self.shown_monthly(caller, self.game_mark)
        self.game_mark = caller.mark
        if shown is not None and loaded is not None:
            self.score += shown - loaded

    def start(self, binary, source_dir):
        # In one thread for all: a door forked while another thread writes its copy of the
        # binary would inherit that descriptor and fail to start ("text file busy").
        self.game_mark = 0
        return Caller(binary, source_dir, self.first, self.last,
                      env={"KABLOOM_DATA": self.data_dir})

    def after_scores(self, caller):
        """What the caller answers after the board's own list: here nothing is asked."""

    def run(self, caller, games):
        try:
            caller.enter_field()
            for n in range(games):
                self.play_game(caller)
                caller.type("Y" if n + 1 < games else "N")
            caller.expect_text("View scores? [Y,n]: ")
            caller.type("Y")  # the sort, then the list
            caller.expect_text("Kabloom Top 20 Scores")
            caller.expect_text("Press any key to continue")
            caller.type(" ")
            self.after_scores(caller)
            code = caller.exit_code()
            if code != 0:
                self.errors.append("exit code %d" % code)
        except Exception as error:  # noqa: BLE001 - every failure is the caller's to report
            self.errors.append("%s: %s (the door's exit code: %s)"
                               % (type(error).__name__, error, caller.proc.poll()))
        finally:
            caller.close()


def read_players(path):
    with open(path, "rb") as f:
        data = f.read()
    players = []
    for at in range(0, len(data) - len(data) % RECORD, RECORD):
        r = data[at:at + RECORD]
        name = r[1:1 + min(r[0], 35)].decode("cp437")
        score, games = struct.unpack_from("<ih", r, 55)
        players.append((name, score, games))
    return len(data) % RECORD, players


def main():
    binary, source_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    rounds, per_dir, games = (int(a) for a in sys.argv[3:6])
    stored_file, dirs = sys.argv[6], sys.argv[7:]
    players = [Player("Node H%dN%02d" % (d + 1, n + 1), directory)
               for d, directory in enumerate(dirs) for n in range(per_dir)]
    failed = False
    best = None
    for number in range(1, rounds + 2):
        new_month = number > rounds
        if new_month:
            last_month = (time.localtime().tm_mon + 10) % 12 + 1
            with open(os.path.join(dirs[0], "KABLOOM.DTE"), "wb") as f:
                f.write(struct.pack("<H", last_month))
            top = max(p.score for p in players)
            best = top, {p.name for p in players if p.score == top}
            for p in players:
                p.score = p.games = 0
        started = time.monotonic()
        threads = [threading.Thread(target=p.run,
                                    args=(p.start(binary, source_dir), games))
                   for p in players]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("round %d%s: %d nodes in %.1f s" % (number, " (new month)" if new_month else "",
                                                  len(players), time.monotonic() - started))
        for p in players:
            for error in p.errors:
                print("  %s: %s" % (p.name, error))
                failed = True
            p.errors = []
    scorer_file = os.path.join(os.path.dirname(stored_file), "KABLOOM.HSC")
    name, score = None, 0
    if os.path.exists(scorer_file):
        with open(scorer_file, "rb") as f:
            scorer = f.read()
        name = scorer[1:1 + min(scorer[0], 35)].decode("cp437")
        score = struct.unpack_from("<i", scorer, 36)[0]
    if score != best[0] or (score > 0 and name not in best[1]):
        print("KABLOOM.HSC holds %s with %d; last month's best had %d" % (name, score, best[0]))
        failed = True
    torn, stored = read_players(stored_file)
    if torn:
        print("KABLOOM.DAT ends in a torn record of %d bytes" % torn)
        failed = True
    by_name = {}
    for name, score, played in stored:
        by_name.setdefault(name, []).append((score, played))
    for p in players:
        found = by_name.pop(p.name, [])
        if len(found) != 1:
            print("%s: %d records" % (p.name, len(found)))
            failed = True
        elif found[0] != (p.score, p.games):
            print("%s: score %d, games %d stored; %d, %d played"
                  % (p.name, found[0][0], found[0][1], p.score, p.games))
            failed = True
    for name in by_name:
        print("%s: a record of no caller" % name)
        failed = True
    print("%d records for %d callers, %d games, %d points"
          % (len(stored), len(players), sum(p.games for p in players),
             sum(p.score for p in players)))
    if failed:
        for name in sorted(os.listdir(dirs[0])):
            if name.upper().endswith((".ERR", ".LOG")):
                with open(os.path.join(dirs[0], name), "rb") as f:
                    print("%s:\n%s" % (name, f.read().decode("cp437")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
