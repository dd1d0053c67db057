"""A league of four boards over binkd, driven from outside: the hub and three members each in a
network namespace of their own (league_test.sh made them), a fifth system that holds a session
password at the hub but is no member of the league, real door runs on every board, and
kabloom-league's send and toss with binkd's polls between them. At the hub binkd puts each
node's mail into an inbox of its own under the inbound (its node line's ibox), named
zone.net.node, so that toss knows which member's session brought a packet.

After every step the league's plain-text bulletin (KABLLEAG.ASC) of every board must list
exactly the players of the league's member boards with the scores the door showed them, and a
caller who answers Y to "View league scores?" must see the same rows. The steps:

 1. every board plays and the mail goes round: every board lists every board's players;
 2. the hub down for a round: members' packets wait in their outbound (their .flo and packet
    still there, the hub's table unchanged), and arrive once the hub is up again;
 3. a packet delivered twice (the same file again after it was tossed, and copies while the
    first still waits, which binkd stores under names of its own: ".klg.1" in its default
    "postfix" rename style, ".kl0" in its "extension" style): nothing changes, every copy is
    taken as the duplicate it is, the hub passes nothing on and no copy is left in its inbound;
 4. an old packet replayed after a newer one: nothing changes;
 5. damaged packets (a score and the sequence raised under the old checksum, a truncated one):
    moved aside into league-bad, logged, toss exits 0, nothing changes;
 6. packets from a system that is no member: with a wrong session password binkd takes
    nothing from it; with its own password its packet arrives and is moved aside as from no
    member, as is one dropped into an inbound from an address no board knows (at the hub, and
    at a member that lists the members); their players are never listed anywhere;
 6b. a forged sender: member a, with its own session password, sends a whole packet in member
    b's name, and one in b's name lies in the hub's shared inbound: both moved aside, logged
    and shown by status as sent by a in b's name and as come in no member's own inbound; b's
    standings stay right everywhere and b's own next packet is taken; 7. a packet a month ahead of the hub is held back and taken once the hub's month comes;
 8. a new month (the boards' clocks moved on with faketime): the tables start afresh, a board
    that has not played in the new month lists nobody, a member's packet of last month that
    came late is every board's standings of that member's last month (KABLLEAG.DAT), and every
    board's bulletin and door list name last month's league winner.

In 4 to 7 (and 6b) the hub passes the packet on to no member and its log says why it was not taken (in 5
and 6 its status too).

usage: league.py DOOR LEAGUE SOURCE_DIR WORK NAMESPACE_PREFIX BINKD"""
import os
import re
import secrets
import shutil
import subprocess
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netfs"))
from nodes import Player  # noqa: E402  (it puts tests/e2e/py on the path too)
from caller import Caller  # noqa: E402

ZONE, NET = 21, 1
LEAGUE_ID = "KTEST"
LEAGUE_NAME = "Kabloom Test League"
BULLETIN = "KABLLEAG.ASC"
STEP_SECONDS = 60


class Failure(Exception):
    pass


class Board:
    """One system: its namespace, binkd and data directory. `node` is its FTN node number."""

    def __init__(self, key, host, node, name, work, prefix, callers, also=()):
        self.key, self.name, self.node = key, name, node
        self.namespace = prefix + key
        self.ip = "10.213.18.%d" % host
        self.address = "%d:%d/%d" % (ZONE, NET, node)
        self.dir = os.path.join(work, key)
        self.data = os.path.join(self.dir, "data")
        self.outbound = os.path.join(self.dir, "outbound")
        self.inbound = os.path.join(self.dir, "inbound")
        self.insecure = os.path.join(self.dir, "inbound-insecure")
        self.conf = os.path.join(self.dir, "binkd.conf")
        self.log = os.path.join(self.dir, "binkd.log")
        for d in (self.data, self.outbound, self.inbound, self.insecure,
                  os.path.join(self.dir, "partial")):
            os.makedirs(d)
        names = ["%s %s%02d" % (name.split()[0], key.upper(), n + 1) for n in range(callers)]
        self.players = [LeaguePlayer(n, self) for n in names + list(also)]
        self.server = None
        self.clock = None  # a faketime start for the door and kabloom-league, or None

    def run(self, command, timeout=STEP_SECONDS, clock=None):
        """`command` in this board's namespace (under faketime from `clock`); its output."""
        when = self.clock if clock is None else clock
        full = ["ip", "netns", "exec", self.namespace]
        full += ["faketime", when] if when else []
        done = subprocess.run(full + command, capture_output=True, timeout=timeout)
        return done

    def inbox(self, other):
        """The directory under this board's inbound that `other`'s mail arrives in (binkd's
        ibox for that node), as kabloom-league's toss looks for it on a hub."""
        return os.path.join(self.inbound, "%d.%d.%d" % (ZONE, NET, other.node))

    def inbound_files(self):
        """Every file in the inbound and in the inboxes under it, as paths under it."""
        found = []
        for top, dirs, files in os.walk(self.inbound):
            found += [os.path.relpath(os.path.join(top, f), self.inbound) for f in files]
        return sorted(found)

    def write_binkd_conf(self, links, inboxes=False, rename_style=None):
        """`links`: (board, password) for every node this one holds a session with; with
        `inboxes` each node's mail goes into an inbox of its own under the inbound."""
        lines = ["log %s" % self.log, "loglevel 4", "conlog 0",
                 "domain league %s %d" % (self.outbound, ZONE),
                 "address %s@league" % self.address,
                 'sysname "%s"' % self.name, 'sysop "Test Sysop"', 'location "Nowhere"',
                 "nodeinfo 115200,TCP,BINKP",
                 "pid-file %s" % os.path.join(self.dir, "binkd.pid"),
                 "inbound %s" % self.inbound, "inbound-nonsecure %s" % self.insecure,
                 "temp-inbound %s" % os.path.join(self.dir, "partial"),
                 "kill-dup-partial-files"]
        if rename_style:
            lines.append("rename-style %s" % rename_style)
        for b, pw in links:
            line = "node %s@league -md %s %s" % (b.address, b.ip, pw)
            if inboxes:
                # Flavour and outbox as by default, then the inbox.
                os.makedirs(self.inbox(b), exist_ok=True)
                line += " - - %s" % self.inbox(b)
            lines.append(line)
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")

    def write_league_ini(self, hub, members):
        lines = ["[league]", "name = %s" % LEAGUE_NAME, "id = %s" % LEAGUE_ID,
                 "address = %s" % self.address, "board = %s" % self.name,
                 "hub = %s" % hub.address, "outbound = %s" % self.outbound,
                 "inbound = %s" % self.inbound]
        if members:
            lines += ["", "[members]"] + ["%s = %s" % (b.address, b.name) for b in members]
        with open(os.path.join(self.data, "kabloom-league.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def start_server(self, binkd):
        listening = log_count(self.log, "servmgr listen on")
        self.server = subprocess.Popen(["ip", "netns", "exec", self.namespace, binkd, "-s",
                                        self.conf], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while log_count(self.log, "servmgr listen on") == listening:
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise Failure("%s: binkd did not start (%s)" % (self.key, tail(self.log)))
            time.sleep(0.05)

    def stop_server(self):
        if self.server is not None:
            self.server.terminate()
            self.server.wait(20)
            self.server = None

    def poll(self, binkd, hub):
        """One call to the hub: what is queued goes, what waits there for us comes."""
        done = self.run([binkd, "-p", "-P", hub.address, self.conf], clock="")
        if done.returncode != 0:
            raise Failure("%s: binkd -p exited %d: %s" % (self.key, done.returncode,
                                                         tail(self.log)))

    def league(self, league, command):
        done = self.run([league, "--data", self.data, command])
        if done.returncode != 0:
            raise Failure("%s: kabloom-league %s exited %d: %s%s"
                          % (self.key, command, done.returncode, done.stdout.decode(),
                             done.stderr.decode()))
        return done.stdout.decode()

    def queued(self):
        """Files in the outbound: the .flo attaches and what they send."""
        return sorted(os.listdir(self.outbound))

    def bulletin(self):
        path = os.path.join(self.data, BULLETIN)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("cp437")

    def league_log(self):
        path = os.path.join(self.data, "KABLLEAG.LOG")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp437", "replace")

    def aside(self, kind):
        d = os.path.join(self.data, kind)
        return sorted(os.listdir(d)) if os.path.isdir(d) else []


def log_count(path, text):
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        return f.read().decode("latin-1").count(text)


def tail(path, lines=8):
    if not os.path.exists(path):
        return "(no log)"
    with open(path, "rb") as f:
        return " | ".join(f.read().decode("latin-1").splitlines()[-lines:])


class LeaguePlayer(Player):
    """A caller of one board: plays, looks at the board's own list, and declines the league's
    list or (`view_league`) reads it."""

    def __init__(self, name, board):
        super().__init__(name, board.data)
        self.board = board
        self.league_screen = None
        self.view_league = False
        self.sent = (0, 0)  # score and games as its board last sent them

    def start_on(self, binary, source_dir, clock):
        self.game_mark = 0
        prefix = ["ip", "netns", "exec", self.board.namespace]
        prefix += ["faketime", clock] if clock else []
        return Caller(binary, source_dir, self.first, self.last, bbs=self.board.name,
                      env={"KABLOOM_DATA": self.board.data}, prefix=prefix)

    def after_scores(self, caller):
        caller.expect_text("View league scores? [Y,n]: ")
        if not self.view_league:
            caller.type("n")
            return
        caller.type("Y")
        start = caller.mark
        caller.expect_text("Press any key to continue")
        self.league_screen = caller.seen[start:caller.mark]
        caller.type(" ")


def play(door, source_dir, players, games, league_view=False):
    """The players' callers at once, each on its board's namespace and clock."""
    for p in players:
        p.view_league = league_view
    callers = [(p, p.start_on(door, source_dir, p.board.clock)) for p in players]
    threads = [threading.Thread(target=p.run, args=(c, games)) for p, c in callers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    errors = ["%s: %s" % (p.name, e) for p in players for e in p.errors]
    for p in players:
        p.errors = []
    if errors:
        raise Failure("door runs failed:\n  " + "\n  ".join(errors))


ROW = re.compile(r"^ (\S.*?\S)\s{2,}(\S.*?\S)\s{2,}(-?[0-9,]+)  (.*)$")


def league_rows(text):
    """(name, board, score) of every row of a league list's text, in order."""
    rows = []
    for line in text.replace("\r", "").split("\n"):
        m = ROW.match(line)
        if m and m.group(1) != "Player Name":
            rows.append((m.group(1), m.group(2), int(m.group(3).replace(",", ""))))
    return rows


def screen_text(data):
    """The league list as the caller's terminal shows it, line by line: colour changes dropped,
    each cursor move to a row starting a line of its own."""
    text = data.decode("cp437")
    text = re.sub(r"\x1b\[[0-9;]*H", "\n", text)
    text = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", text)
    return text


class League:
    def __init__(self, door, league, source_dir, work, prefix, binkd):
        self.door, self.league_binary, self.source_dir = door, league, source_dir
        self.binkd = binkd
        hosts = {"hub": 1, "a": 2, "b": 3, "c": 4, "x": 5}
        # A caller of Charlie's has the name of one of Alpha's: the league keeps both apart.
        specs = [("hub", 100, "Hub Board", 3, ()), ("a", 101, "Alpha BBS", 3, ()),
                 ("b", 102, "Bravo BBS", 3, ()), ("c", 103, "Charlie BBS", 2, ("Alpha A01",))]
        self.boards = [Board(k, hosts[k], n, name, work, prefix, callers, also)
                       for k, n, name, callers, also in specs]
        self.hub = self.boards[0]
        self.members = self.boards[1:]
        # Holds a session password at the hub and plays the game, but is no member.
        self.stranger = Board("x", hosts["x"], 199, "Stranger BBS", work, prefix, 2)
        self.captured = os.path.join(work, "captured")
        os.makedirs(self.captured)
        self.expected_month = None  # the month the tables are checked for, "YYYY-MM"
        self.problems = []  # failures that leave the later steps meaningful
        self.passwords = {b.key: secrets.token_hex(8) for b in self.members + [self.stranger]}
        self.hub_links = [(b, self.passwords[b.key]) for b in self.members + [self.stranger]]
        self.hub.write_binkd_conf(self.hub_links, inboxes=True)
        for b in self.members + [self.stranger]:
            b.write_binkd_conf([(self.hub, self.passwords[b.key])])
        self.hub.write_league_ini(self.hub, self.boards)
        # Members need not list each other; one that does takes packets of those alone.
        for b in self.members:
            b.write_league_ini(self.hub, self.boards if b.key == "c" else [])
        self.stranger.write_league_ini(self.hub, [])

    # The mail going round.
    def send(self, boards):
        for b in boards:
            b.league(self.league_binary, "send")
            for p in b.players:
                p.sent = (p.score, p.games)

    def poll_all(self, boards=None):
        for b in boards or self.members:
            b.poll(self.binkd, self.hub)

    def toss(self, board):
        """Keeps a copy of what arrived (for the replays), then tosses."""
        keep = os.path.join(self.captured, board.key)
        os.makedirs(keep, exist_ok=True)
        for name in board.inbound_files():
            stamp = "%d-%s" % (len(os.listdir(keep)), os.path.basename(name))
            shutil.copy(os.path.join(board.inbound, name), os.path.join(keep, stamp))
        return board.league(self.league_binary, "toss")

    def exchange(self, senders):
        """`senders` send; the members call the hub, which tosses and passes the packets on;
        the members call again for what the hub passed on, and toss."""
        self.send(senders)
        self.poll_all()
        self.toss(self.hub)
        self.poll_all()
        for b in self.members:
            self.toss(b)

    # What every board must show.
    def expected(self, seen_on=None):
        """The league's rows: every board's players as they stand now, or as seen on board
        `seen_on` (its own players now, the others' as their board last sent them)."""
        rows = []
        for b in self.boards:
            for p in b.players:
                score, games = (p.score, p.games) if seen_on in (None, b) else p.sent
                if games > 0:
                    rows.append((p.name, b.name, score))
        return sorted(rows, key=lambda r: (r[0], r[1]))

    def check_tables(self, step, expected=None, boards=None):
        expected = self.expected() if expected is None else expected
        for b in boards or self.boards:
            text = b.bulletin()
            if text is None:
                raise Failure("%s: %s: no %s" % (step, b.key, BULLETIN))
            self.check_rows(step, "%s's %s" % (b.key, BULLETIN), league_rows(text), expected)

    def check_rows(self, step, where, rows, expected):
        scores = [r[2] for r in rows]
        if scores != sorted(scores, reverse=True):
            raise Failure("%s: %s: not highest score first: %s" % (step, where, rows))
        got = sorted(rows, key=lambda r: (r[0], r[1]))
        if got != expected:
            missing = [r for r in expected if r not in got]
            extra = [r for r in got if r not in expected]
            raise Failure("%s: %s: missing %s, not expected %s"
                          % (step, where, missing, extra))

    def check_door_lists(self, step):
        """One caller of every board reads the league's list through the door."""
        viewers = [b.players[0] for b in self.boards]
        play(self.door, self.source_dir, viewers, 1, league_view=True)
        for p in viewers:
            text = screen_text(p.league_screen)
            if "%s Top 20" % LEAGUE_NAME not in text:
                raise Failure("%s: %s: the door's league list has no title" % (step, p.name))
            self.check_rows(step, "the league list %s saw on %s" % (p.name, p.board.key),
                            league_rows(text), self.expected(p.board))

    def check_not_passed_on(self, step, logged):
        """No member's log has a line with `logged`: the hub kept the packet to itself."""
        for b in self.members:
            if logged in b.league_log():
                raise Failure("%s: the hub passed the packet on to %s" % (step, b.key))

    def check_quiet(self, step, before):
        """The tables as `before`, and nothing waits in any outbound."""
        self.check_tables(step, before)
        for b in self.boards:
            if b.queued():
                raise Failure("%s: %s's outbound holds %s" % (step, b.key, b.queued()))


def main():
    league = League(*sys.argv[1:7])
    print("binkd: %s" % subprocess.run([league.binkd, "-v"], capture_output=True,
                                       text=True).stdout.strip())
    league.expected_month = time.strftime("%Y-%m")
    league.hub.start_server(league.binkd)
    steps = [step_all_boards, step_hub_down, step_twice, step_replay, step_damaged,
             step_no_member, step_forged, step_month_ahead, step_new_month]
    for step in steps:
        started = time.monotonic()
        told = len(league.problems)
        step(league)
        print("%s: %s in %.1f s" % (step.__name__, "passed" if len(league.problems) == told
                                    else "failed", time.monotonic() - started))
    league.hub.stop_server()
    for problem in league.problems:
        print("FAILED: %s" % problem)
    return 1 if league.problems else 0


def step_all_boards(lg):
    players = [p for b in lg.boards for p in b.players]
    play(lg.door, lg.source_dir, players, 2)
    lg.exchange(lg.boards)
    lg.check_tables("every board's players")
    lg.check_door_lists("every board's players")
    lg.exchange(lg.boards)  # the viewers' games go round too
    lg.check_quiet("every board's players", lg.expected())


def step_hub_down(lg):
    before = lg.expected()
    lg.hub.stop_server()
    movers = lg.boards[1].players + lg.boards[2].players
    play(lg.door, lg.source_dir, movers, 1)
    lg.send(lg.boards[1:3])
    lg.poll_all()
    for b in lg.boards[1:3]:
        waiting = b.queued()
        if "%04x%04x.flo" % (NET, lg.hub.node) not in waiting or not any(
                n.lower().endswith(".klg") for n in waiting):
            raise Failure("hub down: %s's packet no longer waits in its outbound: %s"
                          % (b.key, waiting))
    lg.toss(lg.hub)
    lg.check_tables("hub down", before, [lg.hub])
    lg.hub.start_server(lg.binkd)
    lg.exchange([])
    lg.check_quiet("hub down, then up", lg.expected())


def packets_of(lg, board, origin):
    """The packets from `origin` that arrived at `board` (copies kept by toss), as (name, bytes)
    by sequence, lowest first."""
    keep = os.path.join(lg.captured, board.key)
    found = {}
    for stamp in os.listdir(keep):
        name = stamp.split("-", 1)[1]
        with open(os.path.join(keep, stamp), "rb") as f:
            data = f.read()
        m = re.search(rb"\nsequence ([0-9]+)\n", data)
        if name.endswith(".klg") and m and ("\nfrom %s\n" % origin.address).encode() in data:
            found[int(m.group(1))] = (name, data)
    if not found:
        raise Failure("no packet from %s reached %s" % (origin.key, board.key))
    return [found[s] for s in sorted(found)]


def requeue(board, to, files, age=0):
    """Puts `files` (name, bytes) into `board`'s outbound for `to` as a mailer's outbound
    holds them: each under its own name, attached by a .flo line that deletes it once sent,
    its time `age` seconds back (binkd takes a file of the same name, size and time that its
    inbound holds for one it already has)."""
    spool = os.path.join(board.dir, "spool")
    lines = []
    for name, data in files:
        d = os.path.join(spool, secrets.token_hex(4))
        os.makedirs(d)
        path = os.path.join(d, name)
        with open(path, "wb") as f:
            f.write(data)
        if age:
            os.utime(path, (time.time() - age, time.time() - age))
        lines.append("^" + path)
    with open(os.path.join(board.outbound, "%04x%04x.flo" % (NET, to.node)), "a") as f:
        f.write("\n".join(lines) + "\n")


def make_packet(origin, month, sequence, players, board_name=None):
    """A whole packet with a right checksum, as another system's kabloom-league would write it:
    `players` as (games, points, last played, name)."""
    text = ("kabloom-league-packet 1\nleague %s\nfrom %s\nboard %s\nmonth %s\nsequence %d\n"
            "players %d\n" % (LEAGUE_ID, origin.address if hasattr(origin, "address") else origin,
                              board_name or origin.name, month, sequence, len(players)))
    text += "".join("player %d %d %s %s\n" % p for p in players)
    data = text.encode("cp437")
    return data + b"crc32 %08x\n" % zlib.crc32(data)


def step_twice(lg):
    before = lg.expected()
    a = lg.members[0]
    name, data = packets_of(lg, lg.hub, a)[-1]
    duplicates = lg.hub.league_log().count("a duplicate of the packet already taken")
    # Again after it was tossed, then more copies while the first still waits: binkd takes
    # one of the same name, size and time for the file it has, and keeps one that differs
    # under another name: "postfix" style (its default) appends ".1", "extension" style
    # counts the extension's last letter up (".kl0").
    requeue(a, lg.hub, [(name, data)])
    lg.poll_all([a])
    lg.toss(lg.hub)
    requeue(a, lg.hub, [(name, data)])
    lg.poll_all([a])
    requeue(a, lg.hub, [(name, data)], age=3600)
    lg.poll_all([a])
    lg.hub.stop_server()
    # binkd's keyword is spelt so ("extension" is a syntax error to it).
    lg.hub.write_binkd_conf(lg.hub_links, inboxes=True, rename_style="extenstion")
    lg.hub.start_server(lg.binkd)
    requeue(a, lg.hub, [(name, data)], age=7200)
    lg.poll_all([a])
    lg.hub.stop_server()
    lg.hub.write_binkd_conf(lg.hub_links, inboxes=True)
    lg.hub.start_server(lg.binkd)
    arrived = lg.hub.inbound_files()
    inbox = os.path.relpath(lg.hub.inbox(a), lg.hub.inbound)
    renamed = [os.path.join(inbox, name + ".1"), os.path.join(inbox, name[:-1] + "0")]
    if sorted(arrived) != sorted([os.path.join(inbox, name)] + renamed):
        raise Failure("delivered twice: binkd stored %s, not %s and its copies %s"
                      % (arrived, name, renamed))
    lg.toss(lg.hub)
    if lg.hub.queued():
        raise Failure("delivered twice: the hub passed a duplicate on: %s" % lg.hub.queued())
    lg.exchange([])
    lg.check_quiet("delivered twice", before)
    ignored = lg.hub.league_log().count("a duplicate of the packet already taken") - duplicates
    if ignored != 1 + len(arrived):
        raise Failure("delivered twice: the hub's log says %d of %d duplicates were ignored"
                      % (ignored, 1 + len(arrived)))
    left = lg.hub.inbound_files()
    if left:
        # Told at the end; the copy is taken away so that the later steps still run.
        lg.problems.append("delivered twice: %s arrived, %s left in the hub's inbound"
                           % (arrived, left))
        for name in left:
            os.unlink(os.path.join(lg.hub.inbound, name))


def step_replay(lg):
    a = lg.members[0]
    play(lg.door, lg.source_dir, a.players, 1)
    lg.exchange([a])
    lg.check_quiet("a newer packet before the replay", lg.expected())
    before = lg.expected()
    requeue(a, lg.hub, [packets_of(lg, lg.hub, a)[0]])
    lg.exchange([])
    lg.check_quiet("an old packet replayed", before)
    if "older than the packet already taken" not in lg.hub.league_log():
        raise Failure("an old packet replayed: the hub's log says nothing of it")
    lg.check_not_passed_on("an old packet replayed", "older than the packet already taken")


def raised(packet):
    """The packet with its sequence and a player's points raised, under its old checksum."""
    text = packet.decode("cp437")
    changed = re.sub(r"(?m)^sequence ([0-9]+)$",
                     lambda m: "sequence %d" % (int(m.group(1)) + 99), text)
    changed = re.sub(r"(?m)^player ([0-9]+) (-?[0-9]+) ",
                     lambda m: "player %s %d " % (m.group(1), int(m.group(2)) + 5000),
                     changed, count=1)
    if changed == text or "\nplayer " not in text:
        raise Failure("damaged packets: no player line to change in %r" % packet)
    return changed.encode("cp437")


def step_damaged(lg):
    before = lg.expected()
    a = lg.members[0]
    name, data = packets_of(lg, lg.hub, a)[-1]
    bad_before = len(lg.hub.aside("league-bad"))
    requeue(a, lg.hub, [(name, raised(data)), ("0badbad0.klg", data[:len(data) // 2])])
    lg.exchange([])
    lg.check_quiet("damaged packets", before)
    bad = lg.hub.aside("league-bad")
    if len(bad) != bad_before + 2:
        raise Failure("damaged packets: league-bad holds %s" % bad)
    if "checksum does not match" not in lg.hub.league_log():
        raise Failure("damaged packets: the hub's log does not say the checksum failed")
    if "checksum does not match" not in lg.hub.league(lg.league_binary, "status"):
        raise Failure("damaged packets: the hub's status does not show the rejection")
    if lg.hub.inbound_files():
        raise Failure("damaged packets: left in the inbound: %s" % lg.hub.inbound_files())
    lg.check_not_passed_on("damaged packets", "checksum does not match")


def outbound_packets(board):
    """(name, bytes) of the packets `board`'s .flo files attach."""
    files = []
    for flo in (n for n in board.queued() if n.endswith(".flo")):
        with open(os.path.join(board.outbound, flo)) as f:
            for line in f.read().split("\n"):
                path = line.lstrip("^#~")
                if path and os.path.exists(path):
                    with open(path, "rb") as p:
                        files.append((os.path.basename(path), p.read()))
    return files


def step_no_member(lg):
    before = lg.expected()
    x, c = lg.stranger, lg.members[2]
    play(lg.door, lg.source_dir, x.players, 1)
    hub_bad, c_bad = len(lg.hub.aside("league-bad")), len(c.aside("league-bad"))
    x.league(lg.league_binary, "send")
    sent = outbound_packets(x)
    if len(sent) != 1:
        raise Failure("no member: the stranger's send queued %s" % x.queued())
    # With a wrong session password the hub takes nothing, into either inbound.
    x.write_binkd_conf([(lg.hub, "wrong" + secrets.token_hex(4))])
    x.poll(lg.binkd, lg.hub)
    if outbound_packets(x) != sent or lg.hub.inbound_files() or os.listdir(lg.hub.insecure):
        raise Failure("no member: a wrong password delivered %s" % lg.hub.inbound_files())
    x.write_binkd_conf([(lg.hub, lg.passwords[x.key])])
    x.poll(lg.binkd, lg.hub)
    if x.queued():
        raise Failure("no member: binkd did not deliver the stranger's packet: %s" % x.queued())
    # Packets from an address no board knows, whole and with a right checksum, dropped into an
    # inbound as if by anything but binkd: at the hub, and at a member that lists the members.
    sequence = int(time.time()) + 500
    forged = make_packet("%d:%d/77" % (ZONE, NET), lg.expected_month, sequence,
                         [(3, 900, "01-01-99", "NOBODY KNOWN")], "Unknown BBS")
    for b in (lg.hub, c):
        with open(os.path.join(b.inbound, "%08x.klg" % sequence), "wb") as f:
            f.write(forged)
    lg.exchange([])
    lg.check_quiet("no member", before)
    if len(lg.hub.aside("league-bad")) != hub_bad + 2 or len(c.aside("league-bad")) != c_bad + 1:
        raise Failure("no member: league-bad holds %s at the hub, %s at %s"
                      % (lg.hub.aside("league-bad"), c.aside("league-bad"), c.key))
    for b in (lg.hub, c):
        if "which is not a member" not in b.league_log():
            raise Failure("no member: %s's log does not name the sender as no member" % b.key)
    lg.check_not_passed_on("no member", "%s, which is not a member" % x.address)
    status = lg.hub.league(lg.league_binary, "status")
    if "%s, which is not a member" % x.address not in status:
        raise Failure("no member: the hub's status does not show the stranger's packet:\n"
                      + status)


def step_forged(lg):
    """Member a, with its own session password, sends a whole packet with a right checksum in
    member b's name; and one in b's name lies in the hub's shared inbound, where no session
    of b's put it."""
    before = lg.expected()
    a, b = lg.members[0], lg.members[1]
    hub_bad = len(lg.hub.aside("league-bad"))
    sequence = int(time.time()) + 700
    forged = make_packet(b, lg.expected_month, sequence,
                         [(9, 99999, "01-01-99", p.name) for p in b.players])
    requeue(a, lg.hub, [("%08x.klg" % sequence, forged)])
    a.poll(lg.binkd, lg.hub)
    arrived = lg.hub.inbound_files()
    if arrived != [os.path.join(os.path.relpath(lg.hub.inbox(a), lg.hub.inbound),
                                "%08x.klg" % sequence)]:
        raise Failure("a forged sender: binkd did not put a's mail into a's inbox: %s" % arrived)
    with open(os.path.join(lg.hub.inbound, "%08x.klg" % (sequence + 1)), "wb") as f:
        f.write(make_packet(b, lg.expected_month, sequence + 1,
                            [(9, 88888, "01-01-99", p.name) for p in b.players]))
    lg.exchange([])
    lg.check_quiet("a forged sender", before)
    if len(lg.hub.aside("league-bad")) != hub_bad + 2:
        raise Failure("a forged sender: league-bad holds %s" % lg.hub.aside("league-bad"))
    for why in ("sent by %s in the name of %s" % (a.address, b.address),
                "came in no member's own inbound"):
        if why not in lg.hub.league_log():
            raise Failure("a forged sender: the hub's log does not say '%s'" % why)
        if why not in lg.hub.league(lg.league_binary, "status"):
            raise Failure("a forged sender: the hub's status does not show '%s'" % why)
        lg.check_not_passed_on("a forged sender", why)
    # b's own next packet is still taken everywhere.
    play(lg.door, lg.source_dir, b.players, 1)
    lg.exchange([b])
    lg.check_quiet("a forged sender, then b's own packet", lg.expected())


def next_month(month):
    year, number = (int(v) for v in month.split("-"))
    return "%04d-%02d" % (year + number // 12, number % 12 + 1)


def step_month_ahead(lg):
    before = lg.expected()
    b = lg.members[1]
    ahead = next_month(lg.expected_month)
    lg.early = ("BRAVO EARLY", b.name, 7)
    packet = make_packet(b, ahead, int(time.time()) + 1000,
                         [(1, 7, ahead[5:] + "-01-" + ahead[2:4], "BRAVO EARLY")])
    requeue(b, lg.hub, [("%08x.klg" % (int(time.time()) & 0xffffffff), packet)])
    lg.exchange([])
    lg.check_quiet("a packet a month ahead", before)
    if len(lg.hub.aside("league-held")) != 1:
        raise Failure("a packet a month ahead: league-held holds %s" % lg.hub.aside("league-held"))
    if "a month ahead of this board's" not in lg.hub.league_log():
        raise Failure("a packet a month ahead: the hub's log says nothing of it")
    lg.check_not_passed_on("a packet a month ahead", "a month ahead of this board's")


def standings(board):
    """KABLLEAG.DAT of `board`: {(address, "YYYY-MM"): {name: (games, points)}}."""
    table, current = {}, None
    with open(os.path.join(board.data, "KABLLEAG.DAT"), "rb") as f:
        for line in f.read().decode("cp437").split("\n"):
            words = line.split(" ")
            if words[0] == "board":
                current = table.setdefault((words[1], words[2]), {})
            elif words[0] == "player":
                current[" ".join(words[4:])] = (int(words[1]), int(words[2]))
    return table


def check_winner(where, text, winners, top):
    """`text` names one of `winners` (name, board) with `top` points as last month's best."""
    m = re.search(r"Last month's league winner: (.*) \((.*)\), (-?[0-9,]+) points", text)
    if not m or (m.group(1), m.group(2)) not in winners or int(
            m.group(3).replace(",", "")) != top:
        raise Failure("a new month: %s names %s as last month's winner, not one of %s with %d"
                      " points" % (where, m.group(0) if m else "nobody", sorted(winners), top))


def step_new_month(lg):
    c = lg.members[2]
    # The last game of the month on one board, whose mail comes only in the new month.
    play(lg.door, lg.source_dir, c.players, 1)
    c.league(lg.league_binary, "send")
    last = lg.expected()
    late = {p.name: (p.games, p.score) for p in c.players}
    top = max(r[2] for r in last)
    winners = {(r[0], r[1]) for r in last if r[2] == top}
    last_month, month = lg.expected_month, next_month(lg.expected_month)
    year, number = (int(v) for v in month.split("-"))
    for b in lg.boards + [lg.stranger]:
        b.clock = "%04d-%02d-02 12:00:00" % (year, number)
        for p in b.players:
            p.score = p.games = 0
            p.sent = (0, 0)
    lg.expected_month = month
    # Before anyone has played: the held packet is taken, no board's last month is listed.
    lg.toss(lg.hub)
    lg.check_tables("the new month's first toss", [lg.early], [lg.hub])
    played = lg.hub.players + lg.members[0].players + lg.members[1].players
    play(lg.door, lg.source_dir, played, 1)
    lg.exchange(lg.boards)
    lg.check_tables("a new month")
    for b in lg.boards:
        if standings(b).get((c.address, last_month)) != late:
            raise Failure("a new month: %s holds %s for %s's last month, not its late packet's %s"
                          % (b.key, standings(b).get((c.address, last_month)), c.key, late))
    for b in lg.boards:
        check_winner("%s's %s" % (b.key, BULLETIN), b.bulletin(), winners, top)
    lg.check_door_lists("a new month")
    for b in lg.boards:
        check_winner("the league list seen on %s" % b.key,
                     screen_text(b.players[0].league_screen), winners, top)
    lg.exchange(lg.boards)
    lg.check_quiet("a new month", lg.expected())


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
