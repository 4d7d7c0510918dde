// Two computers of one class, each the real program in a real terminal,
// playing into one class server (the real one, on 127.0.0.1): both games
// reach the class's log and both scores its table; a game finished while
// the server is down waits on its computer and arrives once the server is
// back, once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "TerminalPane.h"
#include "classroom/ClassAddress.h"
#include "classroom/NativeTransport.h"
#include "highscores/HighScoreFile.h"

namespace rs {
namespace {

#ifdef RS_SERVER_BINARY

// The class server as a process of its own, on a data folder that outlives it.
class ServerProcess {
 public:
  ServerProcess(const fs::path& data, const fs::path& site, int port = 0) {
    const std::string out = (data / ("server-" + std::to_string(++runs_) + ".out")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<std::string> argv = {RS_SERVER_BINARY, "--listen", "127.0.0.1:" + std::to_string(port),
                                           "--data", data.string(), "--site", site.string()};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    static const std::regex serving("serving (http://127\\.0\\.0\\.1:([0-9]+))/");
    WaitFor([&] {
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      std::smatch m;
      if (!std::regex_search(s, m, serving)) return false;
      url_ = m[1];
      port_ = std::stoi(m[2]);
      return true;
    });
  }
  ~ServerProcess() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::string& Url() const { return url_; }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
  int port_ = 0;
  static inline int runs_ = 0;
};

std::string ServerCommand(const fs::path& data, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {RS_SERVER_BINARY, "--data", data.string()};
  argv.insert(argv.end(), more.begin(), more.end());
  const Finished run = RunCommand(argv);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A computer of the class: its own home, configuration and state folders.
struct Computer {
  explicit Computer(const std::string& address) {
    for (const char* sub : {"home", "config", "state"}) fs::create_directories(folder.path() / sub);
    environment = {"HOME=" + (folder.path() / "home").string(),
                   "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
                   "XDG_STATE_HOME=" + (folder.path() / "state").string(), "XDG_DATA_HOME=/nonexistent"};
    args = {"--class", address, "--terminal"};
  }
  test::TempFolder folder;
  std::vector<std::string> environment;
  std::vector<std::string> args;
};

// Signs in as `name` in grade 1 and plays a game to its end, the first
// four answers right (a score for the table).
void PlayAndLeave(const Pane& pane, const std::string& name, const std::function<void()>& beforeTheEnd = {}) {
  ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }, 30));
  pane.Keys("3");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT IS YOUR FIRST NAME?"); }));
  pane.Keys(name);
  pane.Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return pane.Contains(U"WHAT GRADE ARE YOU IN?"); }));
  pane.Keys("1");
  if (beforeTheEnd) beforeTheEnd();
  if (!PlayGameToItsEnd(pane, 4)) {
    std::string shown;
    for (const std::u32string& line : pane.Lines())
      for (char32_t c : line) shown += c < 0x80 ? static_cast<char>(c) : '#';
    FAIL() << "the game did not reach its end:\n" << shown;
  }
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ClassInTheTerminal, TwoComputersPlayIntoOneClassAndNothingIsLostWhileTheServerIsDown) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  test::TempFolder data, site;
  const std::string made = ServerCommand(data.path(), {"--new-class", "4B"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made, m, std::regex("Class code: ([0-9A-Z]{8})"))) << made;
  const std::string code = m[1];
  auto server = std::make_unique<ServerProcess>(data.path(), site.path());
  ASSERT_FALSE(server->Url().empty()) << "the server did not start";
  const int port = server->Port();
  const std::string address = server->Url() + "/c/" + code;
  std::string why;
  NativeTransport transport(*ReadClassAddress(address, why));
  {
    // A table that a few right answers enter.
    HighScoreTable low;
    for (int grade = 1; grade <= kGrades; ++grade)
      for (int slot = 0; slot < kHighSlots; ++slot) {
        low.HighName[grade][slot] = "START" + std::to_string(slot);
        low.HighScore[grade][slot] = static_cast<float>(10 * (slot + 1));
      }
    const HttpAnswer put = transport.Send("PUT", "/api/class/" + code + "/file/HIGH.DAT",
                                          {{"X-Version", "1"}, {"X-Save-Id", "lowtable01"}}, HighScoreBytes(low));
    ASSERT_EQ(put.status, 200) << put.body;
  }

  // The first computer plays a whole game into the class.
  Computer ann(address);
  {
    Pane pane(ann.folder, 80, 30, ann.args, ann.environment);
    PlayAndLeave(pane, "ANN");
    pane.Keys("3");
    ASSERT_TRUE(WaitFor(
        [&] {
          if (pane.Contains(U"PRESS SPACE BAR TO KEEP GOING")) pane.Keys("Space");
          return pane.Ended();
        },
        60));
    EXPECT_EQ(pane.Status(), 0);
  }
  // The class is remembered: the second start needs no address.
  EXPECT_EQ(ann.folder.Read("config/readsprint/class"), address + "\n");

  // The second computer's game ends while the server is down.
  Computer ben(address);
  {
    Pane pane(ben.folder, 80, 30, ben.args, ben.environment);
    PlayAndLeave(pane, "BEN", [&] { server->Stop(); });
    pane.Keys("3");
    bool keptForLater = false;
    ASSERT_TRUE(WaitFor(
        [&] {
          keptForLater = keptForLater || pane.Contains(U"NOW: YOUR SCORE IS KEPT FOR LATER.");
          if (pane.Contains(U"PRESS SPACE BAR TO KEEP GOING")) pane.Keys("Space");
          return pane.Ended();
        },
        60));
    EXPECT_TRUE(keptForLater);
    EXPECT_EQ(pane.Status(), 0);
  }
  std::string log = ServerCommand(data.path(), {"--log", code});
  EXPECT_EQ(Count(log, ",ANN,"), 1) << log;
  EXPECT_EQ(Count(log, ",BEN,"), 0) << log;

  // Started again while the server is still down, the game plays on with
  // the class's files kept on the computer, and says at its end what waits.
  {
    Pane pane(ben.folder, 80, 30, {"--terminal"}, ben.environment);
    ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }, 30));
    pane.Keys("6");
    ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }, 30));
    EXPECT_EQ(pane.Status(), 0);
    // The terminal's text as written, long lines joined again.
    const std::string text = pane.Tmux({"capture-pane", "-p", "-J", "-t", "g"});
    EXPECT_NE(text.find("the game plays on with the class's files on this computer"), std::string::npos) << text;
    EXPECT_NE(text.find("readsprint: 2 games and scores wait on this computer for the class server"),
              std::string::npos)
        << text;
  }

  // The server is back; the second computer starts again (with its
  // remembered class, no address given) and sends what waited.
  server = std::make_unique<ServerProcess>(data.path(), site.path(), port);
  ASSERT_FALSE(server->Url().empty());
  {
    Pane pane(ben.folder, 80, 30, {"--terminal"}, ben.environment);
    ASSERT_TRUE(WaitFor([&] { return MenuShown(pane); }, 30));
    pane.Keys("6");
    ASSERT_TRUE(WaitFor([&] { return pane.Ended(); }, 30));
  }
  log = ServerCommand(data.path(), {"--log", code});
  EXPECT_EQ(Count(log, ",ANN,"), 1) << log;
  EXPECT_EQ(Count(log, ",BEN,"), 1) << log;
  // Both scores in the class's table, each once.
  const HttpAnswer table = transport.Send("GET", "/api/class/" + code + "/file/HIGH.DAT", {}, "");
  EXPECT_EQ(table.status, 200);
  EXPECT_EQ(Count(table.body, "ANN\r\n"), 1) << table.body;
  EXPECT_EQ(Count(table.body, "BEN\r\n"), 1) << table.body;
}

#else
TEST(ClassInTheTerminal, NeedsTheClassServer) { GTEST_SKIP() << "built without the class server"; }
#endif

}  // namespace
}  // namespace rs
