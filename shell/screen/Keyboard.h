#pragma once
// The keyboard routines with their clicks and the two hot keys: Ctrl-A
// (back to the main menu) and Ctrl-C or break (end the game). A hot key
// only sets its flag; the caller tests the flags as soon as a routine
// returns.
#include <string_view>

#include "shell/screen/Game.h"

namespace rs {

void WaitKey(Game& g);
void PollKeyOnce(Game& g);
void DrainKeys(Game& g);
void DiscardKeys(Game& g);
void WaitForSpace(Game& g);

void ClickTone(Game& g);
void DrainClickTone(Game& g);

// A key's text read as a decimal number, rounded: a digit gives its digit,
// anything that is not a number gives 0.
int KeyNumber(std::string_view key);

}  // namespace rs
