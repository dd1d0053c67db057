// The output writer's throughput to a caller, and the processor time of an idle key wait.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/console/input.h"
#include "door/console/serial.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/screen.h"

namespace {

void RemoteCaller() {
  ResetScreen();
  ResetDoorRuntime();
  DoorInfo.LocalMode = false;
  DoorInfo.Graphics = Color;
  DoorInfo.TimeLeft = 30000;
}

// One line of board text in two colours, as the game writes it.
void WriteBoardLine() {
  WriteText(0, 14, 0, "Points: 1500   ");
  WriteLine(0, 7, 0, "Use the keypad to move: 7 8 9 4 6 1 2 3");
}

const int64_t kBoardLineBytes = 15 + 39 + 2 + 24;  // text, line end and two colour sequences

void BM_WriterToFakeLine(benchmark::State& state) {
  FakeLine line;
  SetLine(&line);
  RemoteCaller();
  for (auto _ : state) {
    WriteBoardLine();
    if (line.Output().size() > (1 << 20)) line.TakeOutput();
  }
  state.SetBytesProcessed(state.iterations() * kBoardLineBytes);
  SetLine(nullptr);
}
BENCHMARK(BM_WriterToFakeLine);

// A caller at the far end of a socket, read as fast as it arrives.
struct SocketCaller {
  SocketCaller() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    reader = std::thread([this] {
      char buffer[65536];
      while (read(fds[1], buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~SocketCaller() {
    CloseTheLine();
    shutdown(fds[1], SHUT_RDWR);
    reader.join();
    close(fds[1]);
  }
  int fds[2];
  std::thread reader;
};

// The caller's socket as the door's line; false (the benchmark skipped) when it cannot be.
bool OpenCallerSocket(SocketCaller& caller, benchmark::State& state) {
  std::string error;
  if (!OpenTheLine("fd:" + std::to_string(caller.fds[0]), &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  RemoteCaller();
  return true;
}

void BM_WriterToSocketLine(benchmark::State& state) {
  SocketCaller caller;
  if (!OpenCallerSocket(caller, state)) return;
  for (auto _ : state) WriteBoardLine();
  state.SetBytesProcessed(state.iterations() * kBoardLineBytes);
}
BENCHMARK(BM_WriterToSocketLine)->UseRealTime();

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// GetKey on the real clock with a caller who types nothing for two seconds.
void BM_IdleKeyWait(benchmark::State& state) {
  SetClock(nullptr);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    SocketCaller caller;
    if (!OpenCallerSocket(caller, state)) return;
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      benchmark::DoNotOptimize(write(caller.fds[1], "k", 1));
    });
    int64_t start_ms = TheClock().NowMs();
    double start_cpu = ProcessCpuSeconds();
    benchmark::DoNotOptimize(GetKey());
    cpu += ProcessCpuSeconds() - start_cpu;
    wall += (TheClock().NowMs() - start_ms) / 1000.0;
    typist.join();
  }
  state.counters["cpu_ms_per_s"] = wall > 0 ? cpu * 1000 / wall : 0;
}
BENCHMARK(BM_IdleKeyWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
