// Read Sprint in a web page: the same game, its play folder kept in the
// browser's IndexedDB, its content shipped with the page. Served by a class
// server, with a class's code from the page, it plays into the class's
// folder on the server instead: the device's copy of the class's files, and
// what waits to be sent, are kept in IndexedDB.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "classroom/ClassClient.h"
#include "classroom/ClassCode.h"
#include "console/Console.h"
#include "console/GameClock.h"
#include "shell/PlayFolder.h"
#include "shell/screen/Game.h"
#include "shell/screen/Transfer.h"
#include "web/ClassLine.h"
#include "web/WebPlatform.h"
#include "web/WebTransport.h"

namespace {

// Where the page's files stand in the program's file system.
constexpr const char* kPlayFolder = "/play";
constexpr const char* kShipped = "/shipped";
// The device's folder of each class: /classes/CODE.
constexpr const char* kClasses = "/classes";
// How often what waits for the class server is sent again while the game
// waits for a key.
constexpr rs::Time kSendAgainEvery = 10LL * 1'000'000'000LL;

EM_JS(void, JsFinished, (const char* problem), { Module.rsFinished(UTF8ToString(problem)); });

// The class's code the page was given: its length, -1 when the page
// plays on its own.
EM_JS(int, JsClassCode, (char* out, int size), {
  const code = Module.rsClassCode;
  if (typeof code !== "string" || !code) return -1;
  stringToUTF8(code, out, size);
  return lengthBytesUTF8(code);
});
// The class's name as this device has it, for the page's bar.
EM_JS(void, JsClassName, (const char* name), { if (Module.rsClassName) Module.rsClassName(UTF8ToString(name)); });
// The server has no class with the page's code: the page forgets it.
EM_JS(void, JsClassRefused, (), { if (Module.rsClassRefused) Module.rsClassRefused(); });
// The page's line about what waits for the class server, as plain text.
EM_JS(void, JsClassLine, (const char* line), { if (Module.rsSay) Module.rsSay(UTF8ToString(line), "class"); });

// The class's code from the page, read as a teacher may write it: nullopt
// outside a class, "" when the page's code is no code.
std::optional<std::string> PageClassCode() {
  char code[64] = {};
  const int length = JsClassCode(code, sizeof code);
  if (length < 0) return std::nullopt;
  if (length >= static_cast<int>(sizeof code)) return "";
  return rs::ReadClassCode(code).value_or("");
}

std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Playing into a class: the device's folder mounted from IndexedDB and
// filled from the server, which the game then plays in.
class ClassPlay {
 public:
  explicit ClassPlay(const std::string& code)
      : folder_(std::string(kClasses) + "/" + code), client_(transport_, code, Mounted(folder_)) {
    // A game or a score kept to be sent later is in IndexedDB before the
    // game goes on: a closed tab loses nothing.
    client_.changed = [] { rs::StoreFolderNow(); };
  }

  // Joins the class and reads its files; "" when the game can play, else
  // why not.
  std::string Start() {
    std::string why;
    switch (client_.JoinClass(why)) {
      case rs::ClassClient::Join::kJoined:
        if (!client_.FetchAll(why) && !client_.HasEveryFile()) return Sentence(why);
        break;
      case rs::ClassClient::Join::kWrongCode:
        JsClassRefused();
        return Sentence(why);
      case rs::ClassClient::Join::kRefused:
        return Sentence(why);
      case rs::ClassClient::Join::kUnreachable:
        // A class played in before plays on with this device's copies.
        if (!client_.HasEveryFile()) return Sentence(why);
        break;
    }
    JsClassName(client_.Name().c_str());
    client_.SendWaiting();
    ShowLine();
    if (::chdir(folder_.c_str()) != 0) return "Cannot enter the class's folder";
    return "";
  }

  void PlayIn(rs::Game& game, rs::WebScreen& screen) {
    game.classFolder = &client_;
    game.files.ReadThrough([this](const std::string& name) { return client_.ReadFile(name); });
    screen.SetBeforeKeyWait([this] {
      rs::StoreFolderSoon();
      ShowLine();
    });
    screen.SetIdleTask([this] { SendWaiting(); }, kSendAgainEvery);
  }

  void SendWaiting() {
    if (client_.Waiting() > 0) client_.SendWaiting();
    ShowLine();
  }

 private:
  // `folder`, made and filled from IndexedDB (before the client reads it).
  static const std::string& Mounted(const std::string& folder) {
    ::mkdir(kClasses, 0700);
    rs::MountStoredFolder(folder.c_str());
    return folder;
  }

  void ShowLine() {
    const int games = client_.WaitingGames();
    const std::string line = rs::ClassWaitingLine(games, client_.Waiting() - games, client_.LastProblem());
    if (line == shown_) return;
    shown_ = line;
    JsClassLine(line.c_str());
  }

  std::string folder_;
  rs::WebTransport transport_;
  rs::ClassClient client_;
  std::string shown_;
};

// The page's own play folder, in IndexedDB; "" when the game can play.
std::string SetUpOwnFolder() {
  rs::MountStoredFolder(kPlayFolder);
  rs::PlayFolderPlace place;
  place.current = "/";
  place.readsprintHome = kPlayFolder;
  place.home = "/";
  place.shipped = kShipped;
  try {
    rs::SetUpPlayFolder(place);
  } catch (const rs::PlayFolderError& e) {
    return e.what();
  }
  if (chdir(kPlayFolder) != 0) return "cannot enter the play folder";
  return "";
}

}  // namespace

int main() {
  const std::optional<std::string> code = PageClassCode();
  std::unique_ptr<ClassPlay> inClass;
  std::string problem;
  if (!code) {
    problem = SetUpOwnFolder();
  } else if (code->empty()) {
    JsClassRefused();
    problem = "No class has this code.";
  } else {
    inClass = std::make_unique<ClassPlay>(*code);
    problem = inClass->Start();
  }
  if (!problem.empty()) {
    JsFinished(problem.c_str());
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
  if (inClass) inClass->PlayIn(game, screen);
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
  if (inClass) inClass->SendWaiting();
  rs::StoreFolderNow();
  JsFinished(problem.c_str());
  return status;
}
