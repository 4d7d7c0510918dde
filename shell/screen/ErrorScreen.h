#pragma once
// The screen that tells the player why the game stops (or what went wrong
// on its way out), in the game's own look, for a front end where nothing
// else would be seen: the frame, the message in lines of at most 36
// characters, and "PRESS SPACE BAR". It waits for the space bar or Ctrl-C
// (a closed window).
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen/Game.h"

namespace rs {

// `message` cut into lines of at most `width` characters, at spaces where
// it can be (a word longer than a line is cut where the line ends).
std::vector<std::string> WrapMessage(std::string_view message, std::size_t width);

void ShowErrorScreen(Game& g, std::string_view message);

}  // namespace rs
