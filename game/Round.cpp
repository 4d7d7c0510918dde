#include "game/Round.h"

namespace rs {

void StartRound(Game& g) { PlayRound(g); }
void PlayRound(Game& g) {
  g.st.GameInProgress = true;
  GoTo(Entry::kMainMenu);
}

}  // namespace rs
