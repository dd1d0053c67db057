#include "door/bbs/termination.h"
#include "game/program.h"
#include "game/usage.h"

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv)) return 0;
  return RunDoor(KabloomMain, argc, argv);
}
