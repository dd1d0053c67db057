#include "platform/curses_api.h"

#include <string>

#include "platform/shared_lib.h"

namespace {

// The wide-character ncurses of ABI 6; its terminfo half comes with it.
constexpr char kCursesLib[] = "libncursesw.so.6";

#define KABLOOM_BIND(name) BindSymbol(lib, #name, &api->name, &error)

bool Load(CursesApi* api, std::string& error) {
  void* lib = OpenSharedLib(kCursesLib, &error);
  return lib && KABLOOM_BIND(newterm) && KABLOOM_BIND(set_term) && KABLOOM_BIND(delscreen) &&
         KABLOOM_BIND(endwin) && KABLOOM_BIND(raw) && KABLOOM_BIND(noecho) && KABLOOM_BIND(nonl) &&
         KABLOOM_BIND(keypad) && KABLOOM_BIND(nodelay) && KABLOOM_BIND(meta) &&
         KABLOOM_BIND(set_escdelay) && KABLOOM_BIND(key_defined) && KABLOOM_BIND(define_key) &&
         KABLOOM_BIND(tigetstr) && KABLOOM_BIND(has_colors) && KABLOOM_BIND(start_color) &&
         KABLOOM_BIND(init_pair) && KABLOOM_BIND(setcchar) && KABLOOM_BIND(wmove) &&
         KABLOOM_BIND(wadd_wch) && KABLOOM_BIND(wrefresh) && KABLOOM_BIND(wget_wch) &&
         KABLOOM_BIND(stdscr) && KABLOOM_BIND(COLORS) && KABLOOM_BIND(COLOR_PAIRS) &&
         KABLOOM_BIND(LINES) && KABLOOM_BIND(COLS);
}

#undef KABLOOM_BIND

}  // namespace

const CursesApi* Curses(std::string* error) {
  static CursesApi api;
  static std::string load_error;
  static const bool loaded = Load(&api, load_error);
  if (!loaded && error) *error = load_error;
  return loaded ? &api : nullptr;
}
