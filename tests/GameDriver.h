#pragma once
// Plays a whole game through any front end the tests drive from outside
// (a terminal pane, a window), reading its screen as a person does.
#include <functional>
#include <string>
#include <vector>

namespace rs {

// The game's screen as it is seen: rows[1] to rows[25], each the 40
// cells of that row (rows[0] is not used).
using ScreenRows = std::vector<std::u32string>;

// Plays the game from the grade question's answer to the menu after its
// fifteenth sentence: the space bar ("Space") ends each reading and each
// wait, and the box holding the sentence read ("1" to "4") answers the
// first `rightAnswers` questions (then another box, which scores nothing:
// the score's count-up takes a while). Each look is one capture, and each
// key is given once for the screen that asks for it (again only if that
// screen still stands a while later); `seen`, when given, is shown every
// capture. False when the menu did not come within `seconds`.
bool PlayGameToItsEnd(const std::function<ScreenRows()>& look, const std::function<void(const std::string&)>& type,
                      int rightAnswers, int seconds, const std::function<void(const ScreenRows&)>& seen = {});

}  // namespace rs
