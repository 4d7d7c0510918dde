#pragma once
// Transfers of control between screens. A screen that hands control on
// for good throws a Transfer; the program's loop catches it and enters
// the next screen, so the call depth never grows however often the menu
// is entered.
#include <string>

namespace rs {

enum class Entry { kMainMenu, kLeaveProgram, kStartNewGame, kStartRound, kPlayRound };

struct Transfer {
  Entry to;
};

// The program has ended through its way out, with this exit status.
struct ProgramEnd {
  int status = 0;
};

// A file error ends the program: "File not found", "Input past end",
// "Disk full", or a content file that breaks the game's limits.
struct FileError {
  std::string error;
  std::string file;
  int line = 0;  // where in the file reading stopped (from 1); 0 when not known
  std::string Report() const { return error + ": " + file; }
};

[[noreturn]] inline void GoTo(Entry entry) { throw Transfer{entry}; }

}  // namespace rs
