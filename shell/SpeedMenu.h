#pragma once
#include "shell/screen/Game.h"

namespace rs {

// Multiplies the reading speed by 3, 2, 1, 1/2 or 1/4, within 10 to 1000.
void SpeedMenu(Game& g);

}  // namespace rs
