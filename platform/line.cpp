#include "platform/line.h"

namespace {

// No line at all: nothing arrives, sending succeeds into nowhere, no carrier.
class NoLine : public Line {
 public:
  bool Transmit(uint8_t) override { return true; }
  bool CharWaiting() override { return false; }
  uint8_t Receive() override { return 0; }
  bool OutputReady() override { return true; }
  bool Carrier() override { return false; }
};

NoLine no_line;
Line* current_line = nullptr;

}  // namespace

Line& TheLine() {
  return current_line ? *current_line : no_line;
}
bool HaveLine() {
  return current_line != nullptr;
}
void SetLine(Line* line) {
  current_line = line;
}

bool FakeLine::Transmit(uint8_t c) {
  ++transmits_;
  if (timeout_) return false;
  output_ += static_cast<char>(c);
  return true;
}

uint8_t FakeLine::Receive() {
  if (input_.empty()) return 0;
  uint8_t c = input_.front();
  input_.pop_front();
  if (drop_when_empty_ && input_.empty()) carrier_ = false;
  return c;
}

std::string FakeLine::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}
