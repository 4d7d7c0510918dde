#pragma once
// A class's play folder kept by a class server, which every computer and
// browser of the class plays into: the content files, the high-score
// table and the game log of the whole class. The game sees only this; the
// rules of the conversation with the server (versions of the table, ids of
// games, what waits on the device while the server cannot be reached) live
// behind it.
#include <functional>
#include <optional>
#include <string>

#include "shell/screen/GameState.h"

namespace rs {

class ClassFolder {
 public:
  virtual ~ClassFolder() = default;

  // The class's file `name` (a content file, HIGH.DAT or SETTINGS.DAT):
  // fresh from the server or, while it cannot be reached, the copy this
  // device read last; nullopt when the class has no such file.
  virtual std::optional<std::string> ReadFile(const std::string& name) = 0;

  enum class Save {
    kSaved,      // the changed table is the class's table now
    kUnchanged,  // the change left the table as it was
    kWaiting,    // the server cannot be reached or cannot store: nothing saved
  };
  // Changes the class's table with `change` and saves it, so that devices
  // saving at the same time keep each other's entries: `change` is called
  // on the table just read, and again on a fresh one whenever another save
  // came in between; it says whether it changed the table. Scores waiting
  // on this device go in first. On kSaved and kUnchanged `table` is the
  // class's table now.
  virtual Save ChangeTable(const std::function<bool(HighScoreTable&)>& change, HighScoreTable& table) = 0;
  // A score that reached the table read last while the table could not be
  // saved: it waits on this device and goes in with the next save.
  virtual void KeepScore(int grade, const Text& name, float score) = 0;

  // Sends the line of a finished game to the class's log: true when the
  // server has it, false when it waits on this device to be sent.
  virtual bool SendLogLine(const std::string& line) = 0;
  // Sends a finished game: its line of the log and then its lines of
  // MISSED.CSV (`missedLines`, none when empty), both under the game's one
  // id: true when the server has them, false when something of them waits
  // on this device to be sent.
  virtual bool SendGame(const std::string& line, const std::string& missedLines) = 0;
};

}  // namespace rs
