// toss: the packets in the inbound (and those held for a later month) checked, taken into the
// league's table, and on the hub passed on to every other member.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "door/bbs/helpers.h"
#include "game/league_list.h"
#include "game/player_file.h"
#include "league/league.h"
#include "league/outbound.h"
#include "league/packet.h"

namespace {

// The most packets one toss takes from a directory; the rest wait for the next.
constexpr size_t kMostPackets = 1000;

struct Found {
  std::string Path;
  std::string Shown;  // its name, safe to print
  bool Held = false;
};

bool HasOurExtension(const std::string& name) {
  size_t n = std::strlen(kPacketExtension);
  return name.size() > n && UpperCase(name.substr(name.size() - n)) == UpperCase(kPacketExtension);
}

void ListPackets(const std::string& dir, bool held, std::vector<Found>* found) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<Found> here;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (!HasOurExtension(name)) continue;
    here.push_back({dir + "/" + name, ShownName(name), held});
  }
  closedir(d);
  std::sort(here.begin(), here.end(),
            [](const Found& a, const Found& b) { return a.Path < b.Path; });
  if (here.size() > kMostPackets) here.resize(kMostPackets);
  found->insert(found->end(), here.begin(), here.end());
}

// A name of our own for a file moved aside: the time and a counter, never the sender's name.
std::string AsideName() {
  static int counter = 0;
  char text[64];
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text) + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
         kPacketExtension;
}

class Toss {
 public:
  Toss(const LeagueSettings& settings, LeagueStandings* standings)
      : settings_(settings), standings_(*standings), current_(CurrentMonth()) {}

  // False only for a failure of this board's own files (not of the packet).
  bool Take(const Found& found, std::string* error) {
    LeaguePacket packet;
    std::string bytes, why;
    if (!ReadSmall(found.Path, kLongestPacket, &bytes)) {
      why = "not a regular file of at most " + std::to_string(kLongestPacket) + " bytes";
    } else if (!DecodePacket(bytes, &packet, &why)) {
    } else {
      why = SenderProblem(packet);
    }
    if (!why.empty()) return Reject(found, why, error);
    const BoardStandings& s = packet.Standings;
    BoardStandings incoming = s;
    incoming.Received = time(nullptr);
    std::string what = found.Shown + " from " + AddressText(s.Address) + " (" + ShownName(s.Board) +
                       "), " + MonthText(s.Month) + " sequence " + std::to_string(s.Sequence);
    switch (CompareStandings(standings_, incoming, current_)) {
      case MergeResult::Newer:
        // Passed on before it is taken: a packet whose forwarding failed stays in the inbound
        // and is taken, and passed on, by the next toss.
        if (settings_.IsHub() && !Forward(packet, bytes, error)) return false;
        MergeStandings(&standings_, incoming, current_);
        ++taken_;
        LogLeague("taken " + what);
        break;
      case MergeResult::Duplicate:
        LogLeague("ignored " + what + ": a duplicate of the packet already taken");
        break;
      case MergeResult::Older:
        LogLeague("ignored " + what + ": older than the packet already taken");
        break;
      case MergeResult::MonthOver:
        LogLeague("ignored " + what + ": that month's table is closed");
        break;
      case MergeResult::MonthAhead:
        if (found.Held) return true;  // still ahead: it waits, logged once
        LogLeague("held " + what + ": a month ahead of this board's " + MonthText(current_));
        return MoveInto(found.Path, GameFile(kHeldDirName), AsideName(), error);
    }
    done_.push_back(found.Path);
    return true;
  }

  // The packets taken or ignored, removed once the table that holds them is stored.
  bool RemoveDone(std::string* error) {
    for (const std::string& path : done_) {
      if (unlink(path.c_str()) != 0) {
        *error = SystemError(path);
        return false;
      }
    }
    done_.clear();
    return true;
  }

  int Taken() const { return taken_; }
  int Rejected() const { return rejected_; }

 private:
  // Empty when the packet's league and sender may be taken here.
  std::string SenderProblem(const LeaguePacket& packet) const {
    const FtnAddress& origin = packet.Standings.Address;
    if (packet.League != settings_.Id)
      return "for league '" + packet.League + "', not '" + settings_.Id + "'";
    if (origin == settings_.Address) return "from this board's own address";
    // The hub takes its members' packets; a member takes what the hub passes on, and where it
    // lists the members too, from them alone.
    bool listed = settings_.Members.count(origin) > 0;
    if ((settings_.IsHub() || !settings_.Members.empty()) && !listed)
      return "from " + AddressText(origin) + ", which is not a member";
    return "";
  }

  bool Reject(const Found& found, const std::string& why, std::string* error) {
    ++rejected_;
    std::string aside = AsideName();
    LogLeague("rejected " + found.Shown + " (kept as " + std::string(kBadDirName) + "/" + aside +
              "): " + ShownName(why));
    return MoveInto(found.Path, GameFile(kBadDirName), aside, error);
  }

  // The packet unchanged to every member but its sender (and the hub itself).
  bool Forward(const LeaguePacket& packet, const std::string& bytes, std::string* error) {
    const FtnAddress& origin = packet.Standings.Address;
    std::string key = AddressText(origin) + " " + std::to_string(packet.Standings.Sequence) + " ";
    for (const auto& [address, name] : settings_.Members) {
      if (address == origin || address == settings_.Address) continue;
      if (!QueueFile(settings_.Outbound, settings_.Address.Zone, address,
                     key + AddressText(address), bytes, kLockWaitMs, error))
        return false;
    }
    return true;
  }

  const LeagueSettings& settings_;
  LeagueStandings& standings_;
  int current_;
  int taken_ = 0;
  int rejected_ = 0;
  std::vector<std::string> done_;
};

int Fail(const std::string& error) {
  std::fprintf(stderr, "kabloom-league: toss: %s\n", error.c_str());
  return 1;
}

}  // namespace

int TossPackets(const LeagueSettings& settings) {
  if (settings.Inbound.empty()) return Fail("[league] needs inbound");
  if (settings.IsHub() && settings.Outbound.empty())
    return Fail("[league] needs outbound on the hub, which passes the packets on");
  std::string problem = PathProblem(settings.Inbound, PathUse::WriteDir);
  if (!problem.empty()) return Fail(settings.Inbound + ": " + problem);
  FileLock league;
  std::string error;
  if (!TakeLock(GameFile(kLeagueLockName), &league, &error)) return Fail(error);
  LeagueStandings standings;
  if (!LoadStandings(&standings, &error)) return Fail(error);
  DropOldMonths(&standings, CurrentMonth());
  std::vector<Found> found;
  ListPackets(GameFile(kHeldDirName), true, &found);
  ListPackets(settings.Inbound, false, &found);
  Toss toss(settings, &standings);
  for (const Found& packet : found) {
    if (!toss.Take(packet, &error)) {
      // What was taken so far is kept before the failure is told.
      std::string more;
      if (StoreStandings(settings, standings, &more)) toss.RemoveDone(&more);
      return Fail(error);
    }
  }
  if (!StoreStandings(settings, standings, &error) || !toss.RemoveDone(&error)) return Fail(error);
  std::printf("Took %d packet(s), rejected %d\n", toss.Taken(), toss.Rejected());
  return 0;
}
