#pragma once
// ncurses through a table filled when the sysop's terminal is first attached: a node without a
// terminal of its own never loads the library.
#include <curses.h>

#include <string>

struct CursesApi {
  decltype(&::newterm) newterm;
  decltype(&::set_term) set_term;
  decltype(&::delscreen) delscreen;
  decltype(&::endwin) endwin;
  decltype(&::raw) raw;
  decltype(&::noecho) noecho;
  decltype(&::nonl) nonl;
  decltype(&::keypad) keypad;
  decltype(&::nodelay) nodelay;
  decltype(&::meta) meta;
  decltype(&::set_escdelay) set_escdelay;
  decltype(&::key_defined) key_defined;
  decltype(&::define_key) define_key;
  decltype(&::tigetstr) tigetstr;
  decltype(&::has_colors) has_colors;
  decltype(&::start_color) start_color;
  decltype(&::init_pair) init_pair;
  decltype(&::setcchar) setcchar;
  decltype(&::wmove) wmove;
  decltype(&::wadd_wch) wadd_wch;
  decltype(&::wrefresh) wrefresh;
  decltype(&::wget_wch) wget_wch;
  WINDOW** stdscr;
  int* COLORS;
  int* COLOR_PAIRS;
  int* LINES;
  int* COLS;
};

// The table, the library loaded on the first call; nullptr when it cannot be loaded, with the
// loader's message in `error` (when given).
const CursesApi* Curses(std::string* error = nullptr);
