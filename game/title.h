#pragma once
// The title screen and the offer of instructions.

// True when accepted; false when the caller stays with plain ASCII.
bool TitleScreen();
void OfferInstructions();
