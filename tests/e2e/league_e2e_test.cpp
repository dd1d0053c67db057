// kabloom-league as cron runs it, on a hub and member boards whose mail a stand-in mailer
// carries from outbound to inbound as a BinkleyTerm-style mailer does; and the door's league
// list on a board with a prepared table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_util.h"
#include "e2e/short_game.h"
#include "game/league_standings.h"
#include "league/inbound.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordSize = 66;

struct Result {
  int Code = -1;
  std::string Out, Err;
};

std::string ReadFd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The real program with these arguments; its output read to its end.
Result RunLeague(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("KABLOOM_DATA");
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<std::string> copy = args;
    std::vector<char*> argv{const_cast<char*>(KABLOOM_LEAGUE_BINARY)};
    for (std::string& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(KABLOOM_LEAGUE_BINARY, argv.data());
    _exit(121);
  }
  close(out[1]);
  close(err[1]);
  Result result;
  result.Err = ReadFd(err[0]);
  result.Out = ReadFd(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Record(const std::string& name, int score) {
  std::string bytes(kRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  std::string today = e2e::Today();
  bytes[36] = static_cast<char>(today.size());
  bytes.replace(37, today.size(), today);
  for (int i = 0; i < 4; ++i) bytes[55 + i] = static_cast<char>(score >> (8 * i));
  bytes[59] = 2;
  return bytes;
}

int ThisMonthNumber() {
  std::time_t now = std::time(nullptr);
  std::tm* local = std::localtime(&now);
  return MonthNumber(local->tm_year + 1900, local->tm_mon + 1);
}

// One board's data directory, outbound and inbound.
struct Board {
  Board(const fs::path& root, const std::string& name, const FtnAddress& address)
      : Name(name), Address(address), Dir(root / name) {
    fs::create_directories(Dir / "out");
    fs::create_directories(Dir / "in");
  }
  void Settings(const FtnAddress& hub, const std::vector<const Board*>& members = {}) {
    Hub = hub == Address;
    std::string ini = "; written by the test\n[league]\nname = Test League\nid = TEST-1\n";
    ini += "address = " + AddressText(Address) + "\nboard = " + Name + "\n";
    ini += "hub = " + AddressText(hub) + "\noutbound = " + (Dir / "out").string() +
           "\ninbound = " + (Dir / "in").string() + "\n";
    if (!members.empty()) {
      ini += "\n[members]\n";
      for (const Board* member : members)
        ini += AddressText(member->Address) + " = " + member->Name + "\n";
    }
    Write("kabloom-league.ini", ini);
  }
  void Players(const std::vector<std::pair<std::string, int>>& players) const {
    std::string bytes;
    for (const auto& [name, score] : players) bytes += Record(name, score);
    Write("KABLOOM.DAT", bytes);
    Write("KABLOOM.DTE", std::string(1, static_cast<char>(e2e::ThisMonth())) + '\0');
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const { return e2e::ReadFile(Dir / name); }
  Result Run(const std::string& command) const {
    return RunLeague({"--data", Dir.string(), command});
  }
  // Its table as the door would read it.
  LeagueStandings Table() const {
    LeagueStandings table;
    std::string error;
    EXPECT_TRUE(DecodeStandings(Read("KABLLEAG.DAT"), &table, &error)) << Name << ": " << error;
    return table;
  }
  // Every board's players in its table for this month, as "NAME@board=points".
  std::vector<std::string> Listed() const {
    std::vector<std::string> listed;
    for (const BoardStandings& board : Table().Boards)
      if (board.Month == ThisMonthNumber())
        for (const LeaguePlayer& player : board.Players)
          listed.push_back(player.Name + "@" + board.Board + "=" + std::to_string(player.Points));
    std::sort(listed.begin(), listed.end());
    return listed;
  }
  // Where `from`'s mail arrives: on the hub the inbox its mailer keeps for that board.
  fs::path Inbox(const Board& from) const {
    fs::path inbox = Hub ? Dir / "in" / MemberInboxName(from.Address) : Dir / "in";
    fs::create_directories(inbox);
    return inbox;
  }
  // The files in `sub` and the directories under it.
  std::vector<fs::path> Files(const std::string& sub) const {
    std::vector<fs::path> files;
    if (!fs::exists(Dir / sub)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(Dir / sub))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string Name;
  FtnAddress Address;
  fs::path Dir;
  bool Hub = false;
};

// What a mailer does in a session from `from` to `to`: every file the .flo attaches is put
// into the receiver's inbound (the hub's inbox for `from`) under its name, deleted when the
// line says "^", and the .flo goes. Returns how many files went.
int Carry(const Board& from, const Board& to) {
  fs::path flo = fs::path(OutboundDir((from.Dir / "out").string(), from.Address.Zone, to.Address)) /
                 (OutboundBase(to.Address) + ".flo");
  std::ifstream in(flo);
  int carried = 0;
  for (std::string line; std::getline(in, line);) {
    bool remove = line[0] == '^';
    fs::path file = remove ? line.substr(1) : line;
    fs::copy_file(file, to.Inbox(from) / file.filename(), fs::copy_options::overwrite_existing);
    if (remove) fs::remove(file);
    ++carried;
  }
  fs::remove(flo);
  return carried;
}

class LeagueE2eTest : public ::testing::Test {
 protected:
  LeagueE2eTest()
      : hub_(dir_.Path(), "Hub Board", {21, 1, 100}),
        cave_(dir_.Path(), "The Cave", {21, 1, 101}),
        den_(dir_.Path(), "The Den", {21, 1, 102}) {
    hub_.Settings(hub_.Address, {&hub_, &cave_, &den_});
    cave_.Settings(hub_.Address);
    den_.Settings(hub_.Address);
    hub_.Players({{"HUGO", 300}});
    cave_.Players({{"ALICE", 500}, {"BOB", 900}});
    den_.Players({{"DORA", 700}});
  }
  void Ok(const Result& result, const std::string& what) {
    EXPECT_EQ(result.Code, 0) << what << ": " << result.Err;
    EXPECT_EQ(result.Err, "") << what;
  }
  // A whole round: every board sends, the hub tosses and passes on, the members toss.
  void Round() {
    for (const Board* board : {&hub_, &cave_, &den_}) Ok(board->Run("send"), board->Name);
    Carry(cave_, hub_);
    Carry(den_, hub_);
    Ok(hub_.Run("toss"), "hub toss");
    for (const Board* member : {&cave_, &den_}) {
      Carry(hub_, *member);
      Ok(member->Run("toss"), member->Name + " toss");
    }
  }
  std::vector<std::string> Everyone() const {
    return {"ALICE@The Cave=500", "BOB@The Cave=900", "DORA@The Den=700", "HUGO@Hub Board=300"};
  }

  TempDir dir_;
  Board hub_, cave_, den_;
};

TEST_F(LeagueE2eTest, EveryBoardListsEveryBoardsPlayers) {
  Round();
  for (const Board* board : {&hub_, &cave_, &den_}) {
    EXPECT_EQ(board->Listed(), Everyone()) << board->Name;
    std::string bulletin = board->Read("KABLLEAG.ASC");
    EXPECT_NE(bulletin.find("Test League Top 20"), std::string::npos) << board->Name;
    size_t bob = bulletin.find(" BOB "), dora = bulletin.find(" DORA ");
    EXPECT_TRUE(bob != std::string::npos && dora != std::string::npos && bob < dora) << bulletin;
    EXPECT_NE(board->Read("KABLLEAG.ANS").find("\x1b["), std::string::npos);
    std::string page = board->Read("KABLLEAG.HTM");
    EXPECT_NE(page.find("<title>Test League Top 20</title>"), std::string::npos) << board->Name;
    EXPECT_NE(page.find(" BOB "), std::string::npos) << page;
    EXPECT_TRUE(board->Files("in").empty()) << board->Name;
  }
  // Members talk only to the hub: nothing of theirs waits for another member.
  EXPECT_FALSE(fs::exists(cave_.Dir / "out" / (OutboundBase(den_.Address) + ".flo")));
  Result status = hub_.Run("status");
  Ok(status, "status");
  EXPECT_NE(status.Out.find("21:1/101"), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("taken"), std::string::npos) << status.Out;
}

TEST_F(LeagueE2eTest, DuplicatesReplaysAndLateMailChangeNothingWrong) {
  Round();
  // The Cave's packet kept as the mailer delivered it, then a newer one sent.
  cave_.Players({{"ALICE", 800}, {"BOB", 900}});
  Ok(cave_.Run("send"), "send");
  fs::path packet;
  for (const fs::path& file : cave_.Files("out"))
    if (file.extension() == ".klg") packet = file;
  std::string newer = e2e::ReadFile(packet);
  Carry(cave_, hub_);
  Ok(hub_.Run("toss"), "toss");
  // Delivered again, under the names binkd gives a second file of a name it holds, beside
  // other mail of the Cave's whose names binkd's renaming may share.
  std::string stem = packet.stem().string();
  fs::path inbox = hub_.Inbox(cave_);
  for (const std::string& copy : {stem + ".klg", stem + ".klg.1", stem + ".KLG.12", stem + ".kl0",
                                  stem + ".kz9", stem + ".000"})
    std::ofstream(inbox / copy, std::ios::binary) << newer;
  std::ofstream(inbox / "0000abcd.pkt", std::ios::binary) << std::string("\x02\x00\x65\x00", 4);
  std::ofstream(inbox / "0000abcd.su0", std::ios::binary) << "PK\x03\x04";
  Ok(hub_.Run("toss"), "toss of duplicates");
  EXPECT_EQ(hub_.Files("in"),
            (std::vector<fs::path>{inbox / "0000abcd.pkt", inbox / "0000abcd.su0"}));
  fs::remove(inbox / "0000abcd.pkt");
  fs::remove(inbox / "0000abcd.su0");
  // The first round's packet replayed.
  LeaguePacket old;
  old.League = "TEST-1";
  old.Standings = *FindBoard(hub_.Table(), cave_.Address, ThisMonthNumber());
  old.Standings.Sequence -= 1000;
  old.Standings.Players = {{"ALICE", 1, 99999, "01-01-26"}};
  std::ofstream(hub_.Inbox(cave_) / "old.klg", std::ios::binary) << EncodePacket(old);
  Ok(hub_.Run("toss"), "toss of a replay");
  std::vector<std::string> expected = Everyone();
  expected[0] = "ALICE@The Cave=800";
  EXPECT_EQ(hub_.Listed(), expected);
  // The Den gets the newer packet once, not the duplicate or the replay.
  EXPECT_EQ(Carry(hub_, den_), 1);
  Ok(den_.Run("toss"), "den toss");
  EXPECT_EQ(den_.Listed(), expected);
  std::string log = hub_.Read("KABLLEAG.LOG");
  size_t duplicates = 0;
  for (size_t at = 0; (at = log.find("a duplicate", at)) != std::string::npos; ++at) ++duplicates;
  EXPECT_EQ(duplicates, 6u) << log;
  EXPECT_NE(log.find("older than"), std::string::npos) << log;

  // Last month's packet arriving late still counts for last month; next month's is held.
  LeaguePacket late = old;
  late.Standings.Month = ThisMonthNumber() - 1;
  late.Standings.Sequence = 5;
  std::ofstream(den_.Dir / "in" / "late.klg", std::ios::binary) << EncodePacket(late);
  LeaguePacket ahead = late;
  ahead.Standings.Month = ThisMonthNumber() + 1;
  ahead.Standings.Sequence = 4102444800;
  std::ofstream(den_.Dir / "in" / "ahead.klg", std::ios::binary) << EncodePacket(ahead);
  Ok(den_.Run("toss"), "den toss of late and early mail");
  EXPECT_NE(FindBoard(den_.Table(), cave_.Address, ThisMonthNumber() - 1), nullptr);
  EXPECT_EQ(FindBoard(den_.Table(), cave_.Address, ThisMonthNumber() + 1), nullptr);
  EXPECT_EQ(den_.Files("league-held").size(), 1u);
  EXPECT_NE(den_.Read("KABLLEAG.LOG").find("held"), std::string::npos);
  EXPECT_EQ(den_.Listed(), expected);
}

TEST_F(LeagueE2eTest, BadPacketsAreMovedAsideAndTouchNothing) {
  Round();
  std::string before = hub_.Read("KABLLEAG.DAT");
  // A packet damaged on the way, one of another league, one from a board that is no member,
  // and one that is no packet at all with a name meant for a terminal.
  LeaguePacket stranger;
  stranger.League = "TEST-1";
  stranger.Standings.Address = {21, 1, 666};
  stranger.Standings.Board = "Not A Member";
  stranger.Standings.Month = ThisMonthNumber();
  stranger.Standings.Sequence = 4102444800;
  stranger.Standings.Players = {{"MALLORY", 1, 99999, "01-01-26"}};
  LeaguePacket foreign = stranger;
  foreign.League = "OTHER";
  foreign.Standings.Address = cave_.Address;
  std::string damaged = EncodePacket(stranger);
  damaged[damaged.find("MALLORY")] = 'W';
  Board mailer_knows(dir_.Path(), "Stranger", stranger.Standings.Address);
  std::ofstream(hub_.Inbox(cave_) / "damaged.klg", std::ios::binary) << damaged;
  std::ofstream(hub_.Inbox(mailer_knows) / "stranger.klg", std::ios::binary)
      << EncodePacket(stranger);
  std::ofstream(hub_.Inbox(cave_) / "foreign.KLG", std::ios::binary) << EncodePacket(foreign);
  std::ofstream(hub_.Inbox(den_) / "\x1b[2Jx.klg", std::ios::binary) << "\x1b[2J junk";
  Ok(hub_.Run("toss"), "toss of bad packets");
  EXPECT_EQ(hub_.Read("KABLLEAG.DAT"), before);
  for (const fs::path& left : hub_.Files("in")) ADD_FAILURE() << left << " left in the inbound";
  EXPECT_EQ(hub_.Files("league-bad").size(), 4u);
  for (const fs::path& kept : hub_.Files("league-bad"))
    EXPECT_EQ(kept.filename().string().find('\x1b'), std::string::npos);
  EXPECT_FALSE(fs::exists(hub_.Dir / "out" / (OutboundBase(cave_.Address) + ".flo")));
  Result status = hub_.Run("status");
  Ok(status, "status");
  for (const char* why : {"checksum does not match", "21:1/666, which is not a member",
                          "for league 'OTHER'", "not a league packet"})
    EXPECT_NE(status.Out.find(why), std::string::npos) << why << "\n" << status.Out;
  EXPECT_EQ(status.Out.find('\x1b'), std::string::npos);
  EXPECT_NE(status.Out.find("4 rejected"), std::string::npos) << status.Out;
}

// Every member's session password lets its mailer into the hub: a packet counts only as the
// board whose inbox it came in, and one in no member's inbox counts for none.
TEST_F(LeagueE2eTest, APacketInAnotherBoardsNameIsRejected) {
  Round();
  std::string before = hub_.Read("KABLLEAG.DAT");
  LeaguePacket forged;
  forged.League = "TEST-1";
  forged.Standings = *FindBoard(hub_.Table(), den_.Address, ThisMonthNumber());
  forged.Standings.Sequence += 1000;
  forged.Standings.Players = {{"DORA", 1, 99999, "01-01-26"}};
  std::ofstream(hub_.Inbox(cave_) / "0000f00d.klg", std::ios::binary) << EncodePacket(forged);
  forged.Standings.Sequence += 1;
  std::ofstream(hub_.Dir / "in" / "0000f00e.klg", std::ios::binary) << EncodePacket(forged);
  Ok(hub_.Run("toss"), "toss of forged packets");
  EXPECT_EQ(hub_.Read("KABLLEAG.DAT"), before);
  EXPECT_TRUE(hub_.Files("in").empty());
  EXPECT_EQ(hub_.Files("league-bad").size(), 2u);
  EXPECT_FALSE(fs::exists(hub_.Dir / "out" / (OutboundBase(cave_.Address) + ".flo")));
  Result status = hub_.Run("status");
  Ok(status, "status");
  for (const char* why :
       {"rejected 21.1.101/0000f00d.klg", "sent by 21:1/101 in the name of 21:1/102",
        "rejected 0000f00e.klg", "came in no member's own inbound (21.1.102/"})
    EXPECT_NE(status.Out.find(why), std::string::npos) << why << "\n" << status.Out;
  // The Den's own next packet is taken and passed on.
  den_.Players({{"DORA", 750}});
  Ok(den_.Run("send"), "den send");
  Carry(den_, hub_);
  Ok(hub_.Run("toss"), "toss of the Den's own packet");
  EXPECT_EQ(Carry(hub_, cave_), 1);
  Ok(cave_.Run("toss"), "cave toss");
  std::vector<std::string> expected = Everyone();
  expected[2] = "DORA@The Den=750";
  EXPECT_EQ(hub_.Listed(), expected);
  EXPECT_EQ(cave_.Listed(), expected);
}

TEST_F(LeagueE2eTest, TwoTossesAtOnceTakeEachPacketOnce) {
  Ok(cave_.Run("send"), "cave send");
  Ok(den_.Run("send"), "den send");
  Carry(cave_, hub_);
  Carry(den_, hub_);
  Result first, second;
  std::thread other([&] { second = hub_.Run("toss"); });
  first = hub_.Run("toss");
  other.join();
  Ok(first, "first toss");
  Ok(second, "second toss");
  // Each member gets the other's packet once.
  EXPECT_EQ(Carry(hub_, cave_), 1);
  EXPECT_EQ(Carry(hub_, den_), 1);
  std::string log = hub_.Read("KABLLEAG.LOG");
  size_t taken = 0;
  for (size_t at = 0; (at = log.find(" taken ", at)) != std::string::npos; ++at) ++taken;
  EXPECT_EQ(taken, 2u) << log;
  EXPECT_EQ(hub_.Listed(), (std::vector<std::string>{"ALICE@The Cave=500", "BOB@The Cave=900",
                                                     "DORA@The Den=700"}));
}

TEST_F(LeagueE2eTest, APacketThatCouldNotBePassedOnIsTakenByTheNextToss) {
  Board far(dir_.Path(), "Far Away", {2, 5, 1});
  hub_.Settings(hub_.Address, {&hub_, &cave_, &den_, &far});
  // The outbound of zone 2 cannot be made: a file of that name is in the way.
  std::string blocker = hub_.Dir.string() + "/out.002";
  std::ofstream(blocker) << "in the way";
  Ok(cave_.Run("send"), "send");
  Carry(cave_, hub_);
  Result failed = hub_.Run("toss");
  EXPECT_EQ(failed.Code, 1);
  EXPECT_NE(failed.Err.find("out.002"), std::string::npos) << failed.Err;
  EXPECT_EQ(hub_.Files("in").size(), 1u);
  fs::remove(blocker);
  Ok(hub_.Run("toss"), "toss once the outbound is there");
  EXPECT_TRUE(hub_.Files("in").empty());
  EXPECT_EQ(Carry(hub_, far), 1);
  EXPECT_EQ(Carry(hub_, den_), 1);
  EXPECT_EQ(hub_.Listed(), (std::vector<std::string>{"ALICE@The Cave=500", "BOB@The Cave=900"}));
}

// On the first of a month, before any caller, the player file still holds last month.
TEST_F(LeagueE2eTest, APlayerFileNotYetResetIsSentForItsOwnMonth) {
  int last = (e2e::ThisMonth() + 10) % 12 + 1;
  cave_.Write("KABLOOM.DTE", std::string(1, static_cast<char>(last)) + '\0');
  Ok(cave_.Run("send"), "send");
  LeagueStandings table = cave_.Table();
  const BoardStandings* sent = FindBoard(table, cave_.Address, ThisMonthNumber() - 1);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->Players.size(), 2u);
  EXPECT_TRUE(cave_.Listed().empty());
  // The bulletin's table of this month is empty; last month's best is its winner.
  std::string bulletin = cave_.Read("KABLLEAG.ASC");
  EXPECT_EQ(bulletin.find(" BOB  "), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("winner: BOB (The Cave), 900 points"), std::string::npos) << bulletin;
  std::string packet;
  for (const fs::path& file : cave_.Files("out"))
    if (file.extension() == ".klg") packet = e2e::ReadFile(file);
  EXPECT_NE(packet.find("month " + MonthText(ThisMonthNumber() - 1) + "\n"), std::string::npos)
      << packet;
}

TEST_F(LeagueE2eTest, SettingsThatAreWrongFailWithAReason) {
  struct Case {
    const char* ini;
    const char* reason;
  };
  const Case cases[] = {
      {"", "no league settings"},
      {"[league]\nname = L\nid = bad id\n", "line 3: id must be"},
      {"[league]\nname = L\nid = L\naddress = 21:1/101.1\n", "line 4: address must be"},
      {"[league]\nname = L\nid = L\nadress = 21:1/101\n", "unknown key 'adress'"},
      {"[league]\nname = L\nid = L\naddress = 21:1/101\nboard = B\n", "[league] needs hub"},
      {"[league]\nname = L\nid = L\naddress = 21:1/101\nboard = B\nhub = 21:1/100\n"
       "inbound = /x\n[members]\n21:1/101\n",
       "line 9: a member is"},
  };
  for (const Case& c : cases) {
    fs::remove(cave_.Dir / "kabloom-league.ini");
    if (*c.ini) cave_.Write("kabloom-league.ini", c.ini);
    Result result = cave_.Run("toss");
    EXPECT_EQ(result.Code, 1) << c.ini;
    EXPECT_NE(result.Err.find(c.reason), std::string::npos) << c.ini << "\n" << result.Err;
  }
  EXPECT_EQ(RunLeague({"--data", cave_.Dir.string()}).Code, 2);
  EXPECT_EQ(RunLeague({"--data", cave_.Dir.string(), "sned"}).Code, 2);
  Result missing = RunLeague({"--data", (cave_.Dir / "none").string(), "send"});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Err.find("data directory"), std::string::npos) << missing.Err;
}

// The door on a board with a league: after the caller's own list, the league's, with this
// board's players as the player file has them now and last month's winner.
TEST(LeagueDoorE2eTest, TheCallerSeesTheLeaguesList) {
  e2e::Door door;
  fs::path data = door.ProgramDir();
  std::ofstream(data / "kabloom-league.ini")
      << "[league]\nname = Test League\nid = TEST-1\naddress = 21:1/101\nboard = The Cave\n"
         "hub = 21:1/100\n";
  LeagueStandings table;
  int month = ThisMonthNumber();
  BoardStandings den{
      {21, 1, 102}, "The Den", month, 7, 0, {{"DORA THE EXPLORER", 2, 700, "12-01-26"}}};
  // This board's last packet: its players now come from the player file instead.
  BoardStandings own{{21, 1, 101}, "The Cave", month, 7, 0, {{"STALE ROW", 1, 99999, "12-01-26"}}};
  BoardStandings last{
      {21, 1, 102}, "The Den", month - 1, 6, 0, {{"OLD CHAMPION", 3, 4242, "11-30-26"}}};
  MergeStandings(&table, den, ThisMonthNumber());
  MergeStandings(&table, own, ThisMonthNumber());
  MergeStandings(&table, last, ThisMonthNumber());
  std::ofstream(data / "KABLLEAG.DAT", std::ios::binary) << EncodeStandings(table);
  // A name of this board's own that came from a drop file unfiltered.
  std::string players = Record("ANNE", 800) + Record("JOHN SMITH", 100) + Record("EVIL\x1b[2J", 5);
  std::ofstream(data / "KABLOOM.DAT", std::ios::binary) << players;
  std::ofstream(data / "KABLOOM.DTE", std::ios::binary)
      << std::string(1, static_cast<char>(e2e::ThisMonth())) << '\0';
  ASSERT_TRUE(door.StartOnPty());
  std::string failed;
  int code =
      e2e::PlayShortGame(door, &failed, [] {},
                         {{"View league scores? [Y,n]: ", "\r"},
                          {"Test League Top 20", ""},
                          {"Last month's league winner: OLD CHAMPION (The Den), 4242 points", ""},
                          {"Press any key to continue", "x"}});
  ASSERT_EQ(code, 0) << failed;
  std::string text = door.Text();
  size_t list = text.find("Test League Top 20");
  ASSERT_NE(list, std::string::npos);
  std::string shown = text.substr(list);
  size_t anne = shown.find(" ANNE "), dora = shown.find(" DORA THE EXPLORER "),
         john = shown.find(" JOHN SMITH ");
  ASSERT_NE(anne, std::string::npos) << shown;
  ASSERT_NE(dora, std::string::npos) << shown;
  ASSERT_NE(john, std::string::npos) << shown;
  EXPECT_LT(anne, dora);
  EXPECT_LT(dora, john);
  EXPECT_NE(shown.find("The Den"), std::string::npos);
  EXPECT_EQ(shown.find("STALE ROW"), std::string::npos);
  EXPECT_NE(shown.find("EVIL?[2J"), std::string::npos);
  // No byte of a name reaches the caller as a control byte: the only clears are the door's.
  std::string seen = door.Seen().substr(door.Seen().find("Test League Top 20"));
  EXPECT_EQ(seen.find("EVIL\x1b"), std::string::npos);
}

}  // namespace
