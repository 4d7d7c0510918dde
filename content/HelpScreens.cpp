#include "content/HelpScreens.h"

namespace rs {

// The pages come with the help screens; until then the first file is missing.
void ExplainKeyboard(Game& g) { g.files.OpenInput("KEY1.DAT"); }
void ShowGameRules(Game& g) { g.files.OpenInput("RULE1.DAT"); }

}  // namespace rs
