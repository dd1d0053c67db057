// kabloom-league [--data DIR] send|toss|status
#include <cstdio>
#include <string>

#include "door/bbs/termination.h"
#include "door/door_info.h"
#include "game/league_settings.h"
#include "game/player_file.h"
#include "league/league.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

const char kUsage[] =
    "usage: kabloom-league [--data DIR] send|toss|status\n"
    "\n"
    "  send    queue this board's standings of the month for the league's hub\n"
    "  toss    take the league packets that arrived in the inbound (the hub passes them on)\n"
    "  status  the league's boards, when each last sent, and what was rejected\n"
    "\n"
    "DIR is the door's data directory, which holds kabloom-league.ini: by default\n"
    "KABLOOM_DATA when it is set, otherwise that of the kabloom installed beside this program.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "kabloom-league: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int Run(const std::string& command) {
  LeagueSettings settings;
  std::string error;
  std::string path = GameFile(kLeagueSettingsName);
  switch (ReadLeagueSettings(path, &settings, &error)) {
    case SettingsResult::Missing:
      std::fprintf(stderr, "kabloom-league: %s: no league settings there\n", path.c_str());
      return 1;
    case SettingsResult::Invalid:
      std::fprintf(stderr, "kabloom-league: %s\n", error.c_str());
      return 1;
    case SettingsResult::Read:
      break;
  }
  if (command == "send") return SendStandings(settings);
  if (command == "toss") return TossPackets(settings);
  return ShowStatus(settings);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, command;
  bool have_data = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
      have_data = true;
    } else if (arg.rfind("--data=", 0) == 0) {
      data = arg.substr(7);
      have_data = true;
    } else if (command.empty() && (arg == "send" || arg == "toss" || arg == "status")) {
      command = arg;
    } else {
      return Usage("unexpected argument '" + arg + "'");
    }
  }
  if (command.empty()) return Usage("no command");
  // The data directory as the door finds it.
  DoorInfo.ProgramDir = ExecutableDir();
  std::string chosen = have_data ? data : GetEnv("KABLOOM_DATA");
  SetDataDir(chosen.empty() ? chosen : FullPath(chosen));
  std::string dir = DoorInfo.DataDir.empty() ? DoorInfo.ProgramDir : DoorInfo.DataDir;
  std::string problem = PathProblem(dir, PathUse::WriteDir);
  if (!problem.empty()) {
    std::fprintf(stderr, "kabloom-league: the data directory %s: %s\n", dir.c_str(),
                 problem.c_str());
    return 1;
  }
  try {
    return Run(command);
  } catch (const DoorEnd& end) {
    // A file operation of the game's code failed.
    std::fprintf(stderr, "kabloom-league: %s: file error %d (%s)\n", command.c_str(), end.Code,
                 ErrorCodeText(end.Code).c_str());
    return 1;
  }
}
