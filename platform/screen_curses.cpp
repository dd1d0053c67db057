// The sysop's terminal: the screen model drawn through ncurses, only the cells that changed.
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <utility>

#include "platform/curses_api.h"
#include "platform/curses_keys.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/screen.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// PC colour number to curses colour.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const CursesApi* nc = nullptr;  // loaded with the first terminal
SCREEN* terminal = nullptr;
bool attached = false;
ScreenCell shown[kScreenRows][kScreenCols];
bool shown_valid = false;
short pair_of[16][8];  // curses pair per PC foreground and background, 0 = not made yet
short next_pair = 1;

// For a crash: the terminal's settings and the bytes that leave the full-screen mode.
termios saved_tty;
bool saved_tty_valid = false;
char leave_sequence[128];
size_t leave_length = 0;

void AppendCapability(const char* name) {
  char* cap = nc->tigetstr(name);
  if (!cap || cap == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(cap);
  if (leave_length + n >= sizeof leave_sequence) return;
  std::memcpy(leave_sequence + leave_length, cap, n);
  leave_length += n;
}

// Signal-safe: plain writes and tcsetattr.
void RestoreTerminalAfterCrash() {
  if (!attached) return;
  if (leave_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, leave_sequence, leave_length);
    (void)ignored;
  }
  if (saved_tty_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
}

short PairFor(int fg, int bg) {
  short& pair = pair_of[fg][bg];
  if (pair == 0 && next_pair < *nc->COLOR_PAIRS) {
    short curses_fg = kPcToCurses[fg & 7];
    if ((fg & 8) && *nc->COLORS >= 16) curses_fg = static_cast<short>(curses_fg + 8);
    nc->init_pair(next_pair, curses_fg, kPcToCurses[bg]);
    pair = next_pair++;
  }
  return pair;
}

void DrawCell(int row, int col, ScreenCell cell) {
  int fg = cell.Attr & 0x0F, bg = (cell.Attr >> 4) & 7;
  attr_t attrs = (cell.Attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (nc->has_colors()) {
    pair = PairFor(fg, bg);
    if ((fg & 8) && *nc->COLORS < 16) attrs |= A_BOLD;
  } else {
    if (fg & 8) attrs |= A_BOLD;
    if (bg != 0) attrs |= A_REVERSE;
  }
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.Char)), 0};
  cchar_t wide;
  nc->setcchar(&wide, text, attrs, pair, nullptr);
  // The last cell reports ERR but is drawn.
  if (nc->wmove(*nc->stdscr, row, col) != ERR) nc->wadd_wch(*nc->stdscr, &wide);
}

}  // namespace

void SysopTerminalResized() {
  shown_valid = false;
}

bool SysopTerminalAttached() {
  return attached;
}

namespace {

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool AttachSysopTerminal(std::string* why) {
  if (attached) return true;
  // Never draw on the caller's line.
  if (LineIsStdio() || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = getenv("TERM");
  if (!term || !*term) return Fail(why, "TERM is not set");
  std::string load_error;
  nc = Curses(&load_error);
  if (!nc) return Fail(why, load_error);
  saved_tty_valid = tcgetattr(STDIN_FILENO, &saved_tty) == 0;
  setlocale(LC_ALL, "");
  {
#if defined(__SANITIZE_ADDRESS__)
    // ncurses never frees the screen it began for a terminal type it does not know.
    __lsan::ScopedDisabler library_leaks;
#endif
    terminal = nc->newterm(term, stdout, stdin);
  }
  if (!terminal) return Fail(why, std::string("ncurses knows no terminal of type ") + term);
  nc->set_term(terminal);
  nc->raw();
  nc->noecho();
  nc->nonl();
  nc->keypad(*nc->stdscr, TRUE);
  nc->nodelay(*nc->stdscr, TRUE);
  nc->meta(*nc->stdscr, TRUE);
  nc->set_escdelay(100);
  // Terminals send cursor keys in both the normal and the application form; curses knows one.
  for (const auto& [seq, key] : {std::pair{"\033[A", KEY_UP},
                                 {"\033[B", KEY_DOWN},
                                 {"\033[C", KEY_RIGHT},
                                 {"\033[D", KEY_LEFT},
                                 {"\033[H", KEY_HOME},
                                 {"\033[F", KEY_END},
                                 {"\033OH", KEY_HOME},
                                 {"\033OF", KEY_END}})
    if (nc->key_defined(seq) == 0) nc->define_key(seq, key);
  if (nc->has_colors()) nc->start_color();
  std::memset(pair_of, 0, sizeof pair_of);
  next_pair = 1;
  leave_length = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  attached = true;
  shown_valid = false;
  AddRestoreAction(RestoreTerminalAfterCrash);
  SetKeyboard(SysopKeyboard());
  ScreenFlush();
  return true;
}

void DetachSysopTerminal() {
  if (!attached) return;
  nc->endwin();
  nc->delscreen(terminal);
  terminal = nullptr;
  attached = false;
  if (&TheKeyboard() == SysopKeyboard()) SetKeyboard(nullptr);
  if (saved_tty_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tty);
}

void SysopTerminalSize(int* cols, int* rows) {
  *cols = attached ? *nc->COLS : 0;
  *rows = attached ? *nc->LINES : 0;
}

void SysopTerminalText(int row, const std::string& text) {
  if (!attached) return;
  for (int col = 0; col < *nc->COLS; ++col) {
    wchar_t glyph[2] = {
        col < static_cast<int>(text.size()) ? static_cast<wchar_t>(text[col]) : L' ', 0};
    cchar_t wide;
    nc->setcchar(&wide, glyph, A_NORMAL, 0, nullptr);
    if (nc->wmove(*nc->stdscr, row - 1, col) != ERR) nc->wadd_wch(*nc->stdscr, &wide);
  }
  if (row <= kScreenRows) shown_valid = false;
}

void ScreenFlush() {
  if (!attached) return;
  const ScreenModel& model = TheScreen();
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      ScreenCell cell = model.Cells[row][col];
      ScreenCell& old = shown[row][col];
      if (shown_valid && old.Char == cell.Char && old.Attr == cell.Attr) continue;
      DrawCell(row, col, cell);
      old = cell;
    }
  }
  shown_valid = true;
  nc->wmove(*nc->stdscr, model.CursorRow - 1, model.CursorCol - 1);
  nc->wrefresh(*nc->stdscr);
}
