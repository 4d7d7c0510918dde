#include "highscores/Ranking.h"

namespace rs {

void RankCandidate(Game&) {}

}  // namespace rs
