#include "game/program.h"

#include <charconv>
#include <string>

#include "door/bbs/dropfile.h"
#include "door/bbs/helpers.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/file_display.h"
#include "door/console/input.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/board.h"
#include "game/bulletins.h"
#include "game/format.h"
#include "game/league_list.h"
#include "game/month.h"
#include "game/moves.h"
#include "game/player_file.h"
#include "game/run_state.h"
#include "game/scores.h"
#include "game/title.h"
#include "game/usage.h"

RunStateRecord RunState;

namespace {

constexpr int16_t kMostGamesPerDay = 32000;

// A signed decimal number filling the whole text; false for empty or malformed text.
bool ReadNumber(const std::string& text, int* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, *value);
  return error == std::errc() && end == last && first != last;
}

// A parameter that starts with "/" is a Linux path, never a switch, when it holds a second "/"
// or names something that exists ("/D/x/DOOR.SYS", "/srv").
bool IsPath(const std::string& parameter) {
  return parameter.size() > 2 && parameter[0] == '/' &&
         (parameter.find('/', 1) != std::string::npos || FileExists(parameter));
}

// "--name=VALUE", or "--name" with VALUE the next parameter (then *i moves past it). False
// when the parameter is not that option.
bool LongOption(const std::string& name, int argc, char** argv, int* i, std::string* value) {
  std::string parameter = argv[*i];
  if (parameter.compare(0, name.size() + 1, name + "=") == 0) {
    *value = parameter.substr(name.size() + 1);
    return true;
  }
  if (parameter != name) return false;
  *value = *i + 1 < argc ? argv[++*i] : "";
  return true;
}

void ApplyOption(const std::string& parameter) {
  if (IsPath(parameter)) return;
  std::string option = UpperCase(parameter.substr(0, 2));
  std::string rest = parameter.size() > 2 ? parameter.substr(2) : "";
  if (option == "/D") {
    DoorInfo.UseDoorSys = true;
  } else if (option == "/P") {
    int games = 0;
    bool valid = ReadNumber(rest.substr(0, 5), &games) && games >= 1 && games <= kMostGamesPerDay;
    RunState.MaxGamesPerDay = valid ? static_cast<int16_t>(games) : kMostGamesPerDay;
  } else if (option == "/S") {
    RunState.NoStatusLine = true;
  } else if (option == "/N") {
    SetNodeNumber(rest);
  }
}

void ShowOpeningScreen() {
  std::string opening = ScreenFile("KABLOPEN.ANS");
  if (!FileExists(opening)) return;
  TypeFile(opening);
  GetKey();
}

void PlayOneGame() {
  NewGame();
  ShowStepValue();
  ++RunState.GamesToday;
  std::string planted = " ";  // appended, not " " + ...: GCC 12 warns falsely of overlap there
  planted += FormatNumber(GameState.MineCount, 2) + " mines have been planted!";
  ShowMessage(15, planted);
  Delay(800);
  ShowGamePoints();
  ShowMonthlyScore();
  DrawMarker(1, 1);
  PlayGame();
}

}  // namespace

void ParseOptions(int argc, char** argv) {
  RunState.MaxGamesPerDay = kMostGamesPerDay;
  RunState.NoStatusLine = false;
  DoorInfo.UseDoorSys = false;
  DoorInfo.DropFilePath.clear();
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (LongOption("--dropfile", argc, argv, &i, &value)) {
      DoorInfo.DropFilePath = value;
    } else if (LongOption("--data", argc, argv, &i, &value)) {
      SetDataDir(value);  // wins over KABLOOM_DATA
    } else {
      ApplyOption(argv[i]);
    }
  }
}

void StartProgram(int argc, char** argv) {
  DoorInfo.ShortName = "KABL";
  DoorInfo.ProgramTitle = "Kabloom";
  DoorInfo.ReadExitInfo = false;
  DoorInfo.ShowInfoWindow = false;
  RunState.NoStatusLine = false;
  RunState.ScoresChanged = false;
  // Every end from here on, a missing drop file included, is logged and reaches the game.
  TerminationHook = LogTermination;
  ProgramExitHook = GameExitHook;
  ParseOptions(argc, argv);
}

void KabloomMain(int argc, char** argv) {
  StartProgram(argc, argv);
  CheckDataDirectory();
  GetDorinfo("1", "");
  RunKabloom();
}

void RunKabloom() {
  DoorInfo.UserName = Cut(UpperCase(DoorInfo.UserName), 35);
  SetColor(0, 7, 0);
  DoorInfo.ProgramTitle = kKabloomTitle;
  if (!TitleScreen()) Terminate(ForcedExit);
  ShowOpeningScreen();
  if (!RunState.NoStatusLine) StatusLineOn = true;
  ClearScreen();
  if (!RunState.NoStatusLine) DrawStatusLine();
  RunState.QuitRequested = false;
  WarnOfUnsoundSharing();
  CheckNewMonth();
  LoadPlayer();
  OfferInstructions();
  ShowBoardScreen();
  PlayLoop();
  RunState.BoardShown = false;
  ShowScores();
  ShowLeagueScores();
  ClearScreen();
  Terminate(NormalTermination);
}

void PlayLoop() {
  do {
    PlayOneGame();
    ShowMessage(14, " Play another game? [Y,n]: ");
    if (AskYesNo('Y', false) == 'N') {
      RunState.QuitRequested = true;
    } else {
      ClearBoard();
    }
    if (RunState.GamesToday >= RunState.MaxGamesPerDay) {
      ClearScreen();
      RunState.BoardShown = false;
      ShowDailyLimitMessage();
      RunState.QuitRequested = true;
      PausePrompt("Press any key to continue", 12);
    }
  } while (!RunState.QuitRequested);
}

void ShowDailyLimitMessage() {
  WriteText(0, 15, 0, "The maximum number of games you may play per day is ");
  WriteText(0, 13, 0, std::to_string(RunState.MaxGamesPerDay));
  WriteLine(0, 15, 0, ".");
  WriteLine(0, 15, 0, "You have already played this amount.  Please come back");
  WriteLine(0, 15, 0, "again tomorrow!");
  NewLine();
}

void GameExitHook(uint8_t code) {
  if (code == NormalTermination) {
    CloseGameFiles();
    ReturnMessage();
  } else if (code == CtsTimeout) {
    ClearScreen();
    ReturnMessage();
  } else {
    CloseGameFiles();
  }
}

void CloseGameFiles() {
  StatusLineOn = false;
  LocalOutput("\xFE Closing game files\r\n");
  SavePlayer();
  if (RunState.PlayerLoaded) WriteBulletins();
}

void ReturnMessage() {
  NewLine();
  WriteText(0, 7, 0, "Returning to " + DoorInfo.BbsName);
  NewLine();
}

void ResetGame() {
  RunState = RunStateRecord{};
  GameState = GameStateRecord{};
}
