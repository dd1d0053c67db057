#pragma once
// The caller's serial line through the FOSSIL-like driver functions, and the console's exit
// procedure.
#include <cstddef>
#include <cstdint>

#include "door/bbs/termination.h"

extern bool OutBuffOn;  // OUTBUFF=ON: rely on the driver's buffer, no room checks

void SendChar(uint8_t c);  // nothing in LocalMode; CtsTimeout (7) on a transmit time-out
// SendChar for a run of bytes: the same bytes in the same order, the room waited for once
// before the run and then by the driver as its buffer fills.
void SendBlock(const char* data, size_t size);
uint8_t ReceiveChar();
bool CharWaiting();
bool CarrierDetect();
bool OutputReady();  // true at once in LocalMode
void EnableHardwareFlow();

// Opens the caller's line (FOSSIL variable) once the drop file has said there is a caller,
// and the sysop's terminal where there is one. Called at the end of GetDorinfo.
void OpenCallerLine();

// Installed at the head of the exit chain by DoorInit.
void ConsoleExitProc();

// The exit procedure that ConsoleExitProc puts back at the head of the chain.
extern ExitProcedure SavedExitProc;
// A flow-control request made before the line was open, applied when it opens.
extern bool FlowRequested;
// Whether OpenCallerLine may take over the sysop's terminal and open the endpoint for the
// sysop's consoles (tests turn both off).
extern bool UseSysopTerminal;
// When the caller last typed (the clock's milliseconds; the line's opening before): a byte from
// the line, or in a local run a key of the keyboard.
extern int64_t LastCallerKeyMs;

// Waits, draining the line, until it has room to send; CtsTimeout after a minute without.
void WaitOutputReady();

void ResetSerial();
