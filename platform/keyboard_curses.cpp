// The sysop's keyboard: ncurses decodes the terminal's keys, and they become PC keys.
#include <langinfo.h>

#include <cctype>
#include <cstring>
#include <deque>

#include "platform/curses_api.h"
#include "platform/curses_keys.h"
#include "platform/screen.h"

namespace {

// PC scan codes of Alt and a letter, A to Z.
constexpr uint8_t kAltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct Named {
  int key;
  uint8_t scan;
};

constexpr Named kExtended[] = {
    {KEY_UP, 0x48},   {KEY_DOWN, 0x50},  {KEY_LEFT, 0x4B},  {KEY_RIGHT, 0x4D}, {KEY_HOME, 0x47},
    {KEY_END, 0x4F},  {KEY_PPAGE, 0x49}, {KEY_NPAGE, 0x51}, {KEY_IC, 0x52},    {KEY_DC, 0x53},
    {KEY_A1, 0x47},   {KEY_A3, 0x49},    {KEY_B2, 0x4C},    {KEY_C1, 0x4F},    {KEY_C3, 0x51},
    {KEY_BTAB, 0x0F}, {KEY_F(11), 0x85}, {KEY_F(12), 0x86},
};

class CursesKeyboard : public Keyboard {
 public:
  bool KeyPressed() override {
    Fill();
    return !pending_.empty();
  }
  uint8_t ReadKey() override {
    Fill();
    if (pending_.empty()) return 0;
    uint8_t c = pending_.front();
    pending_.pop_front();
    return c;
  }
  int PollFd() const override { return SysopTerminalAttached() ? 0 : -1; }

 private:
  // The next key as a curses code or a PC character; false when none is waiting. `meta`
  // tells a letter sent with the eighth bit set (Alt on 8-bit terminals).
  static bool Next(int* key, bool* meta = nullptr) {
    wint_t ch = 0;
    const CursesApi* nc = Curses();  // loaded: a terminal is attached
    int rc = nc->wget_wch(*nc->stdscr, &ch);
    if (rc == ERR) return false;
    if (rc == KEY_CODE_YES) {
      *key = static_cast<int>(ch);
      return true;
    }
    if (meta && !Utf8() && ch >= 0x80 && ch < 0x100 && std::isalpha(static_cast<int>(ch & 0x7F))) {
      *key = static_cast<int>(ch & 0x7F);
      *meta = true;
      return true;
    }
    int pc = ch < 0x80 ? static_cast<int>(ch) : UnicodeToCp437(static_cast<uint32_t>(ch));
    *key = pc < 0 ? -1 : pc;
    return true;
  }

  void Fill() {
    if (!SysopTerminalAttached()) return;
    int key = 0;
    bool alt = false;
    while (pending_.empty() && Next(&key, &alt)) {
      if (key == 27 && !alt) {
        // ESC with a letter right behind it is how terminals send Alt and the letter.
        int next = 0;
        if (Next(&next)) {
          if (next >= 0 && next < 128 && std::isalpha(next)) {
            key = next;
            alt = true;
          } else {
            Push(PcKeyFromCurses(27, false));
            key = next;
          }
        }
      }
      if (key == KEY_RESIZE) SysopTerminalResized();
      if (key >= 0) Push(PcKeyFromCurses(key, alt));
      alt = false;
    }
  }

  static bool Utf8() {
    static const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    return utf8;
  }

  void Push(PcKey k) {
    switch (k.Kind) {
      case PcKeyKind::Char:
        pending_.push_back(k.Code);
        break;
      case PcKeyKind::Extended:
        pending_.push_back(0);
        pending_.push_back(k.Code);
        break;
      case PcKeyKind::CtrlBreak:
        RaiseCtrlBreak();
        break;
      case PcKeyKind::None:
        break;
    }
  }

  std::deque<uint8_t> pending_;
};

CursesKeyboard sysop_keyboard;

}  // namespace

Keyboard* SysopKeyboard() {
  return &sysop_keyboard;
}

PcKey PcKeyFromCurses(int key, bool alt) {
  if (alt && key >= 0 && key < 128 && std::isalpha(key))
    return {PcKeyKind::Extended, kAltScan[std::toupper(key) - 'A']};
  if (key == 3) return {PcKeyKind::CtrlBreak, 0};
  if (key == 0) return {PcKeyKind::Extended, 0x03};  // Ctrl-@, as the PC reports it
  if (key == 127 || key == KEY_BACKSPACE) return {PcKeyKind::Char, 8};
  if (key == KEY_ENTER) return {PcKeyKind::Char, 13};
  if (key > 0 && key < 256) return {PcKeyKind::Char, static_cast<uint8_t>(key)};
  for (int n = 1; n <= 10; ++n)
    if (key == KEY_F(n)) return {PcKeyKind::Extended, static_cast<uint8_t>(0x3A + n)};
  for (const Named& named : kExtended)
    if (key == named.key) return {PcKeyKind::Extended, named.scan};
  return {PcKeyKind::None, 0};
}
