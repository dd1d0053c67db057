// The league packet: what the writer writes the reader reads back whole, and every damaged or
// foreign packet is refused with its reason.
#include "league/packet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LeaguePacket Sample() {
  LeaguePacket packet;
  packet.League = "KBL1";
  BoardStandings& s = packet.Standings;
  s.Address = {21, 1, 101};
  s.Board = "The Cave";
  s.Month = MonthNumber(2026, 12);
  s.Sequence = 1797828982;
  s.Players = {{"JOHN SMITH", 3, 1250, "12-20-26"},
               {"ANNE O'HARE", 0, 0, "12-01-26"},
               {"\x8E"
                "DIPUS REX",
                12, -5, "12-02-26"}};
  return packet;
}

std::string SampleBytes() {
  return EncodePacket(Sample());
}

// The sample with `from` replaced by `to` once, its checksum made right again when `resum`.
std::string Edited(const std::string& from, const std::string& to, bool resum = true) {
  std::string bytes = SampleBytes();
  size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  if (!resum) return bytes;
  std::string body = bytes.substr(0, bytes.rfind("crc32 "));
  return body + "crc32 " + PacketChecksum(body) + "\n";
}

TEST(PacketTest, WhatIsWrittenReadsBackWhole) {
  LeaguePacket read;
  std::string error;
  ASSERT_TRUE(DecodePacket(SampleBytes(), &read, &error)) << error;
  LeaguePacket sample = Sample();
  EXPECT_EQ(read.League, sample.League);
  EXPECT_EQ(read.Standings.Address, sample.Standings.Address);
  EXPECT_EQ(read.Standings.Board, sample.Standings.Board);
  EXPECT_EQ(read.Standings.Month, sample.Standings.Month);
  EXPECT_EQ(read.Standings.Sequence, sample.Standings.Sequence);
  EXPECT_EQ(read.Standings.Players, sample.Standings.Players);
  EXPECT_EQ(SampleBytes().substr(0, 24), "kabloom-league-packet 1\n");
}

TEST(PacketTest, NoPlayersIsAPacketToo) {
  LeaguePacket packet = Sample();
  packet.Standings.Players.clear();
  LeaguePacket read;
  std::string error;
  EXPECT_TRUE(DecodePacket(EncodePacket(packet), &read, &error)) << error;
  EXPECT_TRUE(read.Standings.Players.empty());
}

TEST(PacketTest, DamagedPacketsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a part of the error
  };
  std::string good = SampleBytes();
  std::string many = "players 101\n";
  const Case cases[] = {
      {"empty", "", "not a league packet"},
      {"another version", Edited("packet 1\n", "packet 2\n"), "not a league packet"},
      {"a CR LF line end", Edited("league KBL1\n", "league KBL1\r\n"), "no league id"},
      {"one bit flipped", Edited("1250", "1251", false), "checksum does not match"},
      {"cut short", good.substr(0, good.size() / 2), "line"},
      {"no line end at the end", good.substr(0, good.size() - 1), "no checksum"},
      {"bytes after the checksum", good + "x", "bytes after the checksum"},
      {"a checksum in capitals", Edited("crc32 ", "CRC32 ", false), "no checksum"},
      {"a bad league id", Edited("league KBL1", "league KB/1"), "no league id"},
      {"an address with a point", Edited("from 21:1/101", "from 21:1/101.5"), "no sender"},
      {"an address with a domain", Edited("from 21:1/101", "from 21:1/101@fsxnet"), "no sender"},
      {"zone 0", Edited("from 21:1/101", "from 0:1/101"), "no sender"},
      {"a net with a leading 0", Edited("from 21:1/101", "from 21:01/101"), "no sender"},
      {"a board name with ESC", Edited("board The Cave", "board The\x1b[2JCave"), "no board"},
      {"no board name", Edited("board The Cave", "board "), "no board"},
      {"month 13", Edited("month 2026-12", "month 2026-13"), "no month"},
      {"month without its 0", Edited("month 2026-12", "month 2026-1"), "no month"},
      {"sequence 0", Edited("sequence 1797828982", "sequence 0"), "no sequence"},
      {"a sequence with +", Edited("sequence 1797828982", "sequence +1797828982"), "no sequence"},
      {"a sequence too large", Edited("sequence 1797828982", "sequence 9223372036854775808"),
       "no sequence"},
      {"more players than said", Edited("players 3", "players 2"), "no checksum"},
      {"fewer players than said", Edited("players 3", "players 4"), "not a player line"},
      {"over 100 players", Edited("players 3\n", many), "no player count"},
      {"a name with a control byte", Edited("JOHN SMITH", "JOHN\x07SMITH"), "not a player line"},
      {"a name of 36 bytes", Edited("JOHN SMITH", std::string(36, 'J')), "not a player line"},
      {"no name", Edited(" JOHN SMITH", ""), "not a player line"},
      {"games below 0", Edited("player 3 ", "player -3 "), "not a player line"},
      {"points beyond 32 bits", Edited(" 1250 ", " 2147483648 "), "not a player line"},
      {"points with a leading 0", Edited(" 1250 ", " 01250 "), "not a player line"},
      {"two blanks", Edited("player 3 1250", "player 3  1250"), "not a player line"},
      {"a date with a control byte",
       Edited("12-20-26",
              "12-20\x1b"
              "26"),
       "not a player line"},
      {"a line more", Edited("players 3\n", "players 3\nextra\n"), "not a player line"},
      {"larger than 32 KiB", good + std::string(kLongestPacket, 'x'), "larger than"},
  };
  for (const Case& c : cases) {
    LeaguePacket read;
    read.League = "untouched";
    std::string error;
    EXPECT_FALSE(DecodePacket(c.bytes, &read, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(read.League, "untouched") << c.what;
  }
}

TEST(PacketTest, FileNamesAreOurOwnAndEightThree) {
  std::string name = PacketFileName("21:1/101 1797828982 21:1/100");
  EXPECT_EQ(name.size(), 12u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 8u);
  EXPECT_EQ(name.substr(8), ".klg");
  EXPECT_EQ(name, PacketFileName("21:1/101 1797828982 21:1/100"));
  EXPECT_NE(name, PacketFileName("21:1/101 1797828983 21:1/100"));
  EXPECT_NE(name, PacketFileName("21:1/102 1797828982 21:1/100"));
}

}  // namespace
