#include <stdexcept>

#include "content/SignIn.h"
#include "game/Round.h"
#include "shell/screen/Game.h"
#include "shell/MainMenu.h"

namespace rs {

int RunFrom(Game& g, Entry start) {
  Entry next = start;
  for (;;) {
    if (g.entryObserver) g.entryObserver(next);
    try {
      switch (next) {
        case Entry::kMainMenu:
          MainMenu(g);
          break;
        case Entry::kLeaveProgram:
          LeaveProgram(g);
          break;
        case Entry::kStartNewGame:
          StartNewGame(g);
          break;
        case Entry::kStartRound:
          StartRound(g);
          break;
        case Entry::kPlayRound:
          PlayRound(g);
          break;
      }
      // No screen returns: each hands control on with a transfer, or the way
      // out ends the program. One that came back would be a fault, never a
      // reason to run the next screen.
      throw std::logic_error("a screen returned instead of handing control on");
    } catch (const Transfer& transfer) {
      next = transfer.to;
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
}

int RunProgram(Game& g) {
  StartUp(g);
  return RunFrom(g, Entry::kMainMenu);
}

}  // namespace rs
