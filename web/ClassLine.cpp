#include "web/ClassLine.h"

namespace rs {

namespace {

std::string Count(int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

}  // namespace

std::string ClassWaitingLine(int games, int scores, const std::string& problem) {
  if (games <= 0 && scores <= 0) return "";
  // The server answered but would not store (it is busy or its disk is
  // full): said as the server said it; otherwise it cannot be reached.
  const std::string says = "the class server says: ";
  std::string line = problem.compare(0, says.size(), says) == 0
                         ? "The class server cannot store anything now (" + problem.substr(says.size()) + "): "
                         : "The class server cannot be reached: ";
  std::string what;
  if (games > 0) what = Count(games, "game");
  if (games > 0 && scores > 0) what += " and ";
  if (scores > 0) what += Count(scores, "score");
  const bool one = games + scores == 1;
  line += what + (one ? " waits" : " wait") + " on this computer and " + (one ? "is" : "are") +
          " sent when it is back.";
  return line;
}

}  // namespace rs
