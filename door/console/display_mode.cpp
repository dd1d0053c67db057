#include "door/console/display_mode.h"

#include "door/bbs/helpers.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"

char AskDisplayMode() {
  // The menu itself goes out without escape sequences.
  DoorInfo.Graphics = Ascii;
  NewLine();
  WriteLine(0, 7, 0, "Please select one of the following display choices: ");
  NewLine();
  WriteLine(0, 7, 0, "A> ASCII characters only - no colors or graphics");
  WriteLine(0, 7, 0, "C> Color graphics - colors and graphics");
  WriteLine(0, 7, 0, "M> Mono graphics - graphics but no colors");
  NewLine();
  WriteText(0, 7, 0, "Select: ");
  char choice;
  do {
    choice = UpperChar(static_cast<char>(GetKey()));
  } while (choice != 'A' && choice != 'C' && choice != 'M');
  WriteLine(0, 7, 0, std::string(1, choice));
  DoorInfo.Graphics = choice == 'A' ? Ascii : choice == 'C' ? Color : Mono;
  return choice;
}
