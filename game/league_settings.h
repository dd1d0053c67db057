#pragma once
// kabloom-league.ini in the data directory: the league this board plays in, read with inih.
// Shared by the door (whether to offer the league list) and by kabloom-league.
#include <map>
#include <string>

constexpr char kLeagueSettingsName[] = "kabloom-league.ini";

// An FTN address zone:net/node (no point, no domain).
struct FtnAddress {
  int Zone = 0;
  int Net = 0;
  int Node = 0;
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// False unless `text` is exactly zone:net/node in decimal without leading zeros (zone 1 to
// 32767, net and node 0 to 32767).
bool ParseAddress(const std::string& text, FtnAddress* address);
std::string AddressText(const FtnAddress& address);

struct LeagueSettings {
  std::string Name;  // the league's title
  std::string Id;    // the tag every packet carries
  FtnAddress Address;
  std::string Board;  // this board's name in the league
  FtnAddress Hub;
  std::string Outbound;
  std::string Inbound;
  std::map<FtnAddress, std::string> Members;  // the hub's [members]
  bool IsHub() const { return Address == Hub; }
};

enum class SettingsResult { Missing, Invalid, Read };

// Reads and checks the settings file at `path`: an unknown section or key, a missing or
// malformed value is Invalid with `error` saying which line and why.
SettingsResult ReadLeagueSettings(const std::string& path, LeagueSettings* settings,
                                  std::string* error);

// A league id: 1 to 16 letters, digits, '-' or '_'.
bool ValidLeagueId(const std::string& id);
// A name the league shows (board, league title): 1 to `longest` bytes, no control bytes.
bool ValidShownText(const std::string& text, size_t longest);

constexpr size_t kBoardNameLength = 40;
constexpr size_t kLeagueNameLength = 60;
constexpr size_t kMostMembers = 200;
