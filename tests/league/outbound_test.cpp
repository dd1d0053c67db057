// File attaches in a BinkleyTerm-style outbound: the packet whole under a name of our own, a
// line "^path" appended to the node's .flo, and a mailer's busy flag respected.
#include "league/outbound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "league/packet.h"
#include "support/temp_dir.h"

namespace {

const FtnAddress kHub{21, 1, 100};

TEST(OutboundTest, NamesFollowTheBinkleyStyle) {
  EXPECT_EQ(OutboundBase({21, 1, 100}), "00010064");
  EXPECT_EQ(OutboundBase({2, 5020, 32767}), "139c7fff");
  EXPECT_EQ(OutboundDir("/var/spool/outbound/", 21, {21, 1, 100}), "/var/spool/outbound");
  EXPECT_EQ(OutboundDir("/var/spool/outbound", 21, {2, 1, 100}), "/var/spool/outbound.002");
  EXPECT_EQ(OutboundDir("/var/spool/outbound", 1, {300, 1, 100}), "/var/spool/outbound.12c");
}

TEST(OutboundTest, APacketIsWrittenWholeAndAppendedToTheFlo) {
  TempDir dir;
  std::string out = dir / "outbound";
  // A .flo the mailer or sysop left without a last line end keeps its line.
  std::filesystem::create_directory(out);
  dir.Write("outbound/00010064.flo", "#/tmp/other.tic");
  std::string error;
  ASSERT_TRUE(QueueFile(out, 21, kHub, "first", "packet one\n", 100, &error)) << error;
  ASSERT_TRUE(QueueFile(out, 21, kHub, "second", "packet two\n", 100, &error)) << error;
  std::string first = out + "/" + PacketFileName("first");
  std::string second = out + "/" + PacketFileName("second");
  EXPECT_EQ(dir.Read("outbound/00010064.flo"),
            "#/tmp/other.tic\n^" + first + "\n^" + second + "\n");
  EXPECT_EQ(dir.Read("outbound/" + PacketFileName("first")), "packet one\n");
  EXPECT_FALSE(dir.Exists("outbound/00010064.bsy"));
  // Nothing else: no temporary file left behind.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);
  // The same packet queued again while still unsent is not queued twice.
  ASSERT_TRUE(QueueFile(out, 21, kHub, "first", "packet one\n", 100, &error)) << error;
  EXPECT_EQ(dir.Read("outbound/00010064.flo"),
            "#/tmp/other.tic\n^" + first + "\n^" + second + "\n");
}

TEST(OutboundTest, AnotherZoneHasItsOwnDirectory) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(QueueFile(dir / "out", 21, {2, 5020, 1}, "k", "p\n", 100, &error)) << error;
  EXPECT_TRUE(dir.Exists("out.002/139c0001.flo"));
  EXPECT_TRUE(dir.Exists("out.002/" + PacketFileName("k")));
}

TEST(OutboundTest, TheMailersBusyFlagIsWaitedFor) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  dir.Write("out/00010064.bsy", "4242\n");
  // A mailer that ends its session meanwhile: the attach follows.
  std::thread mailer([&] {
    usleep(200 * 1000);
    EXPECT_FALSE(dir.Exists("out/00010064.flo"));
    unlink((dir / "out/00010064.bsy").c_str());
  });
  std::string error;
  EXPECT_TRUE(QueueFile(dir / "out", 21, kHub, "k", "p\n", 5000, &error)) << error;
  mailer.join();
  EXPECT_EQ(dir.Read("out/00010064.flo"), "^" + dir.Path() + "out/" + PacketFileName("k") + "\n");
  EXPECT_FALSE(dir.Exists("out/00010064.bsy"));
}

TEST(OutboundTest, AFlagThatStaysFailsAndLeavesNoPacket) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  dir.Write("out/00010064.bsy", "4242\n");
  std::string error;
  EXPECT_FALSE(QueueFile(dir / "out", 21, kHub, "k", "p\n", 100, &error));
  EXPECT_NE(error.find("00010064.bsy"), std::string::npos) << error;
  EXPECT_FALSE(dir.Exists("out/00010064.flo"));
  EXPECT_FALSE(dir.Exists("out/" + PacketFileName("k")));
  EXPECT_EQ(dir.Read("out/00010064.bsy"), "4242\n");  // the mailer's flag is its own
}

}  // namespace
