// toss: the packets in the inbound (on the hub, in each member's inbox under it) and those held
// for a later month checked, taken into the league's table, and on the hub passed on to every
// other member.
#include <cstdio>
#include <vector>

#include "door/bbs/helpers.h"
#include "game/league_list.h"
#include "game/player_file.h"
#include "league/inbound.h"
#include "league/league.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "platform/files.h"
#include "platform/plain_files.h"

namespace {

// The most packets one toss takes from a directory; the rest wait for the next.
constexpr size_t kMostPackets = 1000;

// Where a packet was found, which decides whose it may be.
enum class Came {
  Held,         // held back for a later month: its sender was checked when it came
  Inbound,      // the inbound itself
  MemberInbox,  // on the hub, the inbox of the member its mailer's session was with
};

struct Found {
  std::string Path;
  std::string Shown;  // its name (under its inbox), safe to print
  Came From = Came::Inbound;
  FtnAddress Session;  // for a member's inbox, that member
};

// The packets in `dir` by their names, at most kMostPackets of them: a name that other mail
// may have too counts only when the file begins as a packet.
void ListPackets(const std::string& dir, const std::string& shown_dir, Came from,
                 const FtnAddress& session, std::vector<Found>* found) {
  size_t listed = 0;
  for (const std::string& name : DirectoryNames(dir)) {
    std::string path = dir + "/" + name, bytes;
    InboundName kind = ClassifyInboundName(name);
    if (kind == InboundName::Other) continue;
    if (kind == InboundName::PacketIfContent &&
        !(ReadSmallFile(path, kLongestPacket, &bytes) && BeginsAsPacket(bytes)))
      continue;
    if (++listed > kMostPackets) break;
    found->push_back({path, ShownName(shown_dir + name), from, session});
  }
}

// Every packet waiting: those held back, those in the inbound and, on the hub, those in the
// inbox of each board whose mail its mailer keeps apart ("zone.net.node" under the inbound).
std::vector<Found> FindPackets(const LeagueSettings& settings) {
  std::vector<Found> found;
  ListPackets(GameFile(kHeldDirName), "", Came::Held, {}, &found);
  ListPackets(settings.Inbound, "", Came::Inbound, {}, &found);
  if (!settings.IsHub()) return found;
  for (const std::string& name : DirectoryNames(settings.Inbound)) {
    FtnAddress session;
    std::string dir = settings.Inbound + "/" + name;
    if (ParseMemberInboxName(name, &session) && PathProblem(dir, PathUse::EnterDir).empty())
      ListPackets(dir, name + "/", Came::MemberInbox, session, &found);
  }
  return found;
}

// A name of our own for a file moved aside: the time and a counter, never the sender's name.
std::string AsideName() {
  static int counter = 0;
  return LocalTimeText(UnixSeconds(), "%Y%m%d-%H%M%S") + "-" + std::to_string(ProcessId()) + "-" +
         std::to_string(++counter) + kPacketExtension;
}

class Toss {
 public:
  Toss(const LeagueSettings& settings, LeagueStandings* standings)
      : settings_(settings), standings_(*standings), current_(CurrentMonth()) {}

  // False only for a failure of this board's own files (not of the packet).
  bool Take(const Found& found, std::string* error) {
    LeaguePacket packet;
    std::string bytes, why;
    if (!ReadSmallFile(found.Path, kLongestPacket, &bytes)) {
      why = "not a regular file of at most " + std::to_string(kLongestPacket) + " bytes";
    } else if (!DecodePacket(bytes, &packet, &why)) {
    } else {
      why = SenderProblem(packet, found);
    }
    if (!why.empty()) return Reject(found, why, error);
    const BoardStandings& s = packet.Standings;
    BoardStandings incoming = s;
    incoming.Received = UnixSeconds();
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
        if (found.From == Came::Held) return true;  // still ahead: it waits, logged once
        LogLeague("held " + what + ": a month ahead of this board's " + MonthText(current_));
        return MoveFileInto(found.Path, GameFile(kHeldDirName), AsideName(), error);
    }
    done_.push_back(found.Path);
    return true;
  }

  // The packets taken or ignored, removed once the table that holds them is stored.
  bool RemoveDone(std::string* error) {
    for (const std::string& path : done_)
      if (!RemoveFile(path, error)) return false;
    done_.clear();
    return true;
  }

  int Taken() const { return taken_; }
  int Rejected() const { return rejected_; }

 private:
  // Empty when the packet's league and sender may be taken here.
  std::string SenderProblem(const LeaguePacket& packet, const Found& found) const {
    const FtnAddress& origin = packet.Standings.Address;
    if (packet.League != settings_.Id)
      return "for league '" + packet.League + "', not '" + settings_.Id + "'";
    if (origin == settings_.Address) return "from this board's own address";
    // The hub takes its members' packets; a member takes what the hub passes on, and where it
    // lists the members too, from them alone.
    bool listed = settings_.Members.count(origin) > 0;
    if ((settings_.IsHub() || !settings_.Members.empty()) && !listed)
      return "from " + AddressText(origin) + ", which is not a member";
    // Every member's session password lets its mailer into the same secure inbound, so on the
    // hub only a member's own inbox ties a packet to the board whose session brought it.
    if (settings_.IsHub() && found.From == Came::Inbound)
      return "came in no member's own inbound (" + MemberInboxName(origin) + "/ under the inbound)";
    if (found.From == Came::MemberInbox && origin != found.Session)
      return "sent by " + AddressText(found.Session) + " in the name of " + AddressText(origin);
    return "";
  }

  bool Reject(const Found& found, const std::string& why, std::string* error) {
    ++rejected_;
    std::string aside = AsideName();
    LogLeague("rejected " + found.Shown + " (kept as " + std::string(kBadDirName) + "/" + aside +
              "): " + ShownName(why));
    return MoveFileInto(found.Path, GameFile(kBadDirName), aside, error);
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
  // Packets waiting in the outbound for other boards are no mail that arrived.
  if (settings.IsHub() && FullPath(settings.Inbound + "/") == FullPath(settings.Outbound + "/"))
    return Fail("inbound and outbound must be two directories");
  std::string problem = PathProblem(settings.Inbound, PathUse::WriteDir);
  if (!problem.empty()) return Fail(settings.Inbound + ": " + problem);
  FileLock league;
  std::string error;
  if (!TakeLock(GameFile(kLeagueLockName), &league, &error)) return Fail(error);
  LeagueStandings standings;
  if (!LoadStandings(&standings, &error)) return Fail(error);
  DropOldMonths(&standings, CurrentMonth());
  std::vector<Found> found = FindPackets(settings);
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
