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

// Work to undo at any end, a crash or a signal included (terminal modes).
void AddRestoreAction(void (*action)());
void RunRestoreActions();

// The offset of a code address into the executable (for run-time error places).
uint32_t ImageOffset(const void* address);
