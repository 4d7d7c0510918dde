// One device of a class: the real game, on the virtual console and its
// clock, plays whole games into a class server through the game's own
// class client, as the installed game does (files read through the class,
// scores ranked into its table, games sent to its log). The browser tests
// of the teachers' pages use it to fill a class with real games quickly.
//
//   class_device HOST:PORT CODE NAME GRADE [GAMES [WRONG]]
//
// Plays GAMES games (default 1) of the child NAME in GRADE, answering the
// first WRONG sentences of each game wrongly (default 0) and the rest
// rightly. Prints each sentence shown on a line "shown: ...", then
// "games: N" and "waiting: N" (what could not reach the server).
// Exit status 0 when every game was played to its end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "classroom/ClassAddress.h"
#include "classroom/ClassClient.h"
#include "classroom/NativeTransport.h"

namespace {

bool RowHas(const rs::test::VirtualGame& vg, int row, const std::string& text) {
  return vg.vc.Row(row).find(text) != std::string::npos;
}

std::string Trimmed(std::string s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::fprintf(stderr, "usage: class_device HOST:PORT CODE NAME GRADE [GAMES [WRONG]]\n");
    return 2;
  }
  const std::string where = argv[1];
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) return 2;
  rs::ClassAddress address;
  address.host = where.substr(0, colon);
  address.port = std::atoi(where.c_str() + colon + 1);
  address.code = argv[2];
  const std::string name = argv[3];
  const std::string grade = argv[4];
  const int games = argc > 5 ? std::atoi(argv[5]) : 1;
  const int wrong = argc > 6 ? std::atoi(argv[6]) : 0;

  using rs::test::kMs;
  rs::test::VirtualGame vg;
  rs::NativeTransport transport(address);
  rs::ClassClient client(transport, address.code, (vg.folder.path() / "class").string());
  vg.game.classFolder = &client;
  vg.game.files.ReadThrough([&client](const std::string& file) { return client.ReadFile(file); });

  int played = 0, sentence = 0;
  bool signedIn = false;
  vg.vc.SetIdleHandler([&] {
    const rs::GameState& s = vg.st();
    auto type = [&](const std::string& keys) {
      for (char k : keys) vg.vc.TypeIn(50 * kMs, std::string(1, k));
    };
    if (RowHas(vg, 4, "CONGRATULATIONS! YOUR SCORE OF")) {
      type(" ");
    } else if (RowHas(vg, 5, "CHOOSE WHAT YOU WANT TO DO NOW...")) {
      ++played;
      sentence = 0;
      type(played < games ? "1" : "3");
    } else if (s.FrameColour == 9) {
      type(" ");
    } else if (RowHas(vg, 10, "1----EXPLAIN THE KEYBOARD")) {
      type(signedIn ? "6" : "3");
    } else if (RowHas(vg, 5, "WHAT IS YOUR FIRST NAME?") && !RowHas(vg, 7, "WHAT GRADE")) {
      signedIn = true;
      type(name + "\r");
    } else if (RowHas(vg, 7, "WHAT GRADE ARE YOU IN?")) {
      type(grade);
    } else if (vg.vc.Row(25).find(" PRESS SPACE BAR TO KEEP GOING ") != std::string::npos) {
      std::string shown;
      for (int row = 3; row <= 8; ++row) {
        const std::string line = Trimmed(vg.vc.Row(row).substr(2, 36));
        const bool text = std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; });
        if (text && !line.empty()) shown += (shown.empty() ? "" : " ") + line;
      }
      std::printf("shown: %s\n", shown.c_str());
      type(" ");
    } else if (vg.vc.Screen().At(9, 3).code != ' ') {
      const int box = sentence++ < wrong ? (s.CorrectBox + 1) % 4 : s.CorrectBox;
      type(std::string(1, static_cast<char>('1' + box)));
    }
  });
  const rs::test::Outcome out = vg.RunProgram();
  if (out.kind != rs::test::Outcome::kProgramEnd) {
    std::fprintf(stderr, "class_device: the game stopped: %s\n", out.report.c_str());
  }
  std::printf("games: %d\nwaiting: %d\n", played, client.SendWaiting());
  return out.kind == rs::test::Outcome::kProgramEnd && played == games ? 0 : 1;
}
