#pragma once
// The caller's serial line through the FOSSIL-like driver functions, and the console's exit
// procedure.
#include <cstdint>

extern bool OutBuffOn;  // OUTBUFF=ON: rely on the driver's buffer, no room checks

void SendChar(uint8_t c);  // nothing in LocalMode; CtsTimeout (7) on a transmit time-out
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
