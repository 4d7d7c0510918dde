// The web page's line while games or scores of a class wait on the device
// for the class server: counted in words, and why they wait.
#include <gtest/gtest.h>

#include "web/ClassLine.h"

namespace rs {
namespace {

TEST(ClassWaitingLine, CountsWhatWaitsAndSaysWhy) {
  const std::string away = "the class server cannot be reached (no connection)";
  struct Case {
    int games, scores;
    std::string problem;
    std::string line;
  } cases[] = {
      {0, 0, away, ""},
      {0, 0, "", ""},
      {1, 0, away, "The class server cannot be reached: 1 game waits on this computer and is sent when it is back."},
      {2, 0, "", "The class server cannot be reached: 2 games wait on this computer and are sent when it is back."},
      {0, 1, away, "The class server cannot be reached: 1 score waits on this computer and is sent when it is back."},
      {1, 1, away,
       "The class server cannot be reached: 1 game and 1 score wait on this computer and are sent when it is back."},
      {3, 2, "the class server says: The database is full.",
       "The class server cannot store anything now (The database is full.): 3 games and 2 scores wait on this "
       "computer and are sent when it is back."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassWaitingLine(c.games, c.scores, c.problem), c.line) << c.games << " " << c.scores;
}

}  // namespace
}  // namespace rs
