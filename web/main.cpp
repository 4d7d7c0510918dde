// Read Sprint in a web page: the same game, its play folder kept in the
// browser's IndexedDB, its content shipped with the page.
#include <emscripten.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "console/Console.h"
#include "console/GameClock.h"
#include "shell/screen/Game.h"
#include "shell/PlayFolder.h"
#include "shell/screen/Transfer.h"
#include "web/WebPlatform.h"

namespace {

// Where the page's files stand in the program's file system.
constexpr const char* kPlayFolder = "/play";
constexpr const char* kShipped = "/shipped";

EM_JS(void, JsFinished, (const char* problem), { Module.rsFinished(UTF8ToString(problem)); });

}  // namespace

int main() {
  rs::MountStoredFolder(kPlayFolder);
  rs::PlayFolderPlace place;
  place.current = "/";
  place.readsprintHome = kPlayFolder;
  place.home = "/";
  place.shipped = kShipped;
  try {
    rs::SetUpPlayFolder(place);
  } catch (const rs::PlayFolderError& e) {
    JsFinished(e.what());
    return 1;
  }
  if (chdir(kPlayFolder) != 0) {
    JsFinished("cannot enter the play folder");
    return 1;
  }

  rs::WebClock pageClock;
  rs::GameClock clock(pageClock);
  rs::WebScreen screen(clock);
  rs::WebPlayer player;
  // The folder's changes are stored whenever the program waits for a key
  // without a time limit, the first time with the main menu already on
  // the page.
  screen.SetBeforeKeyWait([] { rs::StoreFolderSoon(); });
  clock.SetEventWaiter(&screen);
  rs::Console console(screen, screen, clock, player);
  rs::Game game(console, ".");
  std::string problem;
  int status = 0;
  try {
    status = rs::RunProgram(game);
  } catch (const rs::FileError& e) {
    problem = e.Report();
    status = 1;
  } catch (const std::exception& e) {
    problem = e.what();
    status = 1;
  }
  console.Shutdown();
  if (problem.empty() && !game.gameLogProblem.empty()) problem = game.gameLogProblem;
  rs::StoreFolderNow();
  JsFinished(problem.c_str());
  return status;
}
