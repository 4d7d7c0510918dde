#pragma once
#include "shell/screen/Game.h"

namespace rs {

// The keyboard explanation (KEY1.DAT to KEY8.DAT) and the game rules
// (RULE1.DAT to RULE6.DAT), page by page with the space bar.
void ExplainKeyboard(Game& g);
void ShowGameRules(Game& g);

}  // namespace rs
