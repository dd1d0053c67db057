#pragma once
// The process: its own directory, the environment, signals and run-time error places.
#include <cstdint>
#include <string>

// Directory of the executable, ending in '/'.
std::string ExecutableDir();

// The variable's value, empty when unset.
std::string GetEnv(const char* name);

// SIGINT is Ctrl-Break; SIGHUP and SIGTERM mean the caller is gone; SIGPIPE is ignored.
// Fatal signals (SIGSEGV, SIGFPE, SIGBUS) restore the terminal before the process dies.
void InstallSignalHandlers();
bool HangupPending();  // SIGHUP or SIGTERM seen
int SignalPipeFd();    // readable when a signal arrived (for poll)
void ClearSignalPipe();

// SIGALRM after ms of the real clock (0 takes it back), for a blocking call that must give
// up in time: the call then ends with EINTR. The signal does nothing else.
void AlarmAfterMs(int64_t ms);

// Called from the handler of a fatal signal (a bad pointer, a division by zero, a stack
// overflow) with the run-time error number (204, 200, 202) and the faulting instruction, after
// the restore actions; the process then ends with the low byte of the error number.
void SetFatalHandler(void (*handler)(int error, const void* place));

// The run-time error number of a fatal signal, from the faulting address and the interrupted
// stack pointer: 200 a division by zero, 202 the stack running out, 204 any other bad pointer.
int RunTimeErrorOf(int sig, uintptr_t fault, uintptr_t sp);

// Work to undo at any end, a crash or a signal included (terminal modes).
void AddRestoreAction(void (*action)());
void RunRestoreActions();

// The offset of a code address into the executable (for run-time error places).
uint32_t ImageOffset(const void* address);
