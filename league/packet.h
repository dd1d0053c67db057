#pragma once
// A league packet: one board's standings of one month, as that board sent them. A text file of
// our own (docs/league-packet.md), read strictly: it comes from other systems.
#include <string>
#include <string_view>

#include "game/league_standings.h"

constexpr char kPacketExtension[] = ".klg";
// How every packet begins, whatever its version.
constexpr char kPacketMagic[] = "kabloom-league-packet ";
constexpr size_t kLongestPacket = 32 * 1024;

struct LeaguePacket {
  std::string League;        // the league's id
  BoardStandings Standings;  // its board, month, sequence and players (Received unused)
};

// The checksum line's value for the bytes before it.
std::string PacketChecksum(std::string_view body);

std::string EncodePacket(const LeaguePacket& packet);
// False, with `error` saying why, for anything but a whole, undamaged packet.
bool DecodePacket(std::string_view bytes, LeaguePacket* packet, std::string* error);

// A packet file's name of our own: eight hex digits from `key` and our extension, which no
// FTN tosser takes for its own.
std::string PacketFileName(const std::string& key);
