// The real program in a real terminal: the main menu as a person sees it
// (read off a tmux pane), the speed menu and back, the way out, Ctrl-C as
// a key, SIGTERM, a file error, a whole game whose log cannot be written,
// a window too small; and the bytes the terminal receives, counted on a
// pseudo-terminal of our own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TerminalPane.h"
#include "TestSupport.h"
#include "console/GameClock.h"
#include "terminal/NcursesTerminal.h"
#include "console/SystemClock.h"
#include "shell/MainMenu.h"

extern char** environ;

namespace rs {
namespace {

namespace fs = std::filesystem;


// The main menu stands whole with its top left corner at pane (top, left).
void ExpectMenuAt(const Pane& pane, int top, int left) {
  const std::u32string rule(36, U'\u2550');
  EXPECT_EQ(pane.At(top, left, 40), U" \u2554" + rule + U"\u2557 ");
  EXPECT_EQ(pane.At(top + 2, left, 40), U"\u2554\u255D" + std::u32string(36, U' ') + U"\u255A\u2557");
  EXPECT_EQ(pane.At(top + 24, left, 40), U" \u255A" + rule + U"\u255D ");
  for (int row : {4, 12, 21}) {
    EXPECT_EQ(pane.At(top + row - 1, left, 1), U"\u2551") << "row " << row;
    EXPECT_EQ(pane.At(top + row - 1, left + 39, 1), U"\u2551") << "row " << row;
  }
  EXPECT_EQ(pane.At(top + 4, left + 2, 35), U"CHOOSE ACTION BY PRESSING A NUMBER,");
  EXPECT_EQ(pane.At(top + 6, left + 6, 32), U"(USE KEYS AT TOP OF KEYBOARD...)");
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(pane.At(top + 9 + 2 * i, left + 9, kMenuLines[i].size()), kMenuLines[i]);
  // The cursor waits, shown, at row 5, column 39.
  EXPECT_EQ(pane.Show("#{cursor_x},#{cursor_y},#{cursor_flag}"),
            std::to_string(left + 38) + "," + std::to_string(top + 4) + ",1");
}

// After the program: the game's screen gone, normal screen, cursor shown,
// echo and line mode back.
void ExpectTerminalRestored(const Pane& pane, const std::vector<std::u32string>& leftText = {}) {
  EXPECT_EQ(pane.Show("#{alternate_on},#{cursor_flag}"), "0,1");
  std::istringstream stty(pane.Read("stty"));
  std::set<std::string> modes{std::istream_iterator<std::string>(stty), std::istream_iterator<std::string>()};
  for (const char* mode : {"echo", "icanon", "isig", "icrnl", "opost"})
    EXPECT_EQ(modes.count(mode), 1u) << mode << " in\n" << pane.Read("stty");
  std::vector<std::u32string> text;
  for (const auto& line : pane.Lines())
    if (line.find_first_not_of(U' ') != std::u32string::npos) text.push_back(line);
  EXPECT_EQ(text, leftText);
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    folder.CopyShippedData();
  }
  test::TempFolder folder;
};

TEST_F(TerminalEndToEnd, MainMenuSpeedMenuAndTheWayOut) {
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  ExpectMenuAt(pane, 2, 20);

  pane.Keys("5");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"1....TRIPLE WPM"); }));
  EXPECT_TRUE(pane.Contains(U"CURRENT WPM: 60"));
  pane.Keys("3");
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane) && !pane.Contains(U"TRIPLE"); }));
  ExpectMenuAt(pane, 2, 20);

  pane.Keys("6");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 0);
  ExpectTerminalRestored(pane);
}

TEST_F(TerminalEndToEnd, TooSmallAWindowAsksForMoreAndTheScreenComesBackWhole) {
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  pane.Resize(39, 30);
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"Please make the window larger:"); }));
  EXPECT_FALSE(pane.Contains(U"6----END THE GAME"));
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0");
  pane.Resize(60, 24);
  pane.Keys("7");  // the game goes on meanwhile: a refused key, nothing drawn
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"at least 40 columns by 25 rows."); }));
  pane.Resize(101, 27);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  ExpectMenuAt(pane, 1, 30);
  pane.Keys("6");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 0);
}

// The keypad in the application mode the game turns on: its digits choose
// as the top row's do.
TEST_F(TerminalEndToEnd, KeypadDigitsChooseFromTheMenus) {
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  pane.Keys("KP5");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"1....TRIPLE WPM"); }));
  pane.Keys("KP3");
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane) && !pane.Contains(U"TRIPLE"); }));
  pane.Keys("KP6");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 0);
}

// The time bar's cells still standing on the game's row 2, for a game
// whose top left corner is at pane (top, left).
int BarCells(const Pane& pane, int top, int left) {
  const std::u32string row = pane.At(top + 1, left, 40);
  return static_cast<int>(std::count(row.begin(), row.end(), U'\u2588'));
}

// The shown sentence's two lines (rows 5 and 6) as one text.
std::u32string ShownSentence(const Pane& pane, int top, int left) {
  auto trimmed = [](std::u32string line) {
    line.erase(line.find_last_not_of(U' ') + 1);
    return line;
  };
  const std::u32string first = trimmed(pane.At(top + 4, left + 2, 36));
  const std::u32string second = trimmed(pane.At(top + 5, left + 2, 36));
  return second.empty() ? first : first + U" " + second;
}

// While the terminal is too small the child cannot see the sentence: the
// display phase stands still, keys typed meanwhile are not the game's, and
// the phase goes on where it stood once the screen is back.
TEST_F(TerminalEndToEnd, TimeStandsStillWhileTheWindowIsTooSmall) {
  using Clock = std::chrono::steady_clock;
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  pane.Keys("3");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT IS YOUR FIRST NAME?"); }));
  pane.Keys("ZOE");
  pane.Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT GRADE ARE YOU IN?"); }));
  pane.Keys("1");
  const std::u32string prompt = U" PRESS SPACE BAR TO KEEP GOING ";
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(prompt); }));
  const std::u32string sentence = ShownSentence(pane, 2, 20);
  ASSERT_FALSE(sentence.empty());
  // At 60 words a minute a sentence of n characters (n / 6 words) stands
  // for n / 6 seconds, in which its bar loses its 32 cells from the
  // phase's first step on (at 0.108 of its length).
  const double cellsPerSecond = 32.0 / (0.892 * static_cast<double>(sentence.size()) / 6.0);
  const int before = BarCells(pane, 2, 20);
  const auto hiddenAt = Clock::now();
  pane.Resize(39, 30);
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"Please make the window larger:"); }));
  pane.Keys("Space");  // would end the display phase, were it the game's
  // Hidden for seconds in which the bar would lose many cells, or the
  // sentence end, did time run on.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  pane.Resize(80, 30);
  ASSERT_TRUE(WaitFor([&] { return !pane.Contains(U"Please make the window larger:"); }));
  const int after = BarCells(pane, 2, 20);
  const double hiddenSeconds = std::chrono::duration<double>(Clock::now() - hiddenAt).count();
  EXPECT_TRUE(pane.Contains(prompt)) << "the display phase ran on while hidden";
  EXPECT_EQ(ShownSentence(pane, 2, 20), sentence);
  EXPECT_GT(after, 0);
  EXPECT_LT(before - after, cellsPerSecond * hiddenSeconds / 3.0)
      << "before " << before << ", after " << after << ", " << cellsPerSecond << " cells/s for "
      << hiddenSeconds << " s";
  // It goes on: the space bar ends it now, and the choices follow.
  pane.Keys("Space");
  ASSERT_TRUE(WaitFor([&] { return !pane.Contains(prompt); }));
  pane.Keys("C-c");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 0);
}

TEST_F(TerminalEndToEnd, CtrlZAndCtrlBackslashAreKeysAndCtrlCLeavesTheGame) {
  Pane pane(folder, 40, 25);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  ExpectMenuAt(pane, 0, 0);
  pane.Keys("C-z");
  pane.Keys("C-\\");
  pane.Keys("Escape");
  pane.Keys("F5");
  pane.Keys("C-Up");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(pane.Ended());
  ExpectMenuAt(pane, 0, 0);  // refused keys change nothing
  pane.Keys("C-c");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 0);  // the way out, not a signal
  ExpectTerminalRestored(pane);
}

TEST_F(TerminalEndToEnd, SignalsAndCrashesRestoreTheTerminal) {
  // Ended by SIGTERM or SIGHUP the program exits with 128 + the signal; a
  // crash dies of its signal after the restore (the shell reports 128 + it).
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    test::TempFolder play;
    play.CopyShippedData();
    Pane pane(play, 80, 30);
    ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
    pane.Keys("5");
    ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"1....TRIPLE WPM"); }));
    ASSERT_EQ(kill(pane.Pid(), sig), 0);
    ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
    EXPECT_EQ(pane.Status(), 128 + sig) << strsignal(sig);
    std::vector<std::u32string> shellNote;
    if (sig == SIGSEGV) {  // the shell's own note of the crash, and only that
      for (const auto& line : pane.Lines())
        if (line.find_first_not_of(U' ') != std::u32string::npos) shellNote.push_back(line);
      ASSERT_FALSE(shellNote.empty());
      EXPECT_NE(shellNote[0].find(U"Segmentation fault"), std::u32string::npos);
      EXPECT_FALSE(pane.Contains(U"\u2551"));  // no trace of the game's screen
      EXPECT_FALSE(pane.Contains(U"WPM"));
    }
    ExpectTerminalRestored(pane, shellNote);
  }
}

TEST_F(TerminalEndToEnd, FileErrorIsReportedAfterTheRestore) {
  // A help page taken away while the game is on: the files are read
  // again when they are used.
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  fs::remove(folder.path() / "KEY1.DAT");
  pane.Keys("1");
  ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
  EXPECT_EQ(pane.Status(), 1);
  ExpectTerminalRestored(pane, {U"File not found: KEY1.DAT"});
}

TEST_F(TerminalEndToEnd, AnUnwritableGameLogIsToldOnceTheTerminalIsBack) {
  // A folder stands where the game log should be: the game cannot add to it.
  fs::create_directory(folder.path() / "PROGRESS.CSV");
  Pane pane(folder, 80, 30);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
  pane.Keys("3");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT IS YOUR FIRST NAME?"); }));
  pane.Keys("KIM");
  pane.Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT GRADE ARE YOU IN?"); }));
  pane.Keys("1");
  ASSERT_TRUE(PlayGameToItsEnd(pane, 0)) << "the game did not reach its end";
  EXPECT_FALSE(pane.Ended());  // the game went on past its log
  pane.Keys("3");
  ASSERT_TRUE(WaitFor(
      [&] {
        if (pane.Contains(U"PRESS SPACE BAR TO KEEP GOING")) pane.Keys("Space");  // a place in the table
        return pane.Ended();
      },
      60));
  EXPECT_EQ(pane.Status(), 0);
  ExpectTerminalRestored(pane, {U"readsprint: Could not write the game log (Not a file): PROGRESS.CSV"});
}

// The libraries the process `pid` has mapped now, by file name.
std::set<std::string> MappedLibraries(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) names.insert(line.substr(slash + 1));
  }
  return names;
}

bool MapsOneStartingWith(const std::set<std::string>& names, const std::string& start) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

// The terminal game loads neither the window's libraries nor the
// network's: without a sound output nothing of SDL at all; with one (here
// SDL's dummy driver) the window's part for its sound, in the background.
TEST_F(TerminalEndToEnd, TheTerminalGameLoadsOnlyWhatItUses) {
  if (std::filesystem::exists("/etc/asound.conf") || std::filesystem::exists("/run/pulse/native"))
    GTEST_SKIP() << "this computer has a sound output of its own";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error))
    if (entry.path().filename().string().rfind("pcmC", 0) == 0 && entry.path().string().back() == 'p')
      GTEST_SKIP() << "this computer has a sound card";
  struct Case {
    const char* sound;
    std::vector<std::string> environment;
    bool windowPart;
  };
  const std::string home = folder.str() + "/home";
  std::filesystem::create_directories(home);
  for (const Case& c : {Case{"no sound output", {"HOME=" + home, "XDG_RUNTIME_DIR=" + home, "SDL_AUDIODRIVER="}, false},
                        Case{"a sound output", {"HOME=" + home, "SDL_AUDIODRIVER=dummy"}, true}}) {
    SCOPED_TRACE(c.sound);
    Pane pane(folder, 80, 30, {}, c.environment);
    ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }));
    const int pid = pane.Pid();
    if (c.windowPart) {
      EXPECT_TRUE(WaitFor([&] { return MappedLibraries(pid).count("readsprint-window.so") == 1; }));
    } else {
      // The speed menu and back: the game has run a while.
      pane.Keys("5");
      ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"CURRENT WPM: 60"); }));
      pane.Keys("3");
      ASSERT_TRUE(WaitFor([&] { return MenuShown(pane) && !pane.Contains(U"CURRENT WPM"); }));
    }
    const std::set<std::string> mapped = MappedLibraries(pid);
    EXPECT_EQ(MapsOneStartingWith(mapped, "libSDL2"), c.windowPart);
    EXPECT_EQ(MapsOneStartingWith(mapped, "libX11"), c.windowPart);
    EXPECT_FALSE(MapsOneStartingWith(mapped, "readsprint-network"));
    EXPECT_FALSE(MapsOneStartingWith(mapped, "libssl"));
    EXPECT_FALSE(MapsOneStartingWith(mapped, "libcpp-httplib"));
    pane.Keys("6");
    ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }));
    EXPECT_EQ(pane.Status(), 0);
  }
}

// A program whose window or network part is missing (copied alone) says
// which, and goes on where it needs neither.
TEST(TerminalCommandLine, AMissingPartIsNamed) {
  test::TempFolder place;
  test::TempFolder play;
  play.CopyShippedData();
  const std::string program = place.str() + "/readsprint";
  std::filesystem::copy_file(RS_BINARY, program);
  const std::string home = "HOME=" + place.str();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--window"}, 2,
       "readsprint: the window's part of the game cannot be loaded: readsprint-window.so is not beside the program\n"},
      {{"--class", "http://127.0.0.1:9/c/ABCD2345"}, 1,
       "readsprint: the network part of the game cannot be loaded: readsprint-network.so is not beside the "
       "program\n"},
      {{"--version"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> argv = {"env", home, "READSPRINT_HOME=" + play.str(), "DISPLAY=:7777", program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Finished run = RunCommand(argv);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(TerminalCommandLine, OptionsAndNoTerminal) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected standard output ("*" + text: contains the text)
    std::string err;
  };
  const std::string usage = "*Usage: readsprint";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, std::string("readsprint ") + RS_VERSION + "\n", ""},
      {{"--colour"}, 2, "", "readsprint: unknown option '--colour' (try --help)\n"},
      {{"--help", "extra"}, 2, "", "readsprint: unexpected argument 'extra' (try --help)\n"},
      {{"--check", "a", "b"}, 2, "", "readsprint: unexpected argument 'b' (try --help)\n"},
      {{"grade3"}, 2, "", "readsprint: unknown option 'grade3' (try --help)\n"},
      {{"--help"}, 0, "*  --progress [FOLDER] [--name NAME] [--html FILE]\n", ""},
      {{"--progress", "--colour"}, 2, "", "readsprint --progress: unknown option '--colour' (try --progress --help)\n"},
      {{"--progress", "--name"}, 2, "", "readsprint --progress: --name needs a value (try --progress --help)\n"},
      {{}, 2, "", "readsprint: standard input and output must be a terminal\n"},
      {{"--window", "--terminal"}, 2, "", "readsprint: --window and --terminal cannot be used together (choose one)\n"},
      {{"--terminal", "--window"}, 2, "", "readsprint: --window and --terminal cannot be used together (choose one)\n"},
      {{"--terminal", "--terminal"}, 2, "", "readsprint: standard input and output must be a terminal\n"},
  };
  // Without a display: on a desktop the program would open its window.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const auto& c : cases) {
    std::vector<std::string> argv = {RS_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Finished run = RunCommand(argv);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << what;
    auto check = [&](const std::string& got, const std::string& want) {
      if (!want.empty() && want[0] == '*') EXPECT_NE(got.find(want.substr(1)), std::string::npos) << what;
      else EXPECT_EQ(got, want) << what;
    };
    check(run.out, c.out);
    check(run.err, c.err);
  }
}

// The real program started with `args` on a fresh pseudo-terminal in
// `folder`, TERM set to `term` (and TERMINFO to `terminfo` when given):
// everything the terminal received, and the exit status.
Finished RunOnPty(const fs::path& folder, const std::vector<std::string>& args, const std::string& term,
                  const std::string& terminfo = "") {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  int master = -1;
  std::cout.flush();
  std::fflush(nullptr);
  Finished run;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    setenv("TERM", term.c_str(), 1);
    if (!terminfo.empty()) setenv("TERMINFO", terminfo.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv = {const_cast<char*>(RS_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RS_BINARY, argv.data());
    _exit(121);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  for (bool ended = false; !ended;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, 100);
    if (ready > 0 && (fd.revents & POLLIN)) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
    else if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ended = true;
    }
  }
  // What the program wrote just before it ended.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
  close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(TerminalCommandLine, TerminalsThatCannotMoveTheCursorAreRefusedUntouched) {
  test::TempFolder folder;
  folder.CopyShippedData();
  // A terminfo entry of our own that clears the screen but cannot address
  // the cursor.
  test::TempFolder terminfo;
  terminfo.Write("nocup.src", "nocup|a terminal without cursor addressing,\n\tam, cols#80, lines#30,\n"
                              "\tclear=\\E[H\\E[2J, bel=^G, cr=\\r, ind=\\n,\n");
  ASSERT_EQ(RunCommand({"tic", "-o", terminfo.str(), (terminfo.path() / "nocup.src").string()}).status, 0);
  ASSERT_EQ(RunCommand({"infocmp", "-A", terminfo.str(), "nocup"}).status, 0);
  struct Case {
    std::string term;
    std::string terminfo;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"dumb", "", {"--terminal"}},
      {"dumb", "", {}},
      {"nocup", terminfo.str(), {"--terminal"}},
  };
  for (const auto& c : cases) {
    Finished run = RunOnPty(folder.path(), c.args, c.term, c.terminfo);
    EXPECT_EQ(run.status, 2) << c.term;
    // One line, and nothing else: not a control byte reached the terminal.
    EXPECT_EQ(run.out, "readsprint: this terminal cannot move its cursor (TERM=" + c.term +
                           "): play in one that can, such as xterm, or with --window\r\n")
        << c.term;
  }
}

// --- Bytes on the wire ----------------------------------------------------------

// Runs `child` on a fresh 80x30 pseudo-terminal, with the terminal type a
// person would have. Each time the child calls `mark` the bytes that reached
// the terminal since the last mark are recorded.
std::vector<std::string> BytesPerStep(const std::function<void(const std::function<void()>& mark)>& child,
                                      const char* term = "xterm-256color") {
  int marks[2], acks[2];
  if (pipe(marks) != 0 || pipe(acks) != 0) return {};
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  int master = -1;
  std::cout.flush();  // nothing of ours may reach the child's terminal
  std::fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    close(marks[0]);
    close(acks[1]);
    setenv("TERM", term, 1);
    setenv("LANG", "C.UTF-8", 1);
    child([&] {
      char c = 'm';
      if (write(marks[1], &c, 1) != 1 || read(acks[0], &c, 1) != 1) _exit(3);
    });
    _exit(0);
  }
  close(marks[1]);
  close(acks[0]);
  std::vector<std::string> steps(1);
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {marks[0], POLLIN, 0}};
    if (poll(fds, 2, 10000) <= 0) break;
    if (fds[0].revents & POLLIN) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) steps.back().append(buffer, static_cast<std::size_t>(n));
      continue;  // drain the terminal before looking at the marks
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char c = 0;
      if (read(marks[0], &c, 1) != 1) break;  // the child has ended
      steps.emplace_back();
      if (write(acks[1], &c, 1) != 1) break;
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(marks[0]);
  close(acks[1]);
  return steps;
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST(TerminalBytes, OnlyChangedCellsAreSent) {
  // The main menu's screen, as the game draws it.
  test::VirtualGame vg;
  vg.StartUpState();
  ASSERT_EQ(vg.Run([&] { MainMenu(vg.game); }).kind, test::Outcome::kScriptEnded);
  const TextScreen menu = vg.vc.Screen();
  TextScreen changed = menu;
  changed.SetColour(12, 0);
  changed.MoveCursor(23, 5);
  changed.PutText("\xDB\xDB");  // two cells of a time bar
  changed.MoveCursor(5, 39);

  TextScreen hidden = changed;
  hidden.SetCursorVisible(false);

  auto steps = BytesPerStep([&](const std::function<void()>& mark) {
    SystemClock systemClock;
    GameClock clock(systemClock);
    NcursesTerminal terminal(clock);
    clock.SetEventWaiter(&terminal);
    terminal.Present(menu);
    mark();
    terminal.Present(changed);
    mark();
    terminal.Present(changed);
    mark();
    terminal.Present(hidden);
    mark();
    terminal.Restore();
    mark();
  });
  ASSERT_EQ(steps.size(), 6u);
  const std::string& first = steps[0];
  const std::string& twoCells = steps[1];
  std::cout << "[ bytes    ] main menu from start-up: " << first.size()
            << ", a two-cell change: " << twoCells.size() << ", the way out: " << steps[4].size()
            << "\n";
  RecordProperty("MainMenuBytes", static_cast<int>(first.size()));
  RecordProperty("TwoCellBytes", static_cast<int>(twoCells.size()));

  for (const char* text : {"CHOOSE ACTION BY PRESSING A NUMBER,", "1----EXPLAIN THE KEYBOARD", "6----END THE GAME"})
    EXPECT_NE(first.find(text), std::string::npos) << text;
  EXPECT_EQ(Count(first, "\u2554"), 3u);        // three frame corners ╔
  EXPECT_EQ(Count(first, "\u2550"), 2u * 36u);  // the top and bottom rules, ═ each
  EXPECT_LT(first.size(), 2500u);

  // The two cells: two full blocks, and little more than a move there and back.
  EXPECT_EQ(Count(twoCells, "\u2588"), 2u);
  EXPECT_LT(twoCells.size(), 48u);
  EXPECT_EQ(twoCells.find("CHOOSE"), std::string::npos);

  EXPECT_EQ(steps[2], "");  // nothing changed, nothing sent

  EXPECT_EQ(steps[3], "\x1b[?25l");  // the cursor hidden, nothing else

  // The way out: alternate screen left, cursor shown, keypad mode off.
  EXPECT_NE(steps[4].find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(steps[4].find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(steps[4].find("\x1b[?1l"), std::string::npos);
}


TEST(TerminalBytes, BrightForegroundsOnEightColourTerminalsComeThroughBold) {
  TextScreen screen;
  screen.SetWidth(40);
  screen.SetCursorVisible(false);
  screen.SetColour(12, 1);
  screen.PutText("A");
  screen.SetColour(2, 4);
  screen.PutText("B");
  screen.SetColour(15, 13);  // background 13 shows as 5
  screen.PutText("C");
  struct Case {
    const char* term;
    std::vector<std::string> cells;  // each cell with the colours sent before it
  };
  const Case cases[] = {
      {"xterm-256color", {"\x1b[91m\x1b[44mA", "\x1b[32m\x1b[41mB", "\x1b[97m\x1b[45mC"}},
      {"xterm", {"\x1b[0;1m\x1b[31m\x1b[44mA", "\x1b[0m\x1b[32m\x1b[41mB", "\x1b[0;1m\x1b[37m\x1b[45mC"}},
  };
  for (const auto& c : cases) {
    auto steps = BytesPerStep(
        [&](const std::function<void()>& mark) {
          SystemClock systemClock;
          GameClock clock(systemClock);
          NcursesTerminal terminal(clock);
          clock.SetEventWaiter(&terminal);
          terminal.Present(screen);
          mark();
          terminal.Restore();
        },
        c.term);
    ASSERT_GE(steps.size(), 1u) << c.term;
    for (const auto& cell : c.cells) EXPECT_NE(steps[0].find(cell), std::string::npos) << c.term << " " << cell.back();
  }
}

// --- Bytes in ----------------------------------------------------------------

// The keys the terminal object reads on a pseudo-terminal when the given
// groups of bytes are typed, a pause after each group; "q" ends it.
std::vector<std::string> KeysFromTyping(const std::vector<std::string>& groups, bool* breakSeen) {
  int keys[2];
  if (pipe(keys) != 0) return {};
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 40;
  int master = -1;
  std::cout.flush();
  std::fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    close(keys[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    SystemClock systemClock;
    GameClock clock(systemClock);
    NcursesTerminal terminal(clock);
    clock.SetEventWaiter(&terminal);
    std::deque<std::string> got;
    for (bool done = false; !done;) {
      if (!terminal.WaitForKey(clock.Now() + 10'000 * kNanosPerMilli)) break;
      terminal.TakeKeys(got);
      for (; !got.empty(); got.pop_front()) {
        std::string line;
        for (unsigned char ch : got.front()) line += std::to_string(ch) + " ";
        line += "\n";
        if (write(keys[1], line.data(), line.size()) < 0) _exit(3);
        done = done || got.front() == "q";
      }
    }
    std::string tail = terminal.TakeBreak() ? "break\n" : "";
    if (write(keys[1], tail.data(), tail.size()) < 0) _exit(3);
    terminal.Restore();
    _exit(0);
  }
  close(keys[1]);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  auto drain = [&] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the terminal set up
  for (const auto& group : groups) {
    drain();
    if (write(master, group.data(), group.size()) != static_cast<ssize_t>(group.size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  std::string text;
  for (;;) {
    drain();
    pollfd fd{keys[0], POLLIN, 0};
    if (poll(&fd, 1, 100) < 0) break;
    if (fd.revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      ssize_t n = read(keys[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  close(keys[0]);
  std::vector<std::string> result;
  std::istringstream in(text);
  *breakSeen = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "break") {
      *breakSeen = true;
      continue;
    }
    std::istringstream codes(line);
    std::string key;
    for (int code; codes >> code;) key += static_cast<char>(code);
    result.push_back(key);
  }
  return result;
}

TEST(TerminalKeysOnAPty, TypedBytesBecomeKeyStrings) {
  auto ext = [](int scan) { return std::string(1, '\0') + static_cast<char>(scan); };
  struct Case {
    std::string typed;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a5 ", {"a", "5", " "}},
      {"\r", {"\r"}},
      {"\x7f", {"\b"}},
      {"\x08", {"\b"}},
      {"\t", {"\t"}},
      {"\x01", {"\x01"}},
      {"\x1a\x1c", {"\x1a", "\x1c"}},  // Ctrl-Z and Ctrl-\ are keys, not signals
      {"\x1b", {"\x1b"}},              // Escape alone
      {"\x1bOA\x1bOB\x1bOD\x1bOC", {ext(72), ext(80), ext(75), ext(77)}},
      {"\x1bOH\x1bOF\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {ext(71), ext(79), ext(73), ext(81), ext(82), ext(83)}},
      {"\x1bOP\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {ext(59), ext(63), ext(68), ext(133), ext(134)}},
      {"\x1b[1;5A", {}},   // a key the game has no code for
      {"\x1b[99~x", {"x"}},  // an unknown sequence, dropped whole
      {"\xc3\xa9", {"\x82"}},  // é typed in UTF-8
      // The keypad in application mode, named by terminfo or not.
      {"\x1bOv\x1bOu\x1bOp\x1bOM\x1bOk", {"6", "5", "0", "\r", "+"}},
      {"\x1b" "a", {ext(30)}},  // Alt with A
      {"\x03", {"\x03"}},
      {"q", {"q"}},
  };
  std::vector<std::string> typed;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    typed.push_back(c.typed);
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
  }
  bool breakSeen = false;
  EXPECT_EQ(KeysFromTyping(typed, &breakSeen), expected);
  EXPECT_TRUE(breakSeen);  // Ctrl-C is the break key too
}

}  // namespace
}  // namespace rs
