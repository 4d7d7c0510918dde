// Read Sprint: a reading game for children of grades 1 to 6, played in a
// window of its own or in a terminal of at least 40 columns by 25 rows,
// with its data files in its play folder.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "app/ClassMembership.h"
#include "app/FrontEnd.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "console/SystemClock.h"
#include "content/checker/ContentChecker.h"
#include "results/ProgressReport.h"
#include "shell/PlayFolder.h"
#include "shell/screen/ErrorScreen.h"
#include "shell/screen/Game.h"

namespace {

constexpr const char* kUsage =
    "Usage: readsprint [--window | --terminal] [--class ADDRESS | --class none]\n"
    "A reading game for children of grades 1 to 6. It opens a window of its own\n"
    "when there is a display (X11 or Wayland), and plays in the terminal\n"
    "otherwise (at least 40 columns by 25 rows).\n"
    "\n"
    "  --window   play in a window (an error when none can be opened)\n"
    "  --terminal play in the terminal\n"
    "  --class http://SERVER:8080/c/CODE\n"
    "             play into a class on a class server: its high-score\n"
    "             table and game log, shared by every computer of the\n"
    "             class; remembered, so that the game plays into the class\n"
    "             from then on\n"
    "  --class none  play into this computer's own play folder again\n"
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
    if (const std::string remembered = rs::RememberedClass(); !remembered.empty())
      std::printf("This computer plays into the class %s\n(remembered in %s; --class none forgets it).\n",
                  remembered.c_str(), rs::ClassConfigFile().c_str());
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
int RunGame(rs::Console& console, bool window, rs::ClassSession* session) {
  rs::Game game(console, ".");
  if (session != nullptr) {
    // The class's folder on its server: files are read through it (this
    // computer's copies while the server cannot be reached), and scores and
    // games go to it.
    rs::ClassClient& client = session->Client();
    game.classFolder = &client;
    game.files.ReadThrough([&client](const std::string& name) { return client.ReadFile(name); });
    session->KeepSending();
  }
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
  // What could not reach the class server is said too (it is not lost).
  if (session != nullptr) {
    if (const int waiting = session->Client().SendWaiting(); waiting > 0)
      problems.push_back("readsprint: " + std::to_string(waiting) +
                         (waiting == 1 ? " game or score waits" : " games and scores wait") + " on this computer for the class server (" + session->Client().LastProblem() +
                         "); they are sent the next time the game starts");
  }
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
  // --class ADDRESS (or none) goes with playing: beside --window or
  // --terminal, or alone.
  const char* classAsked = nullptr;
  std::vector<char*> args(argv, argv + argc);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (std::string_view(args[i]) != "--class") continue;
    if (i + 1 >= args.size() || classAsked != nullptr) {
      std::fputs(classAsked != nullptr ? "readsprint: --class given twice\n"
                                       : "readsprint: --class needs a class's address "
                                         "(http://SERVER:8080/c/CODE) or none\n",
                 stderr);
      return 2;
    }
    classAsked = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    --i;
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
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
  if (argc > 1 && classAsked != nullptr) {
    std::fprintf(stderr, "readsprint: --class goes with playing, not with '%s'\n", argv[1]);
    return 2;
  }
  if (argc > 1) return RunOption(argc, argv);
  std::unique_ptr<rs::ClassSession> session;
  try {
    std::string notice;
    session = rs::OpenClass(classAsked, notice);
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    if (session != nullptr && classAsked != nullptr)
      std::fprintf(stderr, "readsprint: this computer plays into the class %s from now on (--class none leaves it)\n",
                   session->Client().Name().c_str());
  } catch (const rs::ClassError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::fflush(stderr);
    rs::ShowStartFailure(frontEndChoice, e.what());
    return e.Status();
  }
  // Every file the game reads is looked at before the first screen: a bad
  // one ends the program now, not after a child has signed in. In a class,
  // the play folder is this computer's copy of the class's folder.
  // Nobody may read standard error of a program started from a desktop's
  // menu: a display's message box says it too.
  std::string problem;
  if (session != nullptr) {
    if (::chdir(session->Folder().c_str()) != 0) {
      problem = "readsprint: cannot enter the class's folder: " + session->Folder();
      std::fprintf(stderr, "%s\n", problem.c_str());
    } else {
      rs::PlayFolderReady(&problem);
    }
  } else if (rs::EnterPlayFolder(nullptr, &problem)) {
    rs::PlayFolderReady(&problem);
  }
  if (!problem.empty()) {
    std::fflush(stderr);
    rs::ShowStartFailure(frontEndChoice, problem);
    return 1;
  }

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
  const int status = RunGame(console, frontEnd->IsWindow(), session.get());
  if (const std::string notice = frontEnd->EndNotice(); !notice.empty())
    std::fprintf(stderr, "readsprint: %s\n", notice.c_str());
  // The class's sender ends and the window closes as always; leaving then
  // waits for no sound device.
  session.reset();
  frontEnd.reset();
  rs::LeaveProgram(status);
}
