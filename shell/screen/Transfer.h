#pragma once
// Transfers of control between screens. A screen that hands control on
// for good throws a Transfer; the program's loop catches it and enters
// the next screen, so the call depth never grows however often the menu
// is entered.
#include "content/files/FileError.h"

namespace rs {

enum class Entry { kMainMenu, kLeaveProgram, kStartNewGame, kStartRound, kPlayRound };

struct Transfer {
  Entry to;
};

// The program has ended through its way out, with this exit status.
struct ProgramEnd {
  int status = 0;
};

[[noreturn]] inline void GoTo(Entry entry) { throw Transfer{entry}; }

}  // namespace rs
