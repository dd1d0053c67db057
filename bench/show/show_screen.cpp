// The door showing one screen file to a caller on its standard input and output, as the game
// shows its opening screen, then ending; tools/bench.sh counts its system calls and times it
// against cat of the same file.
#include "door/bbs/termination.h"
#include "door/console/file_display.h"
#include "door/console/serial.h"
#include "door/door_info.h"

namespace {

const char* screen_file = nullptr;

void ShowScreen(int, char**) {
  DoorInfo.LocalMode = false;
  DoorInfo.Graphics = Color;
  OpenCallerLine();
  TypeFile(screen_file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  screen_file = argv[1];
  return RunDoor(ShowScreen, argc, argv);
}
