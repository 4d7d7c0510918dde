// The real program in its window on an X server of the test's own (Xvfb):
// the main menu as a person sees it, read off the window's pixels cell by
// cell against the PC font; keys typed with xdotool open the speed menu and
// come back, sign a child in and reach the first sentence and its choices
// (kept as the screenshots of the package's metainfo); closing the window
// then ends the program with status 0. And the front-end options:
// a window forced where there is no display, a terminal forced where there
// is none.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameDriver.h"
#include "TestSupport.h"
#include "console/Font8x16.h"
#include "console/PixelScreen.h"

extern char** environ;

namespace rs {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Starts a program; standard input from /dev/null, output to files in
// `io` (when given). `env` entries are added to the environment.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const fs::path& io = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!io.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& add : env)
      if (entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& add : env)
    if (add.back() != '=') environment.push_back(add);  // "NAME=" removes NAME
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or nullopt when the process has not ended in time.
std::optional<int> WaitExit(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& io) {
  pid_t pid = Spawn(argv, env, io);
  if (pid < 0) return -1;
  auto status = WaitExit(pid, 30);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return *status;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 15) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// An X server of the test's own, on a display number it picks itself.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
  }
  ~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }
  Display* Connection() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// Writes the picture as a PNG file (8-bit RGB, no filter), for the
// screenshots the package's metainfo shows.
bool WritePng(const fs::path& file, int width, int height, const std::function<Pixel(int, int)>& at) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      const Pixel p = at(x, y);
      raw += static_cast<char>(PixelRed(p));
      raw += static_cast<char>(PixelGreen(p));
      raw += static_cast<char>(PixelBlue(p));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packedSize);
  const auto big = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return big(static_cast<std::uint32_t>(data.size())) + typed + big(crc);
  };
  const std::string header = big(static_cast<std::uint32_t>(width)) + big(static_cast<std::uint32_t>(height)) +
                             std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter, no interlace
  std::ofstream out(file, std::ios::binary);
  out << "\x89PNG\r\n\x1a\n" << chunk("IHDR", header) << chunk("IDAT", packed) << chunk("IEND", "");
  return static_cast<bool>(out);
}

// One cell as read off the screen: the glyph's code and its two colours.
struct ReadCell {
  int code = -1;  // -1: no glyph of the font matches
  Pixel ink = 0, paper = 0;
};

class WindowShot {
 public:
  WindowShot(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return;
    width_ = a.width;
    height_ = a.height;
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        pixels_[static_cast<std::size_t>(y) * width_ + x] =
            MakePixel(static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                      static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                      static_cast<std::uint8_t>(p & image->blue_mask));
      }
    XDestroyImage(image);
    scale_ = std::max(1, std::min(width_ / PixelScreen::kWidth, height_ / PixelScreen::kHeight));
    left_ = (width_ - PixelScreen::kWidth * scale_) / 2;
    top_ = (height_ - PixelScreen::kHeight * scale_) / 2;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Pixel At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Kept as a screenshot of the game, in the build's folder of them.
  void Keep(const std::string& name) const {
    fs::create_directories(RS_SCREENSHOT_DIR);
    EXPECT_TRUE(WritePng(fs::path(RS_SCREENSHOT_DIR) / name, width_, height_, [this](int x, int y) { return At(x, y); }))
        << name;
  }

  // A cell of the 40-column screen (row and column from 1): every glyph
  // pixel must be one solid block of scale x 2*scale screen pixels, in one
  // of two colours, forming a glyph of the font.
  ReadCell Cell(int row, int column) const {
    ReadCell cell;
    const int cellLeft = left_ + (column - 1) * 16 * scale_, cellTop = top_ + (row - 1) * 16 * scale_;
    std::map<Pixel, int> count;
    Pixel glyph[16][8];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const Pixel p = At(cellLeft + x * 2 * scale_, cellTop + y * scale_);
        for (int dy = 0; dy < scale_; ++dy)
          for (int dx = 0; dx < 2 * scale_; ++dx)
            if (At(cellLeft + x * 2 * scale_ + dx, cellTop + y * scale_ + dy) != p) return cell;
        glyph[y][x] = p;
        ++count[p];
      }
    if (count.size() > 2) return cell;
    if (count.size() == 1) {
      cell.code = ' ';
      cell.paper = cell.ink = count.begin()->first;
      return cell;
    }
    // Try either colour as the ink; printable codes first.
    auto first = count.begin(), second = std::next(first);
    for (Pixel ink : {first->first, second->first}) {
      const Pixel paper = ink == first->first ? second->first : first->first;
      for (int k = 0; k < 256; ++k) {
        const int code = (k + 32) % 256;
        bool same = true;
        for (int y = 0; y < 16 && same; ++y)
          for (int x = 0; x < 8 && same; ++x)
            same = (((kFont8x16[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0) ==
                   (glyph[y][x] == ink);
        if (same) {
          cell.code = code;
          cell.ink = ink;
          cell.paper = paper;
          return cell;
        }
      }
    }
    return cell;
  }
  // The characters of `length` cells from (row, column); '?' where no glyph
  // matches.
  std::string Text(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      const ReadCell cell = Cell(row, c);
      text += cell.code < 0 ? '?' : static_cast<char>(cell.code);
    }
    return text;
  }

 private:
  int width_ = 0, height_ = 0, scale_ = 1, left_ = 0, top_ = 0;
  std::vector<Pixel> pixels_;
};

class WindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    server = std::make_unique<XServer>();
    ASSERT_TRUE(server->Ready()) << "the X server did not start";
    folder.CopyShippedData();
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  std::vector<std::string> Env() const { return {"DISPLAY=" + server->Name(), "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"}; }

  // Starts the game in the play folder, by a shell that changes into it.
  void Start(const std::string& options = "") {
    pid = Spawn({"sh", "-c", "cd \"$1\" && exec \"$2\" $3", "sh", folder.str(), RS_BINARY, options}, Env(), io.path());
    ASSERT_GT(pid, 0);
  }
  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::TempFolder out;
    RunToEnd(argv, Env(), out.path());
    std::string s = out.Read("out");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  Window FindWindow() {
    Window found = 0;
    WaitFor([&] {
      std::string ids = Xdotool({"search", "--name", "^Read Sprint$"});
      if (ids.empty()) return false;
      found = static_cast<Window>(std::stoul(ids.substr(0, ids.find('\n'))));
      return true;
    });
    return found;
  }
  void Type(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdotool(args);
  }
  WindowShot Shot() const { return WindowShot(server->Connection(), window); }
  // The window manager's close button: WM_DELETE_WINDOW.
  void Close() const {
    Display* d = server->Connection();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
  }
  bool MenuShown() const {
    WindowShot s = Shot();
    return s.Text(10, 10, 25) == "1----EXPLAIN THE KEYBOARD" && s.Text(20, 10, 17) == "6----END THE GAME";
  }
  // From the main menu: a new game, the child's name typed (as xdotool
  // keys), then the grade's key.
  void SignIn(const std::vector<std::string>& name, const std::string& grade) {
    Type({"3"});
    ASSERT_TRUE(WaitFor([&] { return Shot().Text(5, 3, 24) == "WHAT IS YOUR FIRST NAME?"; }));
    std::vector<std::string> keys = name;
    keys.push_back("Return");
    Type(keys);
    ASSERT_TRUE(WaitFor([&] { return Shot().Text(7, 3, 22) == "WHAT GRADE ARE YOU IN?"; }));
    Type({grade});
  }
  // The window found, the menu shown, and the keyboard's focus on it.
  void WindowAtMenu() {
    window = FindWindow();
    ASSERT_NE(window, 0u) << io.Read("err");
    ASSERT_TRUE(WaitFor([&] { return MenuShown(); }));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
  }

  std::unique_ptr<XServer> server;
  test::TempFolder folder, io;
  pid_t pid = -1;
  Window window = 0;
};

TEST_F(WindowEndToEnd, MenuSpeedMenuSignInFirstSentenceAndCloseTheWindow) {
  Start();
  window = FindWindow();
  ASSERT_NE(window, 0u) << io.Read("err");
  ASSERT_TRUE(WaitFor([&] { return MenuShown(); })) << Shot().Text(10, 10, 25);

  // At 1280x1024 the largest comfortable scale is 1: a 640x400 window.
  WindowShot menu = Shot();
  menu.Keep("menu.png");
  EXPECT_EQ(menu.Width(), 640);
  EXPECT_EQ(menu.Height(), 400);
  EXPECT_EQ(menu.Text(5, 3, 35), "CHOOSE ACTION BY PRESSING A NUMBER,");
  EXPECT_EQ(menu.Text(7, 7, 32), "(USE KEYS AT TOP OF KEYBOARD...)");
  const char* lines[] = {"1----EXPLAIN THE KEYBOARD", "2----GENERAL INSTRUCTIONS", "3----START GAME AT BEGINNING",
                         "4----CONTINUE CURRENT GAME", "5----CHANGE CURRENT W.P.M.", "6----END THE GAME"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(menu.Text(10 + 2 * i, 10, static_cast<int>(std::string(lines[i]).size())), lines[i]);
    const ReadCell c = menu.Cell(10 + 2 * i, 10);
    EXPECT_EQ(c.ink, kTextPalette[7]) << "grey";
    EXPECT_EQ(c.paper, kTextPalette[0]) << "on black";
  }
  // The frame: its double-line corners and edges, on magenta.
  EXPECT_EQ(menu.Cell(1, 2).code, 201);
  EXPECT_EQ(menu.Cell(1, 39).code, 187);
  EXPECT_EQ(menu.Cell(25, 2).code, 200);
  EXPECT_EQ(menu.Cell(1, 20).code, 205);
  EXPECT_EQ(menu.Cell(12, 1).code, 186);
  EXPECT_EQ(menu.Cell(1, 20).paper, kTextPalette[5]);

  Xdotool({"windowfocus", "--sync", std::to_string(window)});
  Type({"5"});
  ASSERT_TRUE(WaitFor([&] { return Shot().Text(10, 10, 15) == "1....TRIPLE WPM"; })) << Shot().Text(10, 10, 15);
  Type({"3"});
  ASSERT_TRUE(WaitFor([&] { return MenuShown(); }));

  // A new game: the name, then the grade, and the round begins.
  ASSERT_NO_FATAL_FAILURE(SignIn({"shift+a", "shift+n", "shift+n"}, "2"));
  ASSERT_TRUE(WaitFor([&] {
    WindowShot s = Shot();
    const std::string sentence = s.Text(5, 3, 36);
    if (s.Text(23, 16, 6) == "SCORE:" && sentence.find_first_not_of(' ') != std::string::npos &&
        sentence.find('?') == std::string::npos && sentence.find("NAME") == std::string::npos) {
      s.Keep("sentence.png");
      return true;
    }
    return false;
  })) << Shot().Text(5, 3, 36);
  // Then the four look-alikes to choose from.
  ASSERT_TRUE(WaitFor(
      [&] {
        WindowShot s = Shot();
        if (s.Text(5, 3, 36) == std::string(36, ' ') && s.Text(9, 3, 36) != std::string(36, ' ') &&
            s.Text(9, 3, 36).find('?') == std::string::npos) {
          s.Keep("choices.png");
          return true;
        }
        return false;
      },
      30))
      << Shot().Text(9, 3, 36);

  // Closing the window: the way out, with nothing to rank, status 0.
  Close();
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  pid = -1;
  EXPECT_EQ(*status, 0) << io.Read("err");
  EXPECT_EQ(io.Read("err"), "");
}

// The window destroyed by another X client (as `xdotool windowclose` does,
// with XDestroyWindow) in the middle of a sentence: a close for the game,
// which leaves through its way out with status 0 and says in the terminal
// what happened, instead of dying of Xlib's BadWindow error.
TEST_F(WindowEndToEnd, WindowDestroyedByAnotherClientIsAClose) {
  Start();
  ASSERT_NO_FATAL_FAILURE(WindowAtMenu());
  ASSERT_NO_FATAL_FAILURE(SignIn({"shift+e", "shift+d"}, "2"));
  ASSERT_TRUE(WaitFor([&] { return Shot().Text(23, 16, 6) == "SCORE:"; }));

  Display* d = server->Connection();
  XDestroyWindow(d, window);
  XSync(d, False);
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  pid = -1;
  const std::string err = io.Read("err");
  EXPECT_EQ(*status, 0) << err;
  EXPECT_EQ(err, "readsprint: the window was destroyed from outside the game; the game ended through its way out\n");
}

// A content file broken after the grade key: the window shows why the game
// stops, in the game's own frame, until the space bar; then status 1, and
// standard error has its line too.
TEST_F(WindowEndToEnd, BrokenContentFileIsShownInTheWindow) {
  folder.Write("MAST3.DAT", "10\r\n5,5,5\r\n5,5,5\r\n");  // ten groups announced, two there
  Start("--window");
  ASSERT_NO_FATAL_FAILURE(WindowAtMenu());
  ASSERT_NO_FATAL_FAILURE(SignIn({"shift+i", "shift+d", "shift+a"}, "3"));
  const std::string message = "Input past end: MAST3.DAT";
  ASSERT_TRUE(WaitFor([&] { return Shot().Text(5, 3, 36) == message + std::string(36 - message.size(), ' '); }))
      << Shot().Text(5, 3, 36) << "\n" << io.Read("err");
  WindowShot shot = Shot();
  EXPECT_EQ(shot.Text(25, 12, 17), " PRESS SPACE BAR ");
  EXPECT_EQ(shot.Cell(1, 2).code, 201);
  EXPECT_EQ(shot.Cell(5, 3).ink, kTextPalette[15]);
  // Still there a while later: it waits for the space bar.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(WaitExit(pid, 0).has_value());
  Type({"space"});
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  pid = -1;
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(io.Read("err"), message + "\n");
}

// A game log that cannot be written (a folder stands in its place): the
// game goes on, its report says this game could not go in the log, and
// when play ends the window says why on a screen of the game's own look
// until the space bar; then status 0, and standard error has its line.
TEST_F(WindowEndToEnd, AnUnwritableGameLogIsToldInTheWindow) {
  fs::create_directory(folder.path() / "PROGRESS.CSV");
  Start("--window");
  ASSERT_NO_FATAL_FAILURE(WindowAtMenu());
  ASSERT_NO_FATAL_FAILURE(SignIn({"shift+k", "shift+i", "shift+m"}, "1"));
  const auto look = [&] {
    const WindowShot shot = Shot();
    ScreenRows rows(26);
    for (int row = 1; row <= 25; ++row)
      for (char c : shot.Text(row, 1, 40)) rows[static_cast<std::size_t>(row)] += static_cast<unsigned char>(c);
    return rows;
  };
  const auto type = [&](const std::string& key) { Type({key == "Space" ? "space" : key}); };
  bool toldOnReport = false;
  const auto seen = [&](const ScreenRows& rows) {
    toldOnReport = toldOnReport || rows[12].find(U"THIS GAME COULD NOT GO IN THE LOG.") != std::u32string::npos;
  };
  ASSERT_TRUE(PlayGameToItsEnd(look, type, 0, 300, seen)) << "the game did not reach its end\n" << io.Read("err");
  EXPECT_TRUE(toldOnReport) << "the report did not say the game could not go in the log";
  EXPECT_FALSE(WaitExit(pid, 0).has_value()) << "the game went on past its log";
  Type({"3"});
  // The message wrapped into the frame's 36 columns.
  const std::string first = "Could not write the game log (Not a", second = "file): PROGRESS.CSV";
  ASSERT_TRUE(WaitFor(
      [&] {
        const WindowShot shot = Shot();
        if (shot.Text(23, 3, 36).find("PRESS SPACE BAR TO KEEP GOING") != std::string::npos ||
            shot.Text(25, 3, 36).find("PRESS SPACE BAR TO KEEP GOING") != std::string::npos)
          Type({"space"});  // a place in the table
        return shot.Text(5, 3, 36) == first + std::string(36 - first.size(), ' ') &&
               shot.Text(6, 3, 36) == second + std::string(36 - second.size(), ' ');
      },
      60))
      << Shot().Text(5, 3, 36) << "\n" << io.Read("err");
  EXPECT_EQ(Shot().Text(25, 12, 17), " PRESS SPACE BAR ");
  Type({"space"});
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  pid = -1;
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(io.Read("err"), "readsprint: " + first + " " + second + "\n");
}

// What stops the program before its window opens, though a display is
// named, is said in SDL's message box as well, which holds the program
// until the player closes it with Enter: no window of the game can open
// (here SDL's dummy driver refuses it), and a play folder that cannot be
// made.
TEST_F(WindowEndToEnd, WhatStopsTheStartIsToldInAMessageBox) {
  struct Case {
    std::vector<std::string> environment;
    int status;
    std::string error;
  } cases[] = {
      {{"SDL_VIDEODRIVER=dummy"}, 2, "readsprint: cannot open a window: no display (SDL video driver \"dummy\")"},
      {{"READSPRINT_HOME=/dev/null/readsprint"}, 1, "readsprint: cannot make the play folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> environment = {"DISPLAY=" + server->Name(), "WAYLAND_DISPLAY="};
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    pid = Spawn({RS_BINARY, "--window"}, environment, io.path());
    ASSERT_GT(pid, 0);
    Display* d = server->Connection();
    // The X server is the test's own: the one window shown is the box (it
    // names itself through _NET_WM_NAME only).
    auto shown = [&] {
      Window root = 0, parent = 0, *children = nullptr, found = 0;
      unsigned count = 0;
      XGrabServer(d);  // no window goes away between the query and the look
      if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && found == 0; ++i) {
          XWindowAttributes a{};
          if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
        }
      XUngrabServer(d);
      XFlush(d);
      if (children != nullptr) XFree(children);
      return found;
    };
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = shown()) != 0; })) << io.Read("err");
    EXPECT_FALSE(WaitExit(pid, 0).has_value()) << "the program did not wait for the box";
    // The box reads its keys once it has drawn itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"windowfocus", "--sync", std::to_string(box)});
    Xdotool({"key", "Return"});
    auto status = WaitExit(pid, 15);
    ASSERT_TRUE(status.has_value()) << "the box did not close";
    pid = -1;
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(io.Read("err").rfind(c.error, 0), 0u) << io.Read("err");
    // The box is gone before the next case looks for one.
    ASSERT_TRUE(WaitFor([&] { return shown() == 0; }));
  }
}

// F11 on an X server without a window manager (a kiosk): the window itself
// covers the 1280x1024 screen, the picture twice its size in the middle.
TEST_F(WindowEndToEnd, FullScreenWithoutAWindowManagerCoversTheScreen) {
  Start();
  window = FindWindow();
  ASSERT_NE(window, 0u) << io.Read("err");
  ASSERT_TRUE(WaitFor([&] { return MenuShown(); }));
  Xdotool({"windowfocus", "--sync", std::to_string(window)});
  Type({"F11"});
  ASSERT_TRUE(WaitFor([&] {
    WindowShot s = Shot();
    return s.Width() == 1280 && s.Height() == 1024 && MenuShown();
  })) << Shot().Width() << "x" << Shot().Height();
  WindowShot shot = Shot();
  EXPECT_EQ(shot.Text(5, 3, 35), "CHOOSE ACTION BY PRESSING A NUMBER,");
  EXPECT_EQ(shot.At(0, 0), MakePixel(0, 0, 0));         // black above the picture
  EXPECT_EQ(shot.At(640, 112 + 4), kTextPalette[5]);  // the frame's top edge, at scale 2
  Type({"6"});
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value());
  pid = -1;
  EXPECT_EQ(*status, 0);
}

// The time bar's length: the solid green cells of row 2.
int BarCells(const WindowShot& shot) {
  int cells = 0;
  for (int c = 1; c <= 40; ++c) {
    const ReadCell cell = shot.Cell(2, c);
    if (cell.ink == kTextPalette[2] && cell.paper == kTextPalette[2]) ++cells;
  }
  return cells;
}

// Hidden (as a desktop hides a minimised window), the window's game stands
// still: the sentence's time bar is where it was when the window comes back.
TEST_F(WindowEndToEnd, HiddenWindowStopsTheRound) {
  using Clock = std::chrono::steady_clock;
  Start();
  ASSERT_NO_FATAL_FAILURE(WindowAtMenu());
  ASSERT_NO_FATAL_FAILURE(SignIn({"shift+b", "shift+o"}, "2"));
  ASSERT_TRUE(WaitFor([&] { return Shot().Text(23, 16, 6) == "SCORE:" && BarCells(Shot()) > 0; }));

  // The bar's pace while the window is seen.
  const int first = BarCells(Shot());
  const auto firstAt = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int before = BarCells(Shot());
  const auto hiddenAt = Clock::now();
  const double cellsPerSecond = (first - before) / std::chrono::duration<double>(hiddenAt - firstAt).count();
  ASSERT_GT(cellsPerSecond, 0.5) << "the bar did not move";
  const std::string sentence = Shot().Text(5, 3, 36);

  Xdotool({"windowunmap", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Xdotool({"windowmap", "--sync", std::to_string(window)});
  WindowShot after = Shot();
  const double hiddenSeconds = std::chrono::duration<double>(Clock::now() - hiddenAt).count();
  // Running on, the bar would have lost about cellsPerSecond * 3 cells, or
  // the sentence would have gone with its phase.
  EXPECT_EQ(after.Text(5, 3, 36), sentence);
  EXPECT_GT(BarCells(after), 0);
  EXPECT_LT(before - BarCells(after), cellsPerSecond * hiddenSeconds / 3.0)
      << "before " << before << ", after " << BarCells(after) << ", " << cellsPerSecond << " cells/s";

  // And it runs on once seen again.
  const int shown = BarCells(after);
  EXPECT_TRUE(WaitFor([&] { return BarCells(Shot()) != shown; }, 5));
  Close();
  auto status = WaitExit(pid, 15);
  ASSERT_TRUE(status.has_value());
  pid = -1;
  EXPECT_EQ(*status, 0);
}

TEST_F(WindowEndToEnd, FrontEndOptions) {
  // With a display the window opens even without a terminal; the game
  // leaves by its menu's choice 6.
  Start();
  window = FindWindow();
  ASSERT_NE(window, 0u) << io.Read("err");
  ASSERT_TRUE(WaitFor([&] { return MenuShown(); }));
  Xdotool({"windowfocus", "--sync", std::to_string(window)});
  Type({"6"});
  auto status = WaitExit(pid, 15);
  pid = -1;
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);

  struct Case {
    std::string option;
    std::vector<std::string> env;
    std::string error;
  };
  const Case cases[] = {
      {"--window", {"DISPLAY=", "WAYLAND_DISPLAY="}, "readsprint: cannot open a window"},
      {"--window", {"DISPLAY=:999", "WAYLAND_DISPLAY="}, "readsprint: cannot open a window"},
      {"--terminal", Env(), "readsprint: standard input and output must be a terminal\n"},
      {"", {"DISPLAY=", "WAYLAND_DISPLAY="}, "readsprint: standard input and output must be a terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    test::TempFolder out;
    std::vector<std::string> argv = {RS_BINARY};
    if (!c.option.empty()) argv.push_back(c.option);
    EXPECT_EQ(RunToEnd(argv, c.env, out.path()), 2);
    const std::string err = out.Read("err");
    EXPECT_EQ(err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
}  // namespace rs
