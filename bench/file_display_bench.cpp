// A 1 MiB ANSI screen file typed to a caller on a pipe, with and without OUTBUFF=ON. The
// reference, cat of the same file into a pipe, is timed by tools/bench.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "door/console/file_display.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/line_fd.h"
#include "platform/screen.h"

namespace {

constexpr size_t kFileBytes = 1 << 20;

// Lines of coloured blocks and text, as drawn screens are.
std::string AnsiScreen() {
  std::string text;
  for (int n = 0; text.size() < kFileBytes; ++n) {
    std::string line =
        "\x1b[1;3" + std::to_string(n % 8) + ";4" + std::to_string((n / 8) % 8) + "m";
    while (line.size() < 70) line += (n % 3 == 0) ? "\xdb\xdb\xb1\xb0" : " Kabloom ";
    text += line + "\x1b[0m\r\n";
  }
  text.resize(kFileBytes - 2);
  return text + "\r\n";
}

// The path of the file, written once per process (from tools/bench.sh when it names one).
const std::string& ScreenFile() {
  static std::string path = [] {
    const char* given = std::getenv("KABLOOM_BENCH_ANSI");
    if (given) return std::string(given);
    std::string p = "/tmp/kabloom_bench_screen.ans";
    std::ofstream(p, std::ios::binary) << AnsiScreen();
    return p;
  }();
  return path;
}

void TypeToPipe(benchmark::State& state, bool outbuff) {
  const std::string& path = ScreenFile();
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) std::abort();
  std::thread reader([fd = out[0]] {
    static char buffer[1 << 16];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  ResetScreen();
  ResetDoorRuntime();
  UseSysopTerminal = false;
  DoorInfo.LocalMode = false;
  DoorInfo.Graphics = Color;
  DoorInfo.TimeLeft = 30000;
  OutBuffOn = outbuff;
  {
    FdLine line(in[0], out[1], false);
    SetLine(&line);
    for (auto _ : state) {
      TypeFile(path);
      line.Drain();
      while (line.TransmitPending()) {
        usleep(50);
        line.Drain();
      }
    }
    SetLine(nullptr);
  }
  close(out[1]);
  reader.join();
  close(out[0]);
  close(in[0]);
  close(in[1]);
  OutBuffOn = false;
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void BM_TypeFileToPipe(benchmark::State& state) {
  TypeToPipe(state, false);
}
void BM_TypeFileToPipeOutBuff(benchmark::State& state) {
  TypeToPipe(state, true);
}
BENCHMARK(BM_TypeFileToPipe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeFileToPipeOutBuff)->Unit(benchmark::kMillisecond);

}  // namespace
