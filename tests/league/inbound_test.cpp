// Which files in a mailer's inbound toss looks at, by binkd's ways of keeping a second file of
// a name the inbound already holds, and the hub's per-member inbox names.
#include "league/inbound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InboundTest, NamesAsBinkdStoresThemAreFound) {
  struct Case {
    const char* Name;
    InboundName Kind;
  };
  const Case cases[] = {
      {"0000abcd.klg", InboundName::Packet},
      {"0000ABCD.KLG", InboundName::Packet},    // inboundcase upper
      {"0000abcd.klg.1", InboundName::Packet},  // rename-style postfix
      {"0000abcd.klg.27", InboundName::Packet},
      {"0000ABCD.KLG.3", InboundName::Packet},
      {"0000abcd.kl0", InboundName::Packet},  // rename-style extension
      {"0000abcd.klz", InboundName::Packet},
      {"0000ABCD.KLa", InboundName::Packet},  // binkd counts up in lower case
      {"0000abcd.k00", InboundName::Packet},
      {"0000abcd.kzz", InboundName::Packet},
      {"0000abcd.000", InboundName::PacketIfContent},  // past .kzz: any three letters
      {"0000abcd.pkt", InboundName::PacketIfContent},
      {"0000abcd.su0", InboundName::PacketIfContent},
      {"0000abcd.klg.", InboundName::Other},
      {"0000abcd.klg.1a", InboundName::Other},
      {"0000abcd.klg.-1", InboundName::Other},
      {"0000abcd.klgx", InboundName::Other},
      {"0000abcd.kl", InboundName::Other},
      {"0000abcd.k-1", InboundName::Other},
      {"0000abcd.hr", InboundName::Other},  // binkd's partial files
      {"0000abcd.dt", InboundName::Other},
      {".klg", InboundName::Other},
      {"klg", InboundName::Other},
      {"0000abcd.klg.1.klg", InboundName::Packet},  // the name finds; the content decides
      {"some.file.klg", InboundName::Packet},
      {"some.file.klg.2", InboundName::Packet},
      {"0000abcd.pkt.1", InboundName::Other},
      {"0000abcd.1", InboundName::Other},
      {".klg.1", InboundName::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyInboundName(c.Name), c.Kind) << c.Name;
}

TEST(InboundTest, APacketIsKnownByItsFirstBytes) {
  EXPECT_TRUE(BeginsAsPacket("kabloom-league-packet 1\nleague X\n"));
  EXPECT_TRUE(BeginsAsPacket("kabloom-league-packet 2\n"));  // rejected later, but ours
  EXPECT_FALSE(BeginsAsPacket(std::string("\x02\x00\x01\x00", 4)));
  EXPECT_FALSE(BeginsAsPacket("kabloom-league-packet"));
  EXPECT_FALSE(BeginsAsPacket(""));
}

TEST(InboundTest, AMembersInboxIsNamedFromItsAddressAlone) {
  EXPECT_EQ(MemberInboxName({21, 1, 101}), "21.1.101");
  EXPECT_EQ(MemberInboxName({2, 5020, 0}), "2.5020.0");
  FtnAddress address;
  ASSERT_TRUE(ParseMemberInboxName("21.1.101", &address));
  EXPECT_EQ(address, (FtnAddress{21, 1, 101}));
  for (const char* name : {"21.1", "21.1.101.1", "21.01.101", "0.1.101", "21.1.40000", "21:1/101",
                           "21.1.", ".1.101", "..", "21.1.101 ", "inbound", ""})
    EXPECT_FALSE(ParseMemberInboxName(name, &address)) << name;
}

}  // namespace
