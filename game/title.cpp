#include "game/title.h"

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/display_mode.h"
#include "door/console/file_display.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/format.h"
#include "game/month.h"
#include "game/player_file.h"
#include "game/usage.h"
#include "platform/files.h"

namespace {

void ShowHighScorer() {
  std::string path = GameFile("KABLOOM.HSC");
  int64_t size = 0;
  if (!FileExists(path) || !FindFirst(path, &size) || size <= 0) return;
  uint8_t bytes[kHighScoreRecordSize];
  RecordFile file;
  CheckIo(file.OpenRead(path, kHighScoreRecordSize));
  // Emptied in place by a reset on another host, which this host's cached size may miss.
  if (file.Records() < 1) return;
  CheckIo(file.Read(bytes));
  CheckIo(file.Close());
  HighScoreRecord best;
  DecodeHighScore(bytes, &best);
  WriteText(0, 14, 0, "Last month's High Scorer was ");
  WriteText(0, 12, 0, ShownName(best.Name));
  WriteText(0, 14, 0, " with ");
  WriteText(0, 12, 0, std::to_string(best.Score).substr(0, 8));
  WriteLine(0, 14, 0, " points!");
  NewLine();
}

}  // namespace

bool TitleScreen() {
  ClearScreen();
  WriteLine(0, 10, 0, kKabloomTitle);
  WriteLine(0, 11, 0, "Compiled On Feb 28, 1993");
  NewLine();
  NewLine();
  if (DoorInfo.Graphics != Ascii) {
    WriteLine(0, 15, 0, "This game requires VT-100 or ANSI emulation");
    WriteLine(0, 15, 0, "Make sure your NUM LOCK is ON");
    NewLine();
    ShowHighScorer();
    PausePrompt("Press any key to continue", 12);
    return true;
  }
  WriteLine(0, 15, 0, "This game requires ANSI graphics to be turned ON!");
  if (AskDisplayMode() != 'A') return true;
  NewLine();
  WriteLine(0, 15, 0, "Due to the graphics requirement of this door, a minimum setting");
  WriteLine(0, 15, 0, "of \"Mono graphics\" must be used.");
  NewLine();
  Delay(1000);
  return false;
}

void OfferInstructions() {
  NewLine();
  WriteText(0, 15, 0, "Read the instructions? [y,N]: ");
  if (AskYesNo('N', true) == 'N') return;
  ClearScreen();
  ShowFile(7, 2, 11, "KABLOOM.HLP", ScreenDir("KABLOOM.HLP"));
  PausePrompt("Press any key to continue", 12);
}
