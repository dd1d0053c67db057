#include "league/packet.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

namespace {

constexpr char kHeader[] = "kabloom-league-packet 1";
constexpr char kChecksumKey[] = "crc32 ";

uint32_t Crc32(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Reads "<key> <value>" lines one by one; every failure names the line.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Line(std::string_view* line) {
    ++number_;
    if (pos_ >= bytes_.size()) return false;
    size_t end = bytes_.find('\n', pos_);
    if (end == std::string_view::npos) return false;
    *line = bytes_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }
  bool Value(std::string_view key, std::string_view* value) {
    std::string_view line;
    if (!Line(&line) || line.size() <= key.size() || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ')
      return false;
    *value = line.substr(key.size() + 1);
    return true;
  }
  size_t Position() const { return pos_; }
  bool Fail(const std::string& why, std::string* error) const {
    *error = "line " + std::to_string(number_) + ": " + why;
    return false;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  int number_ = 0;
};

}  // namespace

std::string EncodePacket(const LeaguePacket& packet) {
  const BoardStandings& s = packet.Standings;
  std::string out = std::string(kHeader) + "\n";
  out += "league " + packet.League + "\n";
  out += "from " + AddressText(s.Address) + "\n";
  out += "board " + s.Board + "\n";
  out += "month " + MonthText(s.Month) + "\n";
  out += "sequence " + std::to_string(s.Sequence) + "\n";
  out += "players " + std::to_string(s.Players.size()) + "\n";
  for (const LeaguePlayer& player : s.Players) out += PlayerLine(player) + "\n";
  return out + kChecksumKey + PacketChecksum(out) + "\n";
}

bool DecodePacket(std::string_view bytes, LeaguePacket* packet, std::string* error) {
  if (bytes.size() > kLongestPacket) {
    *error = "larger than " + std::to_string(kLongestPacket) + " bytes";
    return false;
  }
  Reader in(bytes);
  LeaguePacket read;
  BoardStandings& s = read.Standings;
  std::string_view line, value;
  if (!in.Line(&line) || line != kHeader) return in.Fail("not a league packet of version 1", error);
  if (!in.Value("league", &value) || !ValidLeagueId(std::string(value)))
    return in.Fail("no league id", error);
  read.League = std::string(value);
  if (!in.Value("from", &value) || !ParseAddress(std::string(value), &s.Address))
    return in.Fail("no sender address", error);
  if (!in.Value("board", &value) || !ValidShownText(std::string(value), kBoardNameLength))
    return in.Fail("no board name", error);
  s.Board = std::string(value);
  if (!in.Value("month", &value) || !ParseMonth(value, &s.Month)) return in.Fail("no month", error);
  int64_t number = 0;
  if (!in.Value("sequence", &value) ||
      !ParseNumber(value, 1, std::numeric_limits<int64_t>::max(), &number))
    return in.Fail("no sequence number", error);
  s.Sequence = static_cast<uint64_t>(number);
  if (!in.Value("players", &value) || !ParseNumber(value, 0, kMostBoardPlayers, &number))
    return in.Fail("no player count of 0 to " + std::to_string(kMostBoardPlayers), error);
  for (int64_t n = 0; n < number; ++n) {
    if (!in.Line(&line) || !ParsePlayerLine(line, &s.Players.emplace_back()))
      return in.Fail("not a player line", error);
  }
  size_t summed = in.Position();
  if (!in.Value("crc32", &value) || value.size() != 8 ||
      value.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return in.Fail("no checksum", error);
  if (in.Position() != bytes.size()) return in.Fail("bytes after the checksum", error);
  if (value != PacketChecksum(bytes.substr(0, summed)))
    return in.Fail("checksum does not match: the packet is damaged", error);
  *packet = std::move(read);
  return true;
}

std::string PacketChecksum(std::string_view body) {
  return Hex8(Crc32(body));
}

std::string PacketFileName(const std::string& key) {
  return Hex8(Crc32(key)) + kPacketExtension;
}
