#pragma once
// Key input from both sides, the sysop keys, and the clock duties: time left, inactivity,
// carrier and the status-line refresh.
#include <cstdint>
#include <string>

extern uint8_t InactivityLimit;      // minutes, 5
extern uint8_t InactivityCountdown;  // reloaded at each key-wait turn
extern bool Waiting;                 // a key wait is polling
extern uint16_t LastSlot;            // (minute * 60 + second) div 5 at the last check
extern uint16_t LastMinute;          // hour * 60 + minute at the last check

uint8_t GetKey();
void PausePrompt(const std::string& text, uint8_t foreground);
void PeriodicCheck();
void MinuteTick();
void SetStatusPage(int page);

// A pause of the door (drains the line, then sleeps).
void Delay(int ms);

void ResetInput();
