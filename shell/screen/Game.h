#pragma once
#include <functional>
#include <string>
// What every screen works with: the game state, the console and the files.
#include "console/Console.h"
#include "content/files/DataFiles.h"
#include "shell/screen/ClassFolder.h"
#include "shell/screen/GameState.h"
#include "shell/screen/Transfer.h"

namespace rs {

struct Game {
  Game(Console& console, std::string folder = ".") : con(console), files(std::move(folder)) {}
  GameState st;
  Console& con;
  DataFiles files;
  // Why the game log could not be written, the first time it could not;
  // the program says so once it has given the terminal back.
  std::string gameLogProblem;
  // The last game played to its end could not be written to the game log:
  // the report says so on the screen.
  bool lastGameNotLogged = false;
  // The class server's folder the game plays into, when it plays in a
  // class (files are then read through it too); nullptr for a play folder
  // on this computer.
  ClassFolder* classFolder = nullptr;
  // The last game played to its end waits on this device for the class's
  // log (the server could not be reached): it is sent later.
  bool lastGameWaiting = false;
  // Told of every entry the program's loop makes (tests watch it).
  std::function<void(Entry)> entryObserver;
};

// Runs the program from start-up (or from `start`, for tests) until its way
// out; returns the exit status. File errors leave as FileError.
int RunProgram(Game& game);
int RunFrom(Game& game, Entry start);

}  // namespace rs
