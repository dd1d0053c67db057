#include "game/league_settings.h"

#include <ini.h>

#include <charconv>
#include <cstdio>

#include "door/bbs/helpers.h"

namespace {

constexpr int kLargestNumber = 32767;

bool ReadPart(const std::string& text, int lowest, int* value) {
  // One spelling of each number ("099" is not 99), so an address compares as text.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos ||
      (text.size() > 1 && text[0] == '0'))
    return false;
  std::from_chars(text.data(), text.data() + text.size(), *value);
  return *value >= lowest && *value <= kLargestNumber;
}

struct Parse {
  LeagueSettings* Settings = nullptr;
  std::string Error;
  bool HaveName = false, HaveId = false, HaveAddress = false, HaveBoard = false, HaveHub = false;
};

void Fail(Parse* parse, const std::string& why) {
  if (parse->Error.empty()) parse->Error = why;
}

void LeagueKey(Parse* parse, const std::string& key, const std::string& value) {
  LeagueSettings& s = *parse->Settings;
  if (key == "name") {
    parse->HaveName = ValidShownText(value, kLeagueNameLength);
    if (!parse->HaveName) Fail(parse, "name must be 1 to 60 characters without control bytes");
    s.Name = value;
  } else if (key == "id") {
    parse->HaveId = ValidLeagueId(value);
    if (!parse->HaveId) Fail(parse, "id must be 1 to 16 letters, digits, '-' or '_'");
    s.Id = value;
  } else if (key == "address") {
    parse->HaveAddress = ParseAddress(value, &s.Address);
    if (!parse->HaveAddress) Fail(parse, "address must be zone:net/node");
  } else if (key == "board") {
    parse->HaveBoard = ValidShownText(value, kBoardNameLength);
    if (!parse->HaveBoard) Fail(parse, "board must be 1 to 40 characters without control bytes");
    s.Board = value;
  } else if (key == "hub") {
    parse->HaveHub = ParseAddress(value, &s.Hub);
    if (!parse->HaveHub) Fail(parse, "hub must be zone:net/node");
  } else if (key == "outbound") {
    s.Outbound = value;
  } else if (key == "inbound") {
    s.Inbound = value;
  } else {
    Fail(parse, "unknown key '" + ShownName(key) + "' in [league]");
  }
}

// inih splits a line at its first '=' or ':', so "2:280/5 = Board" arrives as the key "2"
// with the value "280/5 = Board": the line is put together again and split at its '='.
void MemberLine(Parse* parse, const std::string& key, const std::string& value) {
  std::string line = key + ":" + value;
  size_t equals = line.find('=');
  FtnAddress address;
  if (equals == std::string::npos || !ParseAddress(TrimBlanks(line.substr(0, equals)), &address)) {
    Fail(parse, "a member is 'zone:net/node = board name'");
    return;
  }
  std::string board = TrimBlanks(line.substr(equals + 1));
  if (!ValidShownText(board, kBoardNameLength)) {
    Fail(parse, "a member's board name must be 1 to 40 characters without control bytes");
    return;
  }
  if (parse->Settings->Members.size() >= kMostMembers) {
    Fail(parse, "more than 200 members");
    return;
  }
  parse->Settings->Members[address] = board;
}

int Handler(void* user, const char* section, const char* name, const char* value) {
  Parse* parse = static_cast<Parse*>(user);
  std::string where = section;
  if (where == "league") {
    LeagueKey(parse, name, value);
  } else if (where == "members") {
    MemberLine(parse, name, value);
  } else {
    Fail(parse, "unknown section [" + ShownName(where) + "]");
  }
  return parse->Error.empty() ? 1 : 0;
}

}  // namespace

bool ParseAddress(const std::string& text, FtnAddress* address) {
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
  FtnAddress parsed;
  if (!ReadPart(text.substr(0, colon), 1, &parsed.Zone) ||
      !ReadPart(text.substr(colon + 1, slash - colon - 1), 0, &parsed.Net) ||
      !ReadPart(text.substr(slash + 1), 0, &parsed.Node))
    return false;
  *address = parsed;
  return true;
}

std::string AddressText(const FtnAddress& address) {
  return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" +
         std::to_string(address.Node);
}

bool ValidLeagueId(const std::string& id) {
  if (id.empty() || id.size() > 16) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool ValidShownText(const std::string& text, size_t longest) {
  if (text.empty() || text.size() > longest) return false;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

SettingsResult ReadLeagueSettings(const std::string& path, LeagueSettings* settings,
                                  std::string* error) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return SettingsResult::Missing;
  *settings = LeagueSettings{};
  Parse parse;
  parse.Settings = settings;
  int line = ini_parse_file(file, Handler, &parse);
  std::fclose(file);
  if (line != 0) {
    *error = path + ": line " + std::to_string(line) + ": " +
             (parse.Error.empty() ? "not an ini line" : parse.Error);
    return SettingsResult::Invalid;
  }
  const char* missing = !parse.HaveName      ? "name"
                        : !parse.HaveId      ? "id"
                        : !parse.HaveAddress ? "address"
                        : !parse.HaveBoard   ? "board"
                        : !parse.HaveHub     ? "hub"
                                             : nullptr;
  if (missing != nullptr) {
    *error = path + ": [league] needs " + missing;
    return SettingsResult::Invalid;
  }
  // Directories are taken from the settings' own directory, whatever directory cron runs in.
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  for (std::string* named : {&settings->Outbound, &settings->Inbound})
    if (!named->empty() && (*named)[0] != '/') *named = dir + *named;
  return SettingsResult::Read;
}
