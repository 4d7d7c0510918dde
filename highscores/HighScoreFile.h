#pragma once
// HIGH.DAT: six grades by five entries of name and score, lowest first.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen/Game.h"

namespace rs {

// Reads the whole table from HIGH.DAT in the game's folder. HIGH.DAT that
// is a link of another user is refused, as a save would refuse it.
void LoadHighScores(Game& g);
// Writes the whole table to HIGH.DAT. The old file stays whole until the
// new one is complete on disk.
void SaveHighScores(Game& g);

// How SaveHighScoresWith ended.
enum class TableSave {
  kSaved,       // the changed table is in place
  kUnchanged,   // the change left the table as it was: nothing written
  kUnreadable,  // the table on disk cannot be read: it was not written over
  kBusy,        // other saves kept taking their turn first: nothing written
};

// Changes the table on disk with `change` and saves it, so that games
// saving at the same time (other computers on the same share, even where
// the folder lock does nothing) keep each other's entries: the table is
// read, changed and written under a new name beside it; it takes the old
// table's place only when that is still the one read (its size, time and
// bytes), and only one save can take the place of each version of the
// table; otherwise it starts again from the fresh table. A missing table
// is made again from the one in memory. On kSaved and kUnchanged the
// table in memory is the one on disk. Throws FileError when the new file
// cannot be written.
TableSave SaveHighScoresWith(Game& g, const std::function<bool(HighScoreTable&)>& change);

// The table read from the bytes of a whole HIGH.DAT by the same strict
// reader as LoadHighScores (every grade): nothing when it reads whole, else
// the error the game reports (a class server checks each table it is sent).
std::optional<FileError> ReadHighScoreBytes(std::string_view bytes, HighScoreTable& table);
// The bytes of HIGH.DAT holding `table` (every grade), as the game saves it.
std::string HighScoreBytes(const HighScoreTable& table);

// A score kept aside while the table could not be changed, in a file
// HIGH-NAME-YYYYMMDD-HHMMSS.DAT of the play folder (NAME of capitals,
// digits and '_' only): the grade, the name and the score, a line each.
struct KeptScore {
  std::string file;
  int grade = 0;
  Text name;
  float score = 0.0f;
};

// Whether `name` is the name of a file of kept scores.
bool IsKeptScoreName(const std::string& name);
// Keeps the score aside; returns the file's name. Throws FileError.
std::string KeepScoreAside(Game& g, int grade, const Text& name, float score);
// The scores kept aside in `folder`; files that cannot be read are passed over.
std::vector<KeptScore> ReadKeptScores(const std::string& folder);
// Removes their files, once the table holds them.
void RemoveKeptScores(const std::string& folder, const std::vector<KeptScore>& kept);

// The reader of LoadHighScores without the throw: reads `grades` grades of
// HIGH.DAT into `table` and returns why the file was refused (the error
// the game reports, with its line), or nothing when it was read whole. The
// file is closed either way. `seen` is called after each name and each
// score taken, in the order of the file.
std::optional<FileError> ReadHighScoreFile(DataFiles& f, int grades, HighScoreTable& table,
                                           const ItemSeen& seen = {});

}  // namespace rs
