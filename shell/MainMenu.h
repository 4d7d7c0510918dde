#pragma once
// Start-up, the main menu (the hub every screen returns to) and the one
// way out of the program.
#include "shell/screen/Game.h"

namespace rs {

void StartUp(Game& g);
[[noreturn]] void MainMenu(Game& g);
[[noreturn]] void LeaveProgram(Game& g);

}  // namespace rs
