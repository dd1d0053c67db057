#pragma once
// The one exit path: Terminate, fatal run-time errors, the exit-procedure chain, the error
// logs and the process exit code.
#include <cstdint>
#include <functional>
#include <string>

enum ExitReason : int {
  NormalTermination = 0,
  CarrierLost = 1,
  TimeLimitExceeded = 2,
  InactivityTimeout = 3,
  DropFileMissing = 4,
  ExitInfoMissing = 5,
  DirectoryError = 6,
  CtsTimeout = 7,
  ForcedExit = 8,
  FileLockTimeout = 9,
  LocalScreenFailed = 10,  // a local run on a terminal the door cannot draw on
  CtrlBreak = 255,
};

// Ends the program with the code; unwinds to RunDoor and never returns.
[[noreturn]] void Terminate(int code);
// The same for an end whose cause the system gave: `why` (the file and the system's reason)
// follows the entry in the .ERR log as a line " > " + why. Raised while the exit path runs
// (a save at the end), it is logged as an entry of its own, and a run that was ending
// normally ends with this code instead.
[[noreturn]] void TerminateBecause(int code, const std::string& why);
// An end before the door has a caller (no drop file, no directory it can use, no line):
// after the exit path, which logs it as TerminateBecause does (`why` under the entry), the
// code's text and `why` (the file and the system's reason) are said on standard error when it
// is a terminal, and on standard output when the caller is the local terminal (a hand run).
[[noreturn]] void TerminateAtStart(int code, const std::string& why);
// The debug log could not be written (`text` names it and why): said on standard error at the
// end, once a run, as a failed error log is.
void DebugLogFailed(const std::string& text);
// An entry in the .ERR log that ends nothing (a damaged file that was repaired).
void LogError(const std::string& text);
bool ExitPathRunning();
// A fatal run-time error with its number, at the place that called the failing operation.
// Raised while the exit path runs, it is logged at once and ends that step only; a run that
// was ending normally ends with its number.
[[noreturn]] void RunError(int code, const void* place);
// A fault the process cannot go on from (a bad pointer, a division by zero, a stack
// overflow), reported from the signal handler: logged like any fatal run-time error.
void FatalRunError(int code, const void* place);
// For file results the code does not handle: 0 goes on, anything else is a run-time error
// placed at the caller of CheckIo.
void CheckIo(int dos_error);
// The same for a failure whose cause the system gave: `why` (the step, the file and the
// system's reason) follows the .LOG entry on a line " > " + why.
[[noreturn]] void FailIo(int dos_error, const std::string& why);
// A file the door goes on without (the score bulletins at the end of a run): the failure is
// logged at once as FailIo's, and a run that was ending normally ends with the error's number.
void LogIoFailure(int dos_error, const std::string& why);

// What Terminate and RunError throw; only RunExitPath catches it.
struct DoorEnd {
  int Code;
  bool Fatal;
};

// Runs body, then the exit chain once, whatever ended it; returns the process exit code
// (the low 8 bits of the termination code). An end raised inside the chain finishes that
// step only.
int RunExitPath(const std::function<void()>& body);
// The program entry: SharedSettingsInit and DoorInit, then body, inside RunExitPath.
int RunDoor(void (*body)(int argc, char** argv), int argc, char** argv);

using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;         // head of the exit chain
extern ExitProcedure TerminationHook;  // called last by ConsoleExitProc
// The door program's hook, called by LogTermination with the low byte of the code (not
// after a fatal run-time error).
extern void (*ProgramExitHook)(uint8_t code);

// State of the end under way.
extern int ExitCode;
extern std::string ExitWhy;   // TerminateBecause's cause, empty for other ends
extern std::string StartWhy;  // TerminateAtStart's cause
extern bool HaveErrorAddr;
extern uint16_t ErrorSegment, ErrorOffset;

void LogTermination();
std::string ExitReasonText(int code);
std::string ErrorCodeText(int code);
std::string HexWord(uint16_t value);

void DoNothing();
void ResetTermination();
