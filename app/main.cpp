// Read Sprint: a reading game for children of grades 1 to 6, played in a
// window of its own or in a terminal of at least 40 columns by 25 rows,
// with its data files in its play folder.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/FrontEnd.h"
#include "console/Console.h"
#include "app/FrontEnd.h"
#include "content/checker/ContentChecker.h"
#include "console/GameClock.h"
#include "console/SystemClock.h"
#include "content/checker/ContentChecker.h"
#include "results/ProgressReport.h"
#include "shell/PlayFolder.h"
#include "shell/screen/ErrorScreen.h"
#include "shell/screen/Game.h"

namespace {

constexpr const char* kUsage =
    "Usage: readsprint [--window | --terminal]\n"
    "A reading game for children of grades 1 to 6. It opens a window of its own\n"
    "when there is a display (X11 or Wayland), and plays in the terminal\n"
    "otherwise (at least 40 columns by 25 rows).\n"
    "\n"
    "  --window   play in a window (an error when none can be opened)\n"
    "  --terminal play in the terminal\n"
    "  --check [FOLDER]  check the content files of FOLDER (the play folder\n"
    "             when none is given) and report every problem found\n"
    "  --check --list [GRADE] [FOLDER]\n"
    "             print every sentence of each group (of GRADE only, 1 to\n"
    "             6), the child's name as SAM, for reading through\n"
    "  --progress [FOLDER] [--name NAME] [--html FILE]\n"
    "             show each child's progress from the game log PROGRESS.CSV\n"
    "             of FOLDER (the play folder when none is given): games,\n"
    "             days, reading speed and comprehension with charts; only\n"
    "             the child NAME; or as a web page written to FILE\n"
    "  -h, --help show this text and exit\n"
    "  --version  show the version and exit\n";

// The teacher's and the helper's options (everything but playing): the
// exit status.
int RunOption(int argc, char** argv) {
  std::string_view option = argv[1];
  const bool alone = argc == 2;
  if (alone && (option == "--help" || option == "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(rs::PlayFolderHelp().c_str(), stdout);
    return 0;
  }
  if (alone && option == "--version") {
    std::printf("readsprint %s\n", RS_VERSION);
    return 0;
  }
  if (option == "--check") {
    // --check [--list [GRADE]] [FOLDER]: without a folder, the play folder.
    int used = 2;
    const bool list = argc > used && std::string_view(argv[used]) == "--list";
    if (list) ++used;
    if (list && argc > used && std::string_view(argv[used]).size() == 1 && argv[used][0] >= '1' &&
        argv[used][0] <= '6')
      ++used;
    const bool helpAsked = argc == 3 && (std::string_view(argv[2]) == "--help" || std::string_view(argv[2]) == "-h");
    if (argc == used && !helpAsked) {
      std::string folder;
      if (!rs::EnterPlayFolder(&folder)) return 1;
      std::vector<char*> check(argv + 1, argv + argc);
      check.push_back(folder.data());
      return rs::CheckMain(static_cast<int>(check.size()), check.data());
    }
    if (argc <= used + 1) return rs::CheckMain(argc - 1, argv + 1);
  }
  if (option == "--progress")
    return rs::ProgressMain(argc - 1, argv + 1, [] {
      return rs::ChoosePlayFolder(rs::PlayFolderPlaceOfThisProgram()).folder.string();
    });
  if (option == "--help" || option == "-h" || option == "--version" || option == "--check")
    std::fprintf(stderr, "readsprint: unexpected argument '%s' (try --help)\n", argv[argc - 1]);
  else
    std::fprintf(stderr, "readsprint: unknown option '%s' (try --help)\n", argv[1]);
  return 2;
}

// Runs the game on `console` to its way out: the exit status. What ended
// it is said once the terminal is back, and in a window before it closes
// (nobody may see the terminal of a program started from the desktop).
int RunGame(rs::Console& console, bool window) {
  rs::Game game(console, ".");
  std::vector<std::string> problems;
  int status = 0;
  try {
    status = rs::RunProgram(game);
  } catch (const rs::FileError& e) {
    problems.push_back(e.Report());
    status = 1;
  } catch (const std::exception& e) {
    problems.push_back(std::string("readsprint: ") + e.what());
    status = 1;
  }
  // The game log could not be written: told first.
  if (!game.gameLogProblem.empty()) problems.insert(problems.begin(), "readsprint: " + game.gameLogProblem);
  if (window) {
    for (const std::string& problem : problems) {
      try {
        // The screen without the program's name in front.
        const std::string_view prefix = "readsprint: ";
        std::string_view shown = problem;
        if (shown.substr(0, prefix.size()) == prefix) shown.remove_prefix(prefix.size());
        rs::ShowErrorScreen(game, shown);
        if (game.st.QuitKeyPressed) break;  // the window closed: no more screens
      } catch (const std::exception&) {
        break;  // the window is gone: standard error still says it
      } catch (const rs::FileError&) {
        break;
      }
    }
  }
  console.Shutdown();
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  rs::FrontEndChoice frontEndChoice = rs::FrontEndChoice::kAutomatic;
  if (argc == 2 && rs::ParseFrontEndOption(argv[1], frontEndChoice)) argc = 1;
  rs::FrontEndChoice second = rs::FrontEndChoice::kAutomatic;
  if (argc == 3 && rs::ParseFrontEndOption(argv[1], frontEndChoice) && rs::ParseFrontEndOption(argv[2], second)) {
    if (second != frontEndChoice) {
      std::fputs("readsprint: --window and --terminal cannot be used together (choose one)\n", stderr);
      return 2;
    }
    argc = 1;  // the same one twice
  }
  if (argc > 1) return RunOption(argc, argv);
  // Every file the game reads is looked at before the first screen: a bad
  // one ends the program now, not after a child has signed in.
  if (!rs::EnterPlayFolder() || !rs::PlayFolderReady()) return 1;

  rs::SystemClock systemClock;
  rs::GameClock clock(systemClock);
  // The screen first: a window starts SDL's video on this thread before
  // the audio device opens on another (SDL's start-up is not safe from two
  // threads at once).
  std::unique_ptr<rs::FrontEnd> frontEnd;
  try {
    frontEnd = std::make_unique<rs::FrontEnd>(frontEndChoice, clock);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "readsprint: %s\n", e.what());
    std::fflush(stderr);
    rs::ShowStartFailure(frontEndChoice, std::string("readsprint: ") + e.what());
    return 2;
  }
  // The audio device opens in the background (quietly: nothing it says
  // reaches the screen), so the menu never waits for the sound system.
  std::unique_ptr<rs::SoundPlayer> player = rs::OpenSoundPlayer();

  clock.SetEventWaiter(&frontEnd->Waiter());
  rs::Console console(frontEnd->Presenter(), frontEnd->Keys(), clock, *player);
  const int status = RunGame(console, frontEnd->IsWindow());
  if (const std::string notice = frontEnd->EndNotice(); !notice.empty())
    std::fprintf(stderr, "readsprint: %s\n", notice.c_str());
  return status;
}
