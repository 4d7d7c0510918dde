#include "content/SignIn.h"

namespace rs {

void StartNewGame(Game& g) {
  g.files.OpenInput("HIGH.DAT");
  GoTo(Entry::kMainMenu);
}

}  // namespace rs
