// Fuzzes the two loaders: the high-score file and the phrase bank (mast
// file and grade file), and the save of the high-score table.
//
// Input: one byte for the grade, one for the name's length (0 to 10), the
// name, then the bytes of MAST.DAT, GRADE.DAT and HIGH.DAT separated by
// "#%#". A file whose part is missing is not written, so it is not found.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "console/NumberForm.h"
#include "virtual/VirtualConsole.h"
#include "content/PhraseBank.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/Game.h"

namespace {

using namespace rs;
using rs::fuzz::Fail;

// An error passes when its text starts with one of these prefixes and holds no line feed; what
// follows the prefix is left open.
bool Allowed(const FileError& e) {
  static const char* const kPrefixes[] = {
      "File not found", "Input past end", "Not a whole number from -32768 to 32767 (",
      "Number too large (", "Too many groups (", "Too few groups (", "Negative count of ",
      "Too few noun phrases", "Too few verb phrases", "Too few prepositional phrases",
      "Phrase table too large (", "Too many phrases (", "Too few phrases (", "Not a score on line ",
      "Name too long on line ", "Too few entries on line ", "Line ends are LF, not CR LF, on line ",
      "File too large ("};
  for (const char* p : kPrefixes)
    if (e.error.rfind(p, 0) == 0) return e.error.find('\n') == std::string::npos;
  return false;
}

// Checks a loaded phrase table. Entries count from 1 and the groups lie end to end: when group 0
// has 2 nouns, 3 verbs and 2 prepositional phrases, group 1 must start at 8.
void CheckTable(const GameState& s) {
  if (s.GroupCount < 1 || s.GroupCount > kMaxGroups) Fail("group count out of range");
  int next = 1;
  for (int g = 0; g < s.GroupCount; ++g) {
    if (s.GroupStart[g] != next) Fail("groups not packed");
    if (s.NounCount[g] < 2 || s.VerbCount[g] < 2 || s.PrepCount[g] < 2) Fail("group too small");
    next += s.NounCount[g] + s.VerbCount[g] + s.PrepCount[g];
    // next is the first free entry, so next - 1 is the last one used.
    if (next - 1 > kMaxPhrases) Fail("table over 300 entries");
    if (s.Phrases[s.GroupStart[g]].rfind(s.PlayerName, 0) != 0) Fail("name phrase lost the name");
  }
  for (int i = 1; i < next; ++i)
    if (s.Phrases[i].size() > 255) Fail("phrase over 255 characters");
}

// Tells whether a name should come back unchanged from a line of the file. Separators, the end
// byte, outer blanks and an opening quote rule it out; an empty name is fine.
bool CleanName(const std::string& name) {
  if (name.empty()) return true;
  if (name.size() > 254 || name.front() == ' ' || name.front() == '"' || name.back() == ' ') return false;
  for (char c : name)
    if (c == ',' || c == '\r' || c == '\n' || c == '\0' || c == '\x1a') return false;
  return true;
}

// The table survives a save and a load, for names that a line can hold.
void SaveAndLoadAgain(Game& game) {
  // A copy, because the load below puts its result in the same table.
  const HighScoreTable before = game.st.HighScores;
  SaveHighScores(game);
  const std::string bytes = fuzz::ReadFile("HIGH.DAT");
  // Readers stop at the first end byte, so an earlier one would hide the entries after it.
  if (bytes.empty() || bytes.back() != '\x1a' || bytes.find('\x1a') != bytes.size() - 1)
    Fail("saved file does not end with one end byte");
  try {
    LoadHighScores(game);
  } catch (const FileError& e) {
    // A failed load is excused only when at least one saved name is not clean; grades count from
    // 1, slots from 0.
    for (int g = 1; g <= kGrades; ++g)
      for (int s = 0; s < kHighSlots; ++s)
        if (!CleanName(before.HighName[g][s])) return;  // such a name may put the file out of step
    Fail("saved table does not load: " + e.Report());
  }
  for (int g = 1; g <= kGrades; ++g)
    for (int s = 0; s < kHighSlots; ++s) {
      // One unclean name can shift everything after it, so comparing stops here; the entries
      // before it have been checked.
      if (!CleanName(before.HighName[g][s])) return;
      if (game.st.HighScores.HighName[g][s] != before.HighName[g][s]) Fail("name changed");
      if (StandardForm(game.st.HighScores.HighScore[g][s]) != StandardForm(before.HighScore[g][s]))
        Fail("score changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The remainder gives grades 1 to 6, matching GradeCount below: a byte of 7 gives grade 2.
  const int grade = static_cast<unsigned char>(all[0]) % 6 + 1;
  std::size_t nameLength = static_cast<unsigned char>(all[1]) % 11;
  if (nameLength > size - 2) nameLength = size - 2;
  const std::string name(all.substr(2, nameLength));
  std::string_view rest = all.substr(2 + nameLength);

  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t cut = rest.find("#%#");
    parts.push_back(rest.substr(0, cut));
    // The third part keeps any further separators as data. Input without a separator still gives
    // one part, so MAST.DAT is always written, if only as an empty file.
    if (cut == std::string_view::npos || parts.size() == 3) break;
    rest = rest.substr(cut + 3);
  }
  const char* names[3] = {"MAST.DAT", "GRADE.DAT", "HIGH.DAT"};
  // The folder outlives a single input, so files of the previous one must go first; otherwise a
  // missing part would be read from old data.
  for (const char* n : names) std::remove((fuzz::Folder() + "/" + n).c_str());
  for (std::size_t i = 0; i < parts.size(); ++i) fuzz::WriteFile(names[i], parts[i]);

  VirtualConsole vc;
  Game game(vc.console(), fuzz::Folder());
  game.st.PlayerName = name;
  game.st.Grade = static_cast<Int16>(grade);
  game.st.GradeCount = 6.0f;
  game.st.MastFileName = "MAST.DAT";
  game.st.GradeFileName = "GRADE.DAT";
  try {
    LoadPhraseBank(game);
  } catch (const FileError& e) {
    // A refused phrase bank is a normal outcome, but only with a known error. The table and save
    // checks are then skipped, as they need a complete load.
    if (!Allowed(e)) Fail("unexpected error " + e.Report());
    if (game.files.IsOpen()) game.files.CloseFile();
    return 0;
  }
  if (game.files.IsOpen()) Fail("a file stayed open");
  CheckTable(game.st);
  SaveAndLoadAgain(game);
  return 0;
}
