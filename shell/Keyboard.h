#pragma once
// The keyboard routines with their clicks and the two hot keys: Ctrl-A
// (back to the main menu) and Ctrl-C or break (end the game). A hot key
// only sets its flag; the caller tests the flags as soon as a routine
// returns.
#include "shell/Game.h"

namespace rs {

void WaitKey(Game& g);
void PollKeyOnce(Game& g);
void DrainKeys(Game& g);
void DiscardKeys(Game& g);
void WaitForSpace(Game& g);

void ClickTone(Game& g);
void DrainClickTone(Game& g);

}  // namespace rs
