#pragma once
// Shared helpers of the tests: a game on the virtual console in a folder
// of its own, and ways to run screens until they hand control on.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "virtual/VirtualConsole.h"
#include "shell/screen/Game.h"

namespace rs::test {

constexpr Time kMs = kNanosPerMilli;

// A fresh temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  // Copies the shipped data files into the folder.
  void CopyShippedData() const;

 private:
  std::filesystem::path path_;
};

// How a run ended.
struct Outcome {
  enum Kind { kReturned, kTransfer, kProgramEnd, kScriptEnded, kFileError } kind = kReturned;
  Entry to = Entry::kMainMenu;
  int status = 0;
  std::string report;
};

// A game on the virtual console, playing in a temporary folder.
struct VirtualGame {
  VirtualGame();
  TempFolder folder;
  VirtualConsole vc;
  Game game;
  GameState& st() { return game.st; }
  // The state start-up leaves (36-blank line, 60 wpm), without the frame.
  void StartUpState();
  // Runs `body`, catching the ways control can leave it.
  Outcome Run(const std::function<void()>& body);
  // Runs the program from start-up (or from an entry) until it ends or waits
  // for a key the script does not give.
  Outcome RunProgram();
  Outcome RunFrom(Entry entry);
  // Each entry the program passed through in the last Run (main menu,
  // way out, new game, round, ...), in order.
  std::vector<Entry> entries;
};

// A text the screen must show grey on black at (row, column), with
// nothing else inside the frame on its row (columns 3 to 38).
struct ScreenLine {
  int row, column;
  const char* text;
};
void ExpectScreenLines(const TextScreen& screen, const std::vector<ScreenLine>& lines);

// Fills the phrase bank straight into the state: per group its noun (the
// name phrase is added first), verb and prepositional phrases.
struct PhraseGroup {
  std::vector<std::string> nouns, verbs, preps;
};
void SetPhraseBank(GameState& s, const std::vector<PhraseGroup>& groups);

// Sound requests of one frequency in the log.
int CountTones(const std::vector<SoundRequest>& log, int frequency);

}  // namespace rs::test
