#include "door/bbs/termination.h"
#include "game/program.h"

int main(int argc, char** argv) {
  return RunDoor(KabloomMain, argc, argv);
}
