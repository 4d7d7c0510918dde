#pragma once
// The one-row entry field in which the child types a first name.
#include <string>

#include "shell/screen/Game.h"

namespace rs {

// The reminder on row 25 that entries end with the Enter key.
void ShowEnterPrompt(Game& g);

// Edits the field from column `first` to `first` + 9 on the cursor's row
// (the cursor already there and shown, the field blank). Returns the text
// without outer blanks when Enter ends the edit; after a hot key it returns
// with MenuKeyPressed or QuitKeyPressed set, and the text means nothing.
std::string EditEntryLine(Game& g, int first);

}  // namespace rs
