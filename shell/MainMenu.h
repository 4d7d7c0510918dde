#pragma once
// Start-up, the main menu (the hub every screen returns to) and the one
// way out of the program.
#include <string_view>

#include "shell/Game.h"

namespace rs {

void StartUp(Game& g);
[[noreturn]] void MainMenu(Game& g);
[[noreturn]] void LeaveProgram(Game& g);

// A key's text read as a decimal number, rounded: a digit gives its digit,
// anything that is not a number gives 0.
int KeyNumber(std::string_view key);

}  // namespace rs
