#include "content/SignIn.h"
#include "game/Round.h"
#include "shell/Game.h"
#include "shell/MainMenu.h"

namespace rs {

int RunFrom(Game& g, Entry start) {
  Entry next = start;
  for (;;) {
    if (g.entryObserver) g.entryObserver(next);
    try {
      switch (next) {
        case Entry::kMainMenu: MainMenu(g);
        case Entry::kLeaveProgram: LeaveProgram(g);
        case Entry::kStartNewGame: StartNewGame(g);
        case Entry::kStartRound: StartRound(g);
        case Entry::kPlayRound: PlayRound(g);
      }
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
