#pragma once
// Playing into a class server's folder: the class's rules for every
// device, written once (the installed game and the web page send their
// requests differently, through a Transport).
//
// - Files are read from the server, and a copy of each is kept in the
//   device's folder of the class, to play on with while the server cannot
//   be reached.
// - A high score is ranked into the table as the server has it and saved
//   with the version it was ranked against; when another device saved in
//   between, the table is read and ranked again.
// - A finished game's log line, and its lines of MISSED.CSV, are kept on
//   the device before they are sent, under one id made on the device, so
//   that a retry never doubles them.
// - What the server cannot take now (games, scores) waits in the device's
//   folder, survives the program's end, and is sent when the server is
//   back: by SendWaiting, which every save calls first.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "classroom/Transport.h"
#include "shell/screen/ClassFolder.h"

namespace rs {

class ClassClient : public ClassFolder {
 public:
  // `code`: the class's code; `folder`: the device's folder of the class
  // (made when missing), which keeps the files' copies and what waits.
  ClassClient(Transport& transport, std::string code, std::string folder);

  enum class Join { kJoined, kWrongCode, kUnreachable, kRefused };
  // Asks the server for the class's name (kept on the device, for playing
  // on while the server cannot be reached). `why`: the server's one line,
  // or why it cannot be reached.
  Join JoinClass(std::string& why);
  // The class's name ("" until known).
  std::string Name() const;
  // Reads every file of the class from the server into the device's folder;
  // false (with `why`) when the server cannot be reached or refuses.
  bool FetchAll(std::string& why);
  // Whether every file the game reads has a copy on the device.
  bool HasEveryFile() const;

  // Sends the games and the scores that wait on the device; the number of
  // them still waiting afterwards.
  int SendWaiting();
  // How many games and scores wait on the device now.
  int Waiting() const;
  // How many of them are games.
  int WaitingGames() const;
  // Why the last request that failed failed ("" after one that went through).
  std::string LastProblem() const;

  // Called after every change of the device's folder (the web page stores
  // it then) and of what waits.
  std::function<void()> changed;

  // ClassFolder
  std::optional<std::string> ReadFile(const std::string& name) override;
  Save ChangeTable(const std::function<bool(HighScoreTable&)>& change, HighScoreTable& table) override;
  void KeepScore(int grade, const Text& name, float score) override;
  bool SendLogLine(const std::string& line) override;
  bool SendGame(const std::string& line, const std::string& missedLines) override;

  // A new id for a game or a save: 26 letters of the class code's alphabet
  // from 128 random bits.
  static std::string NewId();

 private:
  struct WaitingScore {
    std::string file;
    int grade = 0;
    Text name;
    float score = 0.0f;
  };

  std::string Api(const std::string& rest) const;
  HttpAnswer Get(const std::string& rest);
  // Stores `bytes` as the device's file `name` whole; false when it cannot.
  bool Store(const std::string& name, const std::string& bytes);
  std::optional<std::string> Load(const std::string& name) const;
  void Remove(const std::string& name);
  std::vector<std::string> WaitingFiles(const std::string& prefix) const;
  std::vector<WaitingScore> WaitingScores() const;
  // Sends one waiting game: true when the server has it (or refused it for
  // good: then it is kept aside under REFUSED-).
  bool SendWaitingGame(const std::string& file);
  // Sends the missed sentences of one game that wait; like SendWaitingGame.
  // `reachable`: false when it waits because the server cannot be reached
  // or cannot store now.
  bool SendWaitingMissed(const std::string& file, bool& reachable);
  // Sends what waits of the games, in the order they were played, each
  // game's line before its missed sentences; false when the server cannot
  // be reached (the rest waits). Missed sentences the server does not
  // take now wait without holding up the games after them.
  bool SendWaitingGames();
  // The missed sentences that wait without their game's line (sent).
  std::vector<std::string> MissedWithoutGame() const;
  Save ChangeTableLocked(const std::function<bool(HighScoreTable&)>& change, HighScoreTable& table);
  void Note(const HttpAnswer& answer);
  void Changed();

  Transport& transport_;
  std::string code_;
  std::string folder_;
  std::string name_;
  std::string problem_;
  // While the server could not be reached a moment ago, files are read
  // from the device's copies without asking it again (a network that is
  // down costs seconds a request): until this time on the steady clock.
  std::chrono::steady_clock::time_point askAgain_{};
  mutable std::recursive_mutex mutex_;
};

}  // namespace rs
