#include "door/console/sysop_console.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "door/bbs/helpers.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/console_protocol.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/console_dirs.h"
#include "platform/console_socket.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/wait.h"

namespace {

constexpr size_t kMostConsoles = 8;
constexpr size_t kMostKeys = 64;
// Messages read from one console in one turn: one that sends without end must not hold the
// node in its reading.
constexpr int kMostMessagesATurn = 32;
constexpr int64_t kFinishMs = 500;  // for the consoles to take the node's last word

struct Console {
  int Fd;
  bool AwaitingAck;  // a frame is out that the console has not drawn yet
  uint64_t Shown;    // the screen generation it was last sent
};

ConsoleFrame CurrentFrame() {
  ConsoleFrame frame;
  const ScreenModel& screen = TheScreen();
  for (int row = 0; row < kScreenRows; ++row)
    std::copy(screen.Cells[row], screen.Cells[row] + kScreenCols, frame.Cells[row]);
  frame.CursorCol = screen.CursorCol;
  frame.CursorRow = screen.CursorRow;
  frame.Node = DoorInfo.NodeNumber;
  frame.Caller = NameCase(ShownName(DoorInfo.UserName));
  frame.TimeLeft = DoorInfo.TimeLeft;
  int64_t idle = (TheClock().NowMs() - LastCallerKeyMs) / 1000;
  frame.IdleSeconds = static_cast<uint32_t>(std::max<int64_t>(idle, 0));
  return frame;
}

// The consoles attached to this node, served by every key wait.
class Consoles : public WaitParty {
 public:
  size_t PollFds(pollfd* fds, size_t room) override {
    size_t n = 0;
    if (ConsoleEndpointFd() >= 0 && n < room) fds[n++] = {ConsoleEndpointFd(), POLLIN, 0};
    for (const Console& console : consoles_)
      if (n < room) fds[n++] = {console.Fd, POLLIN, 0};
    return n;
  }

  bool Serve(const pollfd* fds, size_t count) override {
    size_t at = 0;
    bool listening = ConsoleEndpointFd() >= 0;
    if (listening && count > 0 && fds[0].revents != 0) Accept();
    if (listening) at = 1;
    bool wake = false;
    for (size_t c = 0; at < count && c < consoles_.size(); ++at, ++c)
      if (fds[at].revents != 0) wake = Read(&consoles_[c]) || wake;
    DropClosed();
    Offer();
    return wake;
  }

  // A new frame to every console that has drawn the last one, when the screen changed since
  // it was sent; the others get the newest screen once they are ready.
  void Offer() override {
    if (consoles_.empty()) return;
    std::string frame = EncodeFrame(CurrentFrame());
    if (!SameScreen(frame, screen_)) ++generation_;
    screen_ = std::move(frame);
    for (Console& console : consoles_) {
      if (console.AwaitingAck || console.Shown == generation_) continue;
      SendResult sent = SendMessage(console.Fd, screen_);
      if (sent == SendResult::Sent) {
        console.AwaitingAck = true;
        console.Shown = generation_;
      } else if (sent == SendResult::Gone) {
        Close(&console);
      }
    }
    DropClosed();
  }

  void End(int exit_code) {
    for (Console& console : consoles_) SendMessage(console.Fd, EndedText(exit_code));
    int64_t deadline = MonotonicMs() + kFinishMs;
    for (Console& console : consoles_) FinishConsole(console.Fd, deadline);
    consoles_.clear();
  }

 private:
  void Accept() {
    for (;;) {
      bool trusted = false;
      int fd = AcceptConsole(&trusted);
      if (fd < 0) return;
      if (!trusted || consoles_.size() >= kMostConsoles) {
        SendMessage(fd, RefusedText(trusted ? "Node " + DoorInfo.NodeNumber +
                                                  " has as many consoles attached as it takes."
                                            : "Only the user who runs the door, and root, may "
                                              "attach to node " +
                                                  DoorInfo.NodeNumber + "."));
        CloseConsole(fd);
        continue;
      }
      consoles_.push_back({fd, false, 0});
    }
  }

  // Everything the console sent; true when keys or a Ctrl-Break came.
  bool Read(Console* console) {
    bool wake = false;
    std::string message;
    for (int turn = 0; turn < kMostMessagesATurn; ++turn) {
      int got = ReceiveMessage(console->Fd, &message);
      if (got == 0) return wake;
      if (got < 0) {
        Close(console);
        return wake;
      }
      if (message[0] == AckMessage) {
        console->AwaitingAck = false;
      } else if (message[0] == KeysMessage) {
        std::string keys = WholeKeys(message.substr(1, kMostKeys));
        QueueConsoleKeys(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
        wake = wake || !keys.empty();
      } else if (message[0] == BreakMessage) {
        RaiseCtrlBreak();
        wake = true;
      }
    }
    return wake;
  }

  static void Close(Console* console) {
    CloseConsole(console->Fd);
    console->Fd = -1;
  }

  void DropClosed() {
    std::erase_if(consoles_, [](const Console& console) { return console.Fd < 0; });
  }

  std::vector<Console> consoles_;
  std::string screen_;  // the newest frame encoded
  uint64_t generation_ = 0;
};

Consoles consoles;

// A node number that can name a file of its own.
bool PlainName(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// What the sysop must hear of, where a node without a terminal of its own can say it.
void Warn(const std::string& text) {
  DebugLog(text);
  LogError(text);
}

}  // namespace

void OpenSysopConsole() {
  if (!PlainName(DoorInfo.NodeNumber)) return;
  std::string dir, warning, error;
  bool open = OwnConsoleDir(DataFile(""), kConsoleDirPrefix, &dir, &warning, &error) &&
              OpenConsoleEndpoint(dir, kConsoleSocketPrefix + DoorInfo.NodeNumber, &error);
  if (!warning.empty()) Warn("Sysop console: " + warning);
  if (!open) {
    Warn("No sysop console for this node: " + error);
    return;
  }
  SetWaitParty(&consoles);
}

void CloseSysopConsole(int exit_code) {
  consoles.End(exit_code);
  SetWaitParty(nullptr);
  CloseConsoleEndpoint();
}
