/* The floor of the many-node benchmark: a program that shows the prompts a caller of the door
   answers, in the door's order, and answers each key at once, with no game, file or lock behind
   it. Run by the same driver as the door, its latencies are what the host, the pseudo-terminals
   and the driver cost; the door's figures over these are the door's own share. It pauses after
   an answer as the door does on average (a new game's set-up; a step's banner, with the door's
   explosions and shown mines spread over its steps), so that its callers press keys about as
   often as the door's do and the host carries the same load. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static void Pause(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static void Say(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(1, text, left);
    if (n <= 0) _exit(1);
    text += n;
    left -= (size_t)n;
  }
}

static int Key(void) {
  unsigned char c;
  return read(0, &c, 1) == 1 ? c : -1;
}

/* One game on the driver's walk: 3 until the bottom row or the last column, then 6 or 2; a
   move that reaches the bottom-right square ends the game. Q asks first. */
static void Game(void) {
  int x = 1, y = 1;
  Say("\r\n  5 mines have been planted!");
  Pause(800);
  Say("\x1b[1;20HMake a move...");
  for (;;) {
    int key = Key();
    if (key < 0) _exit(1);
    if (key == 'Q') {
      Say("\x1b[1;20HDo you really want to quit? [Y,n]: ");
      if (Key() == 'Y') return;
      Say("\x1b[1;20HMake a move...");
      continue;
    }
    if (key == '3') x++, y++;
    if (key == '6') x++;
    if (key == '2') y++;
    Say("\x1b[15;5H       0");
    Pause(1200);
    if (x >= 6 && y >= 5) return;
    Say("\x1b[1;20HSo far, so good...");
  }
}

int main(void) {
  struct termios raw;
  if (tcgetattr(0, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  Say("\x1b[2J\x1b[HKABLOOM\r\nPress any key to continue");
  Key();
  Say("\x1b[2J\x1b[HPress any key to enter the field");
  Key();
  Say("\r\nRead the instructions? [y,N]: ");
  Key();
  for (;;) {
    Game();
    Say("\x1b[1;20HPlay another game? [Y,n]: ");
    if (Key() != 'Y') break;
  }
  Say("\r\nView scores? [Y,n]: ");
  Key();
  Say("\r\nPress any key to continue");
  Key();
  return 0;
}
