#include "terminal/NcursesTerminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "console/CodePage437.h"

namespace rs {

namespace {

// A lone Escape is told from the start of a key's sequence by this pause.
constexpr int kEscapeDelayMs = 25;

// The PC's colour numbers in the terminal's (ANSI) order.
constexpr short kAnsiColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// --- Giving the terminal back from a signal handler --------------------
// Only async-signal-safe work here: the terminal's own reset strings,
// fetched from terminfo while the game starts, written with write(2), and
// the terminal modes put back with tcsetattr.

volatile sig_atomic_t gTerminalActive = 0;
termios gShellModes{};
bool gHaveShellModes = false;
char gResetBytes[512];
std::size_t gResetLength = 0;

void RestoreFromSignal() {
  if (!gTerminalActive) return;
  gTerminalActive = 0;
  std::size_t done = 0;
  while (done < gResetLength) {
    ssize_t n = write(STDOUT_FILENO, gResetBytes + done, gResetLength - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (gHaveShellModes) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gShellModes);
}

extern "C" void OnTerminate(int sig) {
  RestoreFromSignal();
  _exit(128 + sig);
}

extern "C" void OnCrash(int sig) {
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered as the handler returns: the default action, core and all
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;  // e.g. nohup
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;
  sigaction(sig, &act, nullptr);
}

void InstallSignalHandlers() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) Install(sig, OnTerminate);
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGQUIT}) Install(sig, OnCrash);
}

int AppendResetByte(int c) {
  if (gResetLength < sizeof gResetBytes) gResetBytes[gResetLength++] = static_cast<char>(c);
  return c;
}

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

void PrepareResetBytes() {
  gResetLength = 0;
  for (const char* name : {"sgr0", "op", "cnorm", "rmkx"})
    if (const char* s = Capability(name)) tputs(s, 1, AppendResetByte);
  if (const char* s = Capability("rmcup")) {
    tputs(s, 1, AppendResetByte);
  } else if (const char* clearScreen = Capability("clear")) {
    tputs(clearScreen, 1, AppendResetByte);
  }
}

// The glyphs need a UTF-8 locale; terminals today all speak it.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

[[noreturn]] void TerminalLost() {
  // Standard input has hung up: nobody is left to play.
  RestoreFromSignal();
  _exit(128 + SIGHUP);
}

// A terminal whose cursor cannot be moved to a given row and column (the
// "dumb" one, or a terminfo entry without "cup") would get the screens as
// a stream of garbage: refused, before a byte reaches it. Only the
// terminal's description is read here; nothing is written to it.
void RefuseTerminalWithoutCursorAddressing() {
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
    throw std::runtime_error("cannot use this terminal (TERM=" + name + ")");
  const char* move = tigetstr("cup");
  const bool canMove = move != nullptr && move != reinterpret_cast<const char*>(-1) && *move != '\0';
  del_curterm(cur_term);
  if (!canMove)
    throw std::runtime_error("this terminal cannot move its cursor (TERM=" + name +
                             "): play in one that can, such as xterm, or with --window");
}

}  // namespace

NcursesTerminal::NcursesTerminal(GameClock& clock) : EventKeyboard(clock) {
  RefuseTerminalWithoutCursorAddressing();
  // Our handlers go in first: ncurses then leaves these signals alone.
  InstallSignalHandlers();
  gHaveShellModes = tcgetattr(STDIN_FILENO, &gShellModes) == 0;
  UseUtf8Locale();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use this terminal (TERM=") + (term ? term : "") + ")");
  }
  set_escdelay(kEscapeDelayMs);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    colours_ = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
  }
  BindKeypad();
  PrepareResetBytes();
  gTerminalActive = 1;
  SetCursorShape(0);
  Layout();
}

NcursesTerminal::~NcursesTerminal() { ReleaseScreen(); }

void NcursesTerminal::BindKeypad() {
  // Terminals whose terminfo names the keypad's keys in application mode
  // (kp5 as "kb2", the signs as "kpADD" ...) have ncurses report them as
  // key codes of their own: these are the digits and signs.
  static const std::pair<const char*, Key> kKeypad[] = {
      {"kpZRO", keys::kDigit0}, {"kc1", keys::kDigit1}, {"kc2", keys::kDigit2},
      {"kc3", keys::kDigit3},   {"kb1", keys::kDigit4}, {"kb2", keys::kDigit5},
      {"kb3", keys::kDigit6},   {"ka1", keys::kDigit7}, {"ka2", keys::kDigit8},
      {"ka3", keys::kDigit9},   {"kpADD", Key::Character('+')}, {"kpSUB", Key::Character('-')},
      {"kpMUL", Key::Character('*')}, {"kpDIV", Key::Character('/')}, {"kpDOT", Key::Character('.')},
      {"kpCMA", Key::Character(',')}};
  for (const auto& [name, key] : kKeypad) {
    const char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) continue;
    const int code = key_defined(sequence);
    if (code > 0) decoder_.Bind(code, key);
  }
}

// --- Screen ----------------------------------------------------------------

short NcursesTerminal::PairFor(int foreground, int background) {
  short& pair = pairs_[foreground * 8 + background];
  if (pair == 0) {
    if (nextPair_ >= COLOR_PAIRS) return 0;
    pair = static_cast<short>(nextPair_++);
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
  }
  return pair;
}

void NcursesTerminal::Style(const Cell& cell, unsigned& attributes, short& pair) {
  int fg = cell.foreground & 15;
  int bg = cell.background & 7;
  attributes = A_NORMAL;
  pair = 0;
  if (colours_ >= 16) {
    pair = PairFor(kAnsiColour[fg], kAnsiColour[bg]);
  } else if (colours_ == 8) {
    pair = PairFor(kAnsiColour[fg & 7], kAnsiColour[bg]);
    if (fg >= 8) attributes |= A_BOLD;
  } else {
    if (bg != 0) attributes |= A_REVERSE;
    if (fg >= 8) attributes |= A_BOLD;
  }
}

void NcursesTerminal::DrawCell(int row, int column) {
  const Cell& cell = shown_[row - 1][column - 1];
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.code)), L'\0'};
  unsigned attributes = 0;
  short pair = 0;
  Style(cell, attributes, pair);
  cchar_t c{};
  setcchar(&c, glyph, attributes, pair, nullptr);
  // The bottom right cell of the terminal reports an error (the cursor
  // cannot move on) but is drawn all the same.
  mvadd_wch(top_ + row - 1, left_ + column - 1, &c);
}

// Works out where the screen stands; true when that has changed.
bool NcursesTerminal::Layout() {
  int rows = LINES;
  int cols = COLS;
  bool tooSmall = cols < kMinColumns || rows < kMinRows;
  int visible = std::min(width_, cols);
  int top = tooSmall ? 0 : (rows - TextScreen::kRows) / 2;
  int left = tooSmall ? 0 : (cols - visible) / 2;
  bool changed = rows != lines_ || cols != columns_ || tooSmall != tooSmall_ || top != top_ ||
                 left != left_ || visible != visibleColumns_;
  lines_ = rows;
  columns_ = cols;
  tooSmall_ = tooSmall;
  top_ = top;
  left_ = left;
  visibleColumns_ = visible;
  // The child cannot see the game while the message stands: its time waits.
  if (tooSmall_)
    clock_.Stop();
  else
    clock_.Start();
  return changed;
}

void NcursesTerminal::DrawEnlargeMessage() {
  const char* const message[] = {"Please make the window larger:", "at least 40 columns by 25 rows."};
  int width = std::max(1, columns_);
  std::vector<std::string> rows;
  for (std::string_view text : message) {
    // Each line word-wrapped to the width, should the terminal be narrower.
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view word = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
        rows.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    rows.push_back(line);
  }
  int top = std::max(0, (lines_ - static_cast<int>(rows.size())) / 2);
  attrset(A_NORMAL);
  for (std::size_t i = 0; i < rows.size() && top + static_cast<int>(i) < lines_; ++i) {
    std::string shown = rows[i].substr(0, static_cast<std::size_t>(width));
    mvaddstr(top + static_cast<int>(i), std::max(0, (width - static_cast<int>(shown.size())) / 2),
             shown.c_str());
  }
}

void NcursesTerminal::SetCursorShape(int visibility) {
  if (visibility == cursorShape_) return;
  curs_set(visibility);
  cursorShape_ = visibility;
}

void NcursesTerminal::PlaceCursor() {
  if (tooSmall_ || !cursorVisible_ || cursorColumn_ > visibleColumns_) {
    SetCursorShape(0);
    return;
  }
  move(top_ + cursorRow_ - 1, left_ + cursorColumn_ - 1);
  SetCursorShape(1);
}

void NcursesTerminal::Redraw() {
  erase();
  if (tooSmall_) {
    DrawEnlargeMessage();
  } else {
    for (int r = 1; r <= TextScreen::kRows; ++r)
      for (int c = 1; c <= visibleColumns_; ++c) DrawCell(r, c);
  }
  PlaceCursor();
  refresh();
}

void NcursesTerminal::Present(const TextScreen& screen) {
  if (restored_) return;
  bool full = !presented_ || screen.Width() != width_;
  width_ = screen.Width();
  if (Layout()) full = true;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= width_; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& shown = shown_[r - 1][c - 1];
      if (!full && cell == shown) continue;
      shown = cell;
      if (!full && !tooSmall_ && c <= visibleColumns_) DrawCell(r, c);
    }
  }
  cursorRow_ = screen.CursorRow();
  cursorColumn_ = screen.CursorColumn();
  cursorVisible_ = screen.CursorVisible();
  presented_ = true;
  if (full) {
    Redraw();
  } else {
    PlaceCursor();
    refresh();
  }
}

void NcursesTerminal::Restore() { ReleaseScreen(); }

void NcursesTerminal::ReleaseScreen() {
  if (restored_) return;
  restored_ = true;
  gTerminalActive = 0;
  bool alternateScreen = Capability("rmcup") != nullptr;
  attrset(A_NORMAL);
  if (!alternateScreen) {
    erase();
    refresh();
  }
  curs_set(1);
  endwin();
  if (!alternateScreen) {
    if (const char* clearScreen = Capability("clear")) putp(clearScreen);
  }
  std::fflush(stdout);
}

// --- Keyboard -----------------------------------------------------------------

void NcursesTerminal::ReadInput() {
  if (restored_) return;
  std::size_t before = keys_.size();
  for (;;) {
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) break;
    if (rc == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        Layout();
        clearok(curscr, TRUE);  // the terminal's contents are anybody's guess now
        if (presented_) Redraw();
        continue;
      }
      decoder_.KeyCode(static_cast<int>(ch), keys_);
    } else {
      decoder_.Character(static_cast<char32_t>(ch), keys_);
    }
  }
  decoder_.Idle(keys_);
  // Keys typed at the "make the window larger" message are not the game's.
  if (tooSmall_) keys_.resize(before);
  for (std::size_t i = before; i < keys_.size(); ++i)
    if (keys_[i] == keys::kCtrlC) NoteBreak();
}

void NcursesTerminal::WaitForEvents(Time baseDeadline) {
  Clock& base = clock_.Base();
  if (restored_) {
    WaitClosed(baseDeadline);
    return;
  }
  const bool hidden = clock_.Stopped();
  ReadInput();
  if (clock_.Stopped() != hidden) return;
  // Input is watched until a millisecond before the deadline; the rest is
  // an absolute sleep, which ends on time where a poll's timeout may not.
  constexpr Time kSleepPart = kNanosPerMilli;
  timespec wait{};
  timespec* timeout = nullptr;
  if (baseDeadline != kForever) {
    const Time left = baseDeadline - base.Now();
    if (left <= 0) return;
    if (left <= kSleepPart) {
      base.WaitUntil(baseDeadline);
      return;
    }
    wait.tv_sec = static_cast<time_t>((left - kSleepPart) / 1'000'000'000LL);
    wait.tv_nsec = static_cast<long>((left - kSleepPart) % 1'000'000'000LL);
    timeout = &wait;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int rc = ppoll(&input, 1, timeout, nullptr);
  if (rc == 0) {
    base.WaitUntil(baseDeadline);
    return;
  }
  if (rc < 0 && errno != EINTR) {
    PauseAfterFailedWait();
    return;
  }
  // A resize interrupts the wait (EINTR); ReadInput then redraws.
  if (rc > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    ReadInput();
    if (!keys_.empty()) return;
    TerminalLost();
  }
  ReadInput();
}

}  // namespace rs
