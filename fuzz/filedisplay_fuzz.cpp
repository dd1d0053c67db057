// Showing a sysop's text or ANSI file, with every control code it may hold, to a caller in
// colour: the display ends (or the door ends through its exit path) and the local screen's
// cursor stays on the screen.
#include "door/console/file_display.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "fuzz_support.h"

namespace {

// Switches in byte 3.
constexpr uint8_t kStatusLine = 1;   // the sysop's status line is on
constexpr uint8_t kLocal = 2;        // a local run: keys come from the sysop's keyboard
constexpr uint8_t kAscii = 4;        // the caller chose plain ASCII
constexpr uint8_t kNoExtension = 8;  // ShowFile is given the name without ".ANS"
constexpr uint8_t kNoSnoop = 16;     // the sysop does not watch the caller's screen

// A caller in plain ASCII gets no escape sequence but those the file itself holds.
void CheckPlainForAscii(const std::string& file, const std::string& sent) {
  if (DoorInfo.Graphics != Ascii || file.find('\x1b') != std::string::npos) return;
  FUZZ_CHECK(sent.find('\x1b') == std::string::npos);
}

}  // namespace

// Bytes 0..2: ShowFile's text colour, pause mode and prompt colour; byte 3: the switches
// above; byte 4: the screen length; byte 5: how many keys follow; then the keys the caller
// (or the sysop) types; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t text_colour = input.Byte() % 20;
  uint8_t pause_mode = input.Byte() % 4;
  uint8_t prompt_colour = input.Byte() % 20;
  uint8_t switches = input.Byte();
  uint8_t screen_length = input.Byte() % 30;
  std::string keys = input.Take(input.Byte() % 32);
  std::string file = input.Rest();

  FuzzDoor door;
  EmptyScratchDir();
  WriteScratchFile("SCREEN.ANS", file);
  DoorInfo.ReadExitInfo = false;
  DoorInfo.LocalMode = (switches & kLocal) != 0;
  DoorInfo.Graphics = switches & kAscii ? Ascii : Color;
  DoorInfo.ScreenLength = screen_length;
  DoorInfo.TimeLeft = 60;
  DoorInfo.UserName = "JOHN SMITH";
  StatusLineOn = (switches & kStatusLine) != 0;
  Snoop = (switches & kNoSnoop) == 0;
  if (DoorInfo.LocalMode)
    for (char key : keys) door.keyboard.Press(static_cast<uint8_t>(key));
  else
    door.line.Type(keys);
  // Once the scripted keys are read the caller hangs up, so every wait ends.
  door.line.DropCarrierWhenInputEmpty(true);

  std::string name = switches & kNoExtension ? "SCREEN" : "screen.ans";
  EndsDoor([&] { ShowFile(text_colour, pause_mode, prompt_colour, name, ScratchDir().string()); });
  CheckCursorOnScreen();
  CheckPlainForAscii(file, door.line.TakeOutput());
  EndsDoor([&] { TypeFile(ScratchFile("SCREEN.ANS")); });
  CheckCursorOnScreen();
  CheckPlainForAscii(file, door.line.TakeOutput());
  return 0;
}
