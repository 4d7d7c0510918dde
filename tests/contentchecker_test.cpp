// The content checker: the shipped content passes it; each kind of fault,
// written into a small folder that is otherwise playable, is found with
// its file, line and level; the measures it reports.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/checker/Checks.h"
#include "content/checker/ContentChecker.h"
#include "virtual/VirtualConsole.h"
#include "content/FamiliarWords.h"
#include "content/checker/ContentChecker.h"
#include "game/lines/LineWrap.h"
#include "highscores/HighScoreFile.h"
#include "shell/screen/GameRules.h"

namespace rs {
namespace {

using test::TempFolder;
using Level = CheckFinding::Level;

// The last line gets its CR LF as well, so a file built here ends cleanly unless a test adds bytes
// after it.
std::string Lines(const std::vector<std::string>& lines) {
  std::string file;
  for (const auto& line : lines) file += line + "\r\n";
  return file;
}

std::string FreshHighFile() {
  std::string file;
  for (int g = 1; g <= 6; ++g)
    file += "WORST\r\n 600 \r\nFOURTH\r\n 700 \r\nTHIRD\r\n 800 \r\nSECOND\r\n 900 \r\nBEST\r\n 1000 \r\n";
  return file + "\x1a";
}

// The order is the one a grade file needs for the counts 2,2,2: noun phrases at indexes 0 and 1,
// verb phrases at 2 and 3, place phrases at 4 and 5. Index i is line i + 1 of a file that holds
// this group alone.
const std::vector<std::string> kGroup = {"THE CAT", "THE DOG", "RUNS", "HOPS", "IN THE SUN", "ON THE MAT"};

// One line for each finding, as in "KEY2.DAT:0 error: ...". Tests search this text as well as
// print it on failure, so a change of form here can break them.
std::string AllText(const CheckReport& report) {
  std::string text;
  for (const auto& f : report.findings)
    text += f.file + ":" + std::to_string(f.line) + (f.level == Level::kError ? " error: " : " warning: ") +
            f.message + "\n";
  return text;
}

// A folder of content the game can play: one group per grade.
void WritePlayableFolder(const TempFolder& folder) {
  folder.Write("HIGH.DAT", FreshHighFile());
  for (int g = 1; g <= 6; ++g) {
    folder.Write("MAST" + std::to_string(g) + ".DAT", "1\r\n2,2,2\r\n");
    folder.Write("GRADE" + std::to_string(g) + ".DAT", Lines(kGroup));
  }
  // The page loops run to the game's own constants, so the folder stays complete if the number of
  // help pages changes.
  for (int p = 1; p <= kKeyboardPages; ++p) folder.Write("KEY" + std::to_string(p) + ".DAT", Lines({"PRESS THE SPACE BAR."}));
  for (int p = 1; p <= kRulesPages; ++p) folder.Write("RULE" + std::to_string(p) + ".DAT", Lines({"READ THE SENTENCE."}));
}

TEST(ContentChecker, ShippedContentHasNoErrors) {
  // RS_SOURCE_DIR is a string literal that the compiler joins to "/data", so the test reads the
  // source tree whatever folder it is run from.
  const CheckReport report = CheckFolder(RS_SOURCE_DIR "/data");
  EXPECT_EQ(report.Errors(), 0) << AllText(report);
  ASSERT_EQ(report.grades.size(), 6u);
  // A grade is analysed only when the game's readers can load it; the refusal text says why one
  // was not.
  for (const auto& g : report.grades) EXPECT_TRUE(g.analysed) << "grade " << g.grade << ": " << g.refusal;
}

// The longest sentence is measured with a ten-letter name, longer than either noun phrase here.
// RUNS and HOPS are equally long, and so are the two place phrases; the expected sentence has the
// first of each pair.
TEST(ContentChecker, PlayableFolderHasNoErrorsAndItsFigures) {
  TempFolder folder;
  WritePlayableFolder(folder);
  const CheckReport report = CheckFolder(folder.str());
  EXPECT_EQ(report.Errors(), 0) << AllText(report);
  ASSERT_EQ(report.grades.size(), 6u);
  for (const auto& g : report.grades) {
    EXPECT_TRUE(g.analysed);
    EXPECT_EQ(g.groups, 1);
    EXPECT_EQ(g.distinctSentences, 3 * 2 * 2);  // the name and two nouns, two verbs, two preps
  }
  // Grade 1's group 4 does not exist here, so the name stands alone.
  EXPECT_EQ(report.grades[0].longest, "ABCDEFGHIJ RUNS IN THE SUN.");
  // Too few sentences for a grade: a warning, not an error.
  EXPECT_GT(report.Warnings(), 0);
}

// One fault written into the playable folder, and the finding it must give.
struct FaultCase {
  // Shown by SCOPED_TRACE when the row fails, so it should tell the row apart from its neighbours.
  const char* what;
  // Applied in order over the playable folder, after it has been written in full. A row that
  // changes the counts in a MAST file usually has to bring a matching GRADE file, or a second
  // fault appears beside the one meant.
  std::vector<std::pair<std::string, std::optional<std::string>>> files;  // no bytes: the file is removed
  // An empty name means that no finding is looked for; such a row only checks that there are no
  // errors.
  const char* file;
  // Counted from 1; 0 stands for the file as a whole, as when it is missing.
  int line;
  Level level;
  // Any part of the message will do, so a row can pin just the words that matter.
  const char* words;
  bool noErrors = false;  // the fault is worth a warning only
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The number keeps the phrases different from one another, so a long list tests a limit without
// also giving duplicate phrases.
std::vector<std::string> Numbered(const std::string& stem, int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(stem + " " + std::to_string(i));
  return lines;
}

// The vector is taken by value, so kGroup itself is never changed and calls can be nested to
// replace two lines. The index counts from 0 and is not checked: it must be less than the number
// of lines, and the finding then belongs to line at + 1.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t at, const std::string& line) {
  lines[at] = line;
  return lines;
}

// Replaces one line of the fresh file, counted from 1 as the findings count them; line must be
// from 1 to 60. The text is given without a line end.
std::string HighWithLine(int line, const std::string& text) {
  std::string file = FreshHighFile();
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = file.find("\r\n", start) + 2;
  // Only the characters up to the next CR LF are replaced, so the line end stays and later lines
  // keep their numbers.
  return file.replace(start, file.find("\r\n", start) - start, text);
}

// Grade 4, group 1: the name phrase is the name and "'S SCHOOLMATE".
std::string SchoolmateGroups() {
  return Lines({"THE CAT", "THE DOG", "RUNS", "HOPS", "IN THE SUN", "ON THE MAT",  //
                "THE DOG", "THE CAT", "WAVES", "SMILES", "AT THE BACK OF THE GREEN SCHOOL BUS TODAY", "IN THE HALL"});
}

// Each row starts again from the playable folder, so its fault stands among files that are
// otherwise in order. Rows on either side of a limit come in pairs where the level changes: a help
// line of 38 characters is an error, while one of 37 is only a warning. When a limit or a message
// changes, the line number and the words of its row have to change with it.
std::vector<FaultCase> FaultCases() {
  return {
      {"a missing help page", {{"KEY3.DAT", std::nullopt}}, "KEY3.DAT", 0, Level::kError, "file not found"},
      {"a missing grade file", {{"GRADE2.DAT", std::nullopt}}, "GRADE2.DAT", 0, Level::kError, "file not found"},
      {"a file name in small letters",
       {{"RULE2.DAT", std::nullopt}, {"rule2.dat", Lines({"READ."})}},
       "RULE2.DAT", 0, Level::kError, "written in capitals"},
      {"twelve groups", {{"MAST1.DAT", "12\r\n" + Repeat("2,2,2\r\n", 12)}},
       "MAST1.DAT", 1, Level::kError, "1 to 11 groups"},
      {"no group", {{"MAST1.DAT", "0\r\n"}}, "MAST1.DAT", 1, Level::kError, "1 to 11 groups"},
      {"one verb phrase",
       {{"MAST1.DAT", "1\r\n2,1,2\r\n"}, {"GRADE1.DAT", Lines({"THE CAT", "THE DOG", "RUNS", "IN THE SUN", "ON THE MAT"})}},
       "MAST1.DAT", 2, Level::kError, "has 1 verb phrase"},
      {"no noun phrase besides the name",
       {{"MAST2.DAT", "1\r\n0,2,2\r\n"}, {"GRADE2.DAT", Lines({"RUNS", "HOPS", "IN THE SUN", "ON THE MAT"})}},
       "MAST2.DAT", 2, Level::kError, "no noun phrase"},
      {"a negative count", {{"MAST1.DAT", "1\r\n2,2,-2\r\n"}}, "MAST1.DAT", 2, Level::kError, "negative"},
      {"a phrase table of 301 entries",
       {{"MAST1.DAT", "1\r\n100,100,100\r\n"},
        {"GRADE1.DAT", Lines(Numbered("THE CAT", 100)) + Lines(Numbered("RUNS", 100)) +
                           Lines(Numbered("ON MAT", 100))}},
       "MAST1.DAT", 1, Level::kError, "at most 300"},
      {"301 phrases in a grade file", {{"GRADE1.DAT", Lines(kGroup) + Lines(Numbered("MORE", 295))}},
       "GRADE1.DAT", 301, Level::kError, "at most 300 phrases"},
      {"a mast file that ends early", {{"MAST1.DAT", "2\r\n2,2,2\r\n"}},
       "MAST1.DAT", 2, Level::kError, "Input past end"},
      {"a count that is no number", {{"MAST1.DAT", "1\r\n2,TWO,2\r\n"}}, "MAST1.DAT", 2, Level::kError, "not a number"},
      {"a count that is no whole number", {{"MAST1.DAT", "1\r\n2,2.5,2\r\n"}},
       "MAST1.DAT", 2, Level::kError, "Not a whole number"},
      {"counts after the table", {{"MAST1.DAT", "1\r\n2,2,2\r\n7,7,7\r\n"}},
       "MAST1.DAT", 3, Level::kWarning, "ignored", true},
      {"a phrase too few", {{"GRADE1.DAT", Lines({"THE CAT", "THE DOG", "RUNS", "HOPS", "IN THE SUN"})}},
       "GRADE1.DAT", 5, Level::kError, "calls for 6"},
      {"a phrase too many", {{"GRADE1.DAT", Lines(kGroup) + Lines({"UNDER THE BED"})}},
       "GRADE1.DAT", 7, Level::kError, "never used"},
      {"a comma outside double quotes", {{"GRADE1.DAT", Lines(With(kGroup, 0, "THE CAT,THE BIG CAT"))}},
       "GRADE1.DAT", 1, Level::kWarning, "double quotes"},
      {"a quoted phrase with a comma", {{"GRADE1.DAT", Lines(With(kGroup, 2, "\"RUNS, THEN STOPS\""))}},
       "", 0, Level::kError, "", true},
      {"the same verb phrase twice", {{"GRADE1.DAT", Lines(With(kGroup, 3, "RUNS"))}},
       "GRADE1.DAT", 4, Level::kError, "already a verb phrase of group 0 (line 3)"},
      {"the same quoted phrase twice",
       {{"GRADE1.DAT", Lines(With(With(kGroup, 2, "\"RUNS, HOPS\""), 3, "\"RUNS, HOPS\""))}},
       "GRADE1.DAT", 4, Level::kError, "already a verb phrase"},
      {"an empty line", {{"GRADE1.DAT", Lines({"THE CAT", "", "THE DOG", "RUNS", "HOPS", "IN THE SUN", "ON THE MAT"})}},
       "GRADE1.DAT", 2, Level::kError, "empty phrase"},
      {"blanks after the last line", {{"GRADE1.DAT", Lines(kGroup) + "   "}},
       "GRADE1.DAT", 7, Level::kError, "Input past end"},
      {"a double quote never closed", {{"GRADE1.DAT", Lines(With(kGroup, 5, "\"ON THE MAT"))}},
       "GRADE1.DAT", 6, Level::kError, "never closed"},
      {"a phrase of 300 characters", {{"GRADE1.DAT", Lines(With(kGroup, 4, Repeat("AB ", 100)))}},
       "GRADE1.DAT", 5, Level::kError, "255 characters"},
      {"a sentence too long",
       {{"GRADE3.DAT", Lines(With(kGroup, 4, "IN THE MIDDLE OF THE LONG AND WINDING ROAD TO THE LITTLE TOWN"))}},
       "GRADE3.DAT", 5, Level::kError, "does not fit"},
      {"no blank to break the line at",
       {{"GRADE3.DAT", Lines(With(kGroup, 0, "THE" + Repeat("X", 34)))}},
       "GRADE3.DAT", 1, Level::kError, "no blank among its first 36"},
      {"a sentence too long only with the schoolmate",
       {{"MAST4.DAT", "2\r\n2,2,2\r\n2,2,2\r\n"}, {"GRADE4.DAT", SchoolmateGroups()}},
       "GRADE4.DAT", 11, Level::kError, "ABCDEFGHIJ'S SCHOOLMATE WAVES AT THE BACK"},
      {"a high-score file cut short", {{"HIGH.DAT", FreshHighFile().substr(0, FreshHighFile().size() - 9)}},
       "HIGH.DAT", 59, Level::kError, "ends before the score of grade 6, first place: the game refuses the file: "
                                      "Too few entries on line 60"},
      {"a score that is no number", {{"HIGH.DAT", HighWithLine(2, "LOTS")}}, "HIGH.DAT", 2, Level::kError, "not a number"},
      {"a name too long to be one item", {{"HIGH.DAT", HighWithLine(3, Repeat("A", 300))}},
       "HIGH.DAT", 3, Level::kError, "longer than 255"},
      {"scores falling within a grade", {{"HIGH.DAT", HighWithLine(24, " 500 ")}},
       "HIGH.DAT", 24, Level::kWarning, "below the one before it"},
      {"a name longer than the sign-in gives", {{"HIGH.DAT", HighWithLine(1, "ABCDEFGHIJK")}},
       "HIGH.DAT", 1, Level::kWarning, "longer than 10", true},
      {"UTF-8 from an editor", {{"GRADE3.DAT", Lines(With(kGroup, 1, "THE DOG\xE2\x80\x99S PUP"))}},
       "GRADE3.DAT", 2, Level::kError, "UTF-8"},
      {"a byte order mark", {{"KEY1.DAT", "\xEF\xBB\xBF" + Lines({"PRESS."})}}, "KEY1.DAT", 1, Level::kError, "byte order mark"},
      {"a code page 437 letter", {{"KEY1.DAT", Lines({"CAF\x82."})}}, "KEY1.DAT", 1, Level::kWarning, "0x82", true},
      {"lone LF line ends", {{"GRADE5.DAT", "THE CAT\nTHE DOG\nRUNS\nHOPS\nIN THE SUN\nON THE MAT\n"}},
       "GRADE5.DAT", 1, Level::kError, "lone LF"},
      {"a CR without LF", {{"RULE3.DAT", "LINE ONE\rLINE TWO\r\n"}}, "RULE3.DAT", 1, Level::kError, "without the LF"},
      {"a tab", {{"KEY4.DAT", Lines({"PRESS\tENTER."})}}, "KEY4.DAT", 1, Level::kError, "tab"},
      {"a null byte", {{"KEY6.DAT", std::string("PRE\0SS.\r\n", 9)}}, "KEY6.DAT", 1, Level::kError, "0x00"},
      {"an end byte before the end", {{"RULE5.DAT", "LINE ONE\r\n\x1aLINE TWO\r\n"}},
       "RULE5.DAT", 2, Level::kError, "end byte 0x1A"},
      {"an end byte at the end", {{"RULE5.DAT", "LINE ONE\r\n\x1a"}}, "", 0, Level::kError, "", true},
      {"a help page of eleven lines", {{"KEY2.DAT", Lines(Numbered("LINE", 11))}},
       "KEY2.DAT", 11, Level::kError, "at most 10 lines"},
      {"a help line of 38 characters", {{"RULE4.DAT", Lines({"FIRST", Repeat("A", 38)})}},
       "RULE4.DAT", 2, Level::kError, "at most 37"},
      {"a help line of 37 characters", {{"RULE4.DAT", Lines({Repeat("A", 37)})}},
       "RULE4.DAT", 1, Level::kWarning, "last column", true},
      {"a help line that touches the frame", {{"RULE4.DAT", Lines({"FIRST", Repeat("A", 36)})}},
       "RULE4.DAT", 2, Level::kWarning, "touches the frame", true},
      {"a noun phrase that holds another", {{"GRADE1.DAT", Lines(With(kGroup, 1, "THE BIG CAT"))}},
       "GRADE1.DAT", 2, Level::kWarning, "\"THE BIG CAT\" holds the noun phrase \"THE CAT\" of group 0 (line 1)", true},
      {"a verb phrase that holds another", {{"GRADE2.DAT", Lines(With(kGroup, 2, "HOPS AWAY"))}},
       "GRADE2.DAT", 3, Level::kWarning, "holds the verb phrase \"HOPS\"", true},
      {"a prepositional phrase that holds another, other words between",
       {{"GRADE6.DAT", Lines(With(kGroup, 4, "ON THE RED MAT"))}},
       "GRADE6.DAT", 5, Level::kWarning, "holds the prepositional phrase \"ON THE MAT\"", true},
      {"a noun phrase held in the name phrase whatever the name",
       {{"MAST1.DAT", "5\r\n" + Repeat("2,2,2\r\n", 5)},
        {"GRADE1.DAT", Repeat(Lines(kGroup), 4) + Lines(With(kGroup, 0, "I"))}},
       "GRADE1.DAT", 25, Level::kWarning, "stands in the name phrase \"NAME AND I\" of group 4", true},
      {"a first name in a noun phrase", {{"GRADE2.DAT", Lines(With(kGroup, 1, "MY PAL MAX"))}},
       "GRADE2.DAT", 2, Level::kWarning, "first name MAX: for a child called MAX", true},
      {"a first name that is also a word, as a noun phrase", {{"GRADE3.DAT", Lines(With(kGroup, 1, "THE ROBIN"))}},
       "GRADE3.DAT", 2, Level::kWarning, "first name ROBIN", true},
      {"a first name with 's in a prepositional phrase",
       {{"GRADE3.DAT", Lines(With(kGroup, 5, "AT JACK'S HOUSE"))}},
       "GRADE3.DAT", 6, Level::kWarning, "first name JACK: a child called JACK meets their own name", true},
      {"a noun phrase too many in the first of two groups",
       {{"MAST1.DAT", "2\r\n2,2,2\r\n2,2,2\r\n"},
        {"GRADE1.DAT", Lines({"THE CAT", "THE DOG", "THE BIRD", "RUNS", "HOPS", "IN THE SUN", "ON THE MAT"}) +
                           Lines(kGroup)}},
       "GRADE1.DAT", 3, Level::kError,
       "first phrase out of place: \"THE BIRD\" looks like a noun phrase, but the group table puts verb phrase 1 "
       "of 2 of group 0 here; the noun phrases of group 0 run on past the count on MAST1.DAT line 2"},
      {"a verb phrase missing in the first of two groups",
       {{"MAST1.DAT", "2\r\n2,2,2\r\n2,2,2\r\n"},
        {"GRADE1.DAT", Lines({"THE ASTRONAUT", "THE PILOT", "FLOATS", "IN THE CABIN", "ON THE MOON"}) + Lines(kGroup)}},
       "GRADE1.DAT", 4, Level::kError,
       "\"IN THE CABIN\" looks like a place phrase, but the group table puts verb phrase 2 of 2 of group 0 here; "
       "the verb phrases of group 0 end before the 2 that MAST1.DAT line 2 counts"},
      {"a verb and a place phrase swapped, the count right",
       {{"GRADE2.DAT", Lines({"THE CAT", "THE DOG", "RUNS", "IN THE SUN", "HOPS", "ON THE MAT"})}},
       "GRADE2.DAT", 4, Level::kWarning, "\"IN THE SUN\" looks like a place phrase, but the group table puts verb", true},
      {"a place phrase that starts like none",
       {{"GRADE5.DAT", Lines(With(kGroup, 5, "SLOWLY"))}},
       "GRADE5.DAT", 6, Level::kWarning, "\"SLOWLY\", a place phrase of group 0, does not start like a place or time", true},
      {"a verb for one after AND I",
       {{"MAST1.DAT", "5\r\n" + Repeat("2,2,2\r\n", 5)}, {"GRADE1.DAT", Repeat(Lines(kGroup), 5)}},
       "GRADE1.DAT", 27, Level::kWarning, "\"RUNS\" is a verb for one, but group 4 is the group of \"SAM AND I\"", true},
      {"a person's action after 'S HOUSE",
       {{"MAST3.DAT", "4\r\n" + Repeat("2,2,2\r\n", 4)}, {"GRADE3.DAT", Repeat(Lines(kGroup), 4)}},
       "GRADE3.DAT", 22, Level::kWarning,
       "\"HOPS\" is what a person or an animal does, but group 3 is the group of \"SAM'S HOUSE\", a thing", true},
      {"a person's action after 'S PAPER",
       {{"MAST6.DAT", "5\r\n" + Repeat("2,2,2\r\n", 5)}, {"GRADE6.DAT", Repeat(Lines(kGroup), 5)}},
       "GRADE6.DAT", 27, Level::kWarning, "group of \"SAM'S PAPER\", a thing", true},
      {"an unknown setting", {{"SETTINGS.DAT", Lines({"READING CHECK,ON", "SPEED,FAST"})}},
       "SETTINGS.DAT", 2, Level::kError, "Unknown setting on line 2: the game refuses the file"},
      {"a setting neither ON nor OFF", {{"SETTINGS.DAT", Lines({"READING CHECK,MAYBE"})}},
       "SETTINGS.DAT", 1, Level::kError, "Not ON or OFF on line 1"},
      {"a setting given twice", {{"SETTINGS.DAT", Lines({"READING CHECK,ON", "READING CHECK,OFF"})}},
       "SETTINGS.DAT", 2, Level::kError, "Setting given twice"},
      {"a setting file with a tab", {{"SETTINGS.DAT", Lines({"READING CHECK,\tON"})}},
       "SETTINGS.DAT", 1, Level::kError, "tab"},
      {"a good setting file", {{"SETTINGS.DAT", Lines({"READING CHECK,ON"})}}, "", 0, Level::kError, "", true},
  };
}

TEST(ContentChecker, FindsEachKindOfFault) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.what);
    // A new folder for each row, so one row's fault cannot give or hide the finding of another.
    TempFolder folder;
    WritePlayableFolder(folder);
    for (const auto& [name, bytes] : c.files) {
      // This asks whether there are bytes at all: a row with none takes the file away, which is
      // how a missing page is made.
      if (bytes)
        folder.Write(name, *bytes);
      else
        std::filesystem::remove(folder.path() / name);
    }
    const CheckReport report = CheckFolder(folder.str());
    // Checked apart from the wanted finding, so a warning that turns into an error fails the row,
    // and so does any other error beside it.
    if (c.noErrors) {
      EXPECT_EQ(report.Errors(), 0) << AllText(report);
    }
    if (*c.file == '\0') continue;
    bool found = false;
    // One finding has to match in file, line, level and words together. Others may stand beside
    // it, since a fault can upset more than one check.
    for (const auto& f : report.findings)
      found = found || (f.file == c.file && f.line == c.line && f.level == c.level &&
                        f.message.find(c.words) != std::string::npos);
    EXPECT_TRUE(found) << "wanted " << c.file << ":" << c.line << " " << c.words << "\nfound:\n" << AllText(report);
  }
}

// The game's reader of HIGH.DAT and the checker agree on every file: what
// the game takes, the checker takes (its remarks are warnings); what the
// game refuses, the checker reports as an error with the game's words.
TEST(ContentChecker, AgreesWithTheGameOnHighScoreFiles) {
  const std::string fresh = FreshHighFile();
  std::string lf = fresh;
  // Erasing the CR leaves the position on the LF, so the search goes on from there and does not
  // pass over a line end.
  for (std::size_t at = 0; (at = lf.find("\r\n", at)) != std::string::npos;) lf.erase(at, 1);
  // Most of the damaged first names are joined to fresh.substr(5), which leaves out the five
  // letters of WORST and begins at its CR LF. The row with null bytes gives its length, 6, because
  // the text would otherwise end at the null.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the file as the game writes it", fresh},
      {"null bytes, which the reader skips", std::string("WO\0RST", 6) + fresh.substr(5)},
      {"a byte order mark before the first name", "\xEF\xBB\xBF" + fresh},
      {"a tab in a name", "WO\tRST" + fresh.substr(5)},
      {"UTF-8 in a name", "W\xC3\x96RST" + fresh.substr(5)},
      {"lone CR line ends", [&] {
         std::string cr = fresh;
         // Here the LF after each CR goes. The position stays on the CR, which no longer matches
         // because the next line's first character follows it.
         for (std::size_t at = 0; (at = cr.find("\r\n", at)) != std::string::npos;) cr.erase(at + 1, 1);
         return cr;
       }()},
      {"lone LF line ends", lf},
      {"no end byte", fresh.substr(0, fresh.size() - 1)},
      {"an end byte before more bytes", fresh + "JUNK\r\n"},
      {"items after the table", fresh.substr(0, fresh.size() - 1) + "EXTRA\r\n 5 \r\n\x1a"},
      {"a quoted name with a comma", "\"WORST, SAM\"" + fresh.substr(5)},
      {"a file cut short", fresh.substr(0, fresh.size() - 9)},
      {"an empty file", ""},
      {"a score with text after it", HighWithLine(2, " 600X")},
      {"a score with a word after it", HighWithLine(2, " 600 POINTS")},
      {"a score that is a word", HighWithLine(2, "LOTS")},
      {"an empty score", HighWithLine(2, "")},
      {"a score too large for the reader", HighWithLine(4, " 1E99 ")},
      {"a name of 300 characters", HighWithLine(3, Repeat("A", 300))},
      {"a name of 255 characters", HighWithLine(3, Repeat("A", 255))},
      {"a falling score", HighWithLine(24, " 500 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WritePlayableFolder(folder);
    folder.Write("HIGH.DAT", c.bytes);
    // Declared before the game that is built on its console, so it is destroyed after it.
    VirtualConsole console;
    Game game(console.console(), folder.str());
    // LoadHighScores is called here without the rest of the game's start, so the number of grades
    // is put into the state by hand first.
    game.st.GradeCount = static_cast<float>(kGrades);
    std::optional<FileError> refused;
    try {
      LoadHighScores(game);
    } catch (const FileError& e) {
      // The error is copied because the caught one ends with the handler, and its words are
      // compared further down.
      refused = e;
    }
    const CheckReport report = CheckFolder(folder.str());
    // The pointers lead into report.findings, so the report has to stay alive and unchanged while
    // they are used.
    std::vector<const CheckFinding*> errors;
    for (const auto& f : report.findings)
      if (f.file == "HIGH.DAT" && f.level == Level::kError) errors.push_back(&f);
    // When the game takes the file, the checker may still warn about it but must not give an error
    // for HIGH.DAT.
    if (!refused) {
      EXPECT_TRUE(errors.empty()) << AllText(report);
      continue;
    }
    // The game stops at the first thing it refuses, so exactly one error is expected. The test
    // ends here otherwise, because errors[0] is read next and would not exist in an empty list.
    ASSERT_EQ(errors.size(), 1u) << refused->Report() << "\n" << AllText(report);
    EXPECT_NE(errors[0]->message.find(refused->error), std::string::npos)
        << refused->Report() << "\n" << errors[0]->message;
  }
}

// The checker's fit is the game's line wrapper: a sentence fits exactly
// when the two display lines show all of it, broken at a blank.
TEST(ContentChecker, FitsTwoLinesWhenTheWrapperCutsNothing) {
  // Blanks are left out of the comparison, since the wrapper may pad a line or drop the blank it
  // breaks at without losing any of the sentence.
  auto nonBlank = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  // The lengths run from below one full line of 36 to above 71, the longest sentence that fits.
  // The first blank moves in steps of 3 and is never the last character, so breaks are tried at
  // many places.
  for (std::size_t length = 30; length <= 80; ++length)
    for (std::size_t blank = 1; blank + 1 < length; blank += 3) {
      std::string text(length, 'A');
      text[blank] = ' ';
      // A second blank 20 places on gives the wrapper a choice. With length 60 and the first blank
      // at index 10, the second is at index 30, so a break there leaves a shorter second line.
      if (blank + 21 < length) text[blank + 20] = ' ';
      const auto [first, second] = WrapLines(text);
      // A full first line is a word broken in two; a lost letter is cut off.
      const bool brokenWord = text.size() > kTextWidth && first[kTextWidth - 1] != ' ';
      // Any letter missing from the two lines together means that the second line was too short
      // for the rest.
      const bool lost = nonBlank(first + second) != nonBlank(text);
      EXPECT_EQ(FitsTwoLines(text), !brokenWord && !lost) << length << " " << blank << ": " << text;
    }
}

// A folder in a file's place: the game's cause, not "file not found".
TEST(ContentChecker, AFolderInAFilesPlaceGivesTheGamesCause) {
  TempFolder folder;
  WritePlayableFolder(folder);
  // The file has to go first: a directory cannot be made under a name that a file still holds.
  std::filesystem::remove(folder.path() / "KEY2.DAT");
  std::filesystem::create_directory(folder.path() / "KEY2.DAT");
  const CheckReport report = CheckFolder(folder.str());
  // One error only, so the folder is not reported a second time as a missing or empty page.
  ASSERT_EQ(report.Errors(), 1) << AllText(report);
  EXPECT_NE(AllText(report).find("KEY2.DAT:0 error: the game cannot read the file: Not a file"), std::string::npos)
      << AllText(report);
}

// Runs the check as the command does and returns what it printed, with the number of errors passed
// back through the reference. The temporary file disappears when it is closed.
std::string Printed(const std::string& folder, int& errors) {
  std::FILE* out = std::tmpfile();
  errors = CheckContent(folder, out);
  // Besides going back to the start, this is needed between writing and reading: C does not allow
  // a read straight after a write on the same stream.
  std::rewind(out);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  std::fclose(out);
  return text;
}

// Phrases that look alike but neither holds the other, and names that are
// everyday words outside the noun phrases: no warning.
TEST(ContentChecker, NoWarningForNearMissesAndWordsThatAreAlsoNames) {
  TempFolder folder;
  WritePlayableFolder(folder);
  // Four noun phrases, four verb phrases and three place phrases, to match the counts 4,4,3 below.
  // ROSE and MAY can be first names, but they stand in a verb phrase and a place phrase, where the
  // everyday word is meant. THE CATS does not hold THE CAT, because whole words are compared.
  const std::string group = Lines({"THE CAT", "THE CATS", "THE HAT", "MAYBE SAM", "RUNS", "RUNS AROUND", "HOPS",
                                   "PICKS A ROSE", "IN THE SUN", "IN MAY", "BY THE SUNNY WALL"});
  for (int g = 1; g <= 6; ++g) folder.Write("MAST" + std::to_string(g) + ".DAT", "1\r\n4,4,3\r\n");
  folder.Write("GRADE1.DAT", group);
  const CheckReport report = CheckFolder(folder.str());
  std::string grade1;
  for (const auto& f : report.findings)
    if (f.file == "GRADE1.DAT" && f.line > 0) grade1 += f.message + "\n";
  // Only RUNS AROUND holds RUNS; MAYBE SAM holds the name SAM.
  EXPECT_NE(grade1.find("\"RUNS AROUND\" holds the verb phrase \"RUNS\""), std::string::npos) << grade1;
  EXPECT_NE(grade1.find("first name SAM"), std::string::npos) << grade1;
  // Each collected message ends in one line feed, so the count is the number of findings and rules
  // out a third.
  EXPECT_EQ(std::count(grade1.begin(), grade1.end(), '\n'), 2) << grade1;
}

// The inner phrase's words must all appear in the outer one, whole and in the same order, but
// other words may stand between them: ON THE RED MAT holds ON THE MAT, and CAT THE does not hold
// THE CAT. Runs of blanks count as one, a phrase holds itself, and an empty phrase is held by
// none.
TEST(ContentChecker, PhraseHoldsWords) {
  const struct {
    const char* outer;
    const char* inner;
    bool holds;
  } cases[] = {
      {"THE BIG CAT", "THE CAT", true},   {"SITS DOWN", "SITS", true},        {"THE CAT", "THE CAT", true},
      {"ON THE RED MAT", "ON THE MAT", true}, {"THE CAT", "THE BIG CAT", false}, {"THE CATS", "THE CAT", false},
      {"THE HAT", "THE CAT", false},      {"CAT THE", "THE CAT", false},       {"MY PAL MAX", "MAX", true},
      {"THE  BIG   CAT", "THE CAT", true}, {"THE CAT", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsWords(c.outer, c.inner), c.holds) << c.outer << " / " << c.inner;
}

// Within a group the share is 1 minus the product of the chances that each kind of phrase is
// clean, and the groups' shares are then averaged. Thirds have no exact binary form, hence the
// small tolerance; a group with nothing contained must give exactly 0.
TEST(ContentChecker, ContainedQuestionShareFollowsTheDrawingRules) {
  // One group: the shown noun is SAM, THE CAT or THE BIG CAT, each a third
  // of the time; with either cat the noun look-alike is the other cat half
  // of the time. Verbs and preps are clean: 1/3 x 1/2 x 2 = 1/3.
  GroupPhrases cats;
  // The name counts as a noun phrase here, so it takes its turn both as the phrase shown and as
  // the look-alike.
  cats.kinds[0] = {"SAM", "THE CAT", "THE BIG CAT"};
  cats.kinds[1] = {"RUNS", "HOPS"};
  cats.kinds[2] = {"IN THE SUN", "ON THE MAT"};
  EXPECT_NEAR(ContainedQuestionShare({cats}), 1.0 / 3.0, 1e-12);
  // With two verbs that hold one another every question is caught.
  GroupPhrases both = cats;
  both.kinds[1] = {"SITS", "SITS DOWN"};
  EXPECT_NEAR(ContainedQuestionShare({both}), 1.0, 1e-12);
  // HOPS holds neither of the others and is held by neither, so the verbs are clean 2/3 of the
  // time. A whole question is then clean 4/9 of the time, and the share is 5/9.
  both.kinds[1] = {"SITS", "SITS DOWN", "HOPS"};
  // A question is clean only when each kind's look-alike is: nouns clean
  // 2/3 of the time (as above), verbs too (SITS or SITS DOWN shown, 2/3,
  // the other drawn half the time).
  EXPECT_NEAR(ContainedQuestionShare({both}), 1.0 - (2.0 / 3.0) * (2.0 / 3.0), 1e-12);
  // Groups are drawn evenly: a clean group halves the share.
  GroupPhrases clean = cats;
  clean.kinds[0] = {"SAM", "THE CAT", "THE DOG"};
  // The mean of 1/3 and 0 is 1/6.
  EXPECT_NEAR(ContainedQuestionShare({cats, clean}), 1.0 / 6.0, 1e-12);
  EXPECT_EQ(ContainedQuestionShare({clean}), 0.0);
}

// The grade is 0.141 x words per sentence + 0.086 x percentage of unfamiliar words + 0.839, taken
// over all the sentences together. The first case gives 0.846 + 0 + 0.839 = 1.685, the second
// 0.705 + 1.72 + 0.839 = 3.264. A name passed as the second argument is not counted as unfamiliar.
TEST(ContentChecker, SpacheGrade) {
  // THE CAT SITS ON THE MAT: six familiar words (SITS is SIT with -S).
  EXPECT_NEAR(SpacheGrade({"THE CAT SITS ON THE MAT."}), 0.141 * 6 + 0.839, 1e-9);
  // Two sentences of 4 and 6 words; GNU and WALRUS are not familiar: 2 of 10.
  EXPECT_NEAR(SpacheGrade({"THE GNU RUNS FAST.", "SAM SEES A WALRUS AT HOME."}, "SAM"),
              0.141 * 5 + 0.086 * 20 + 0.839, 1e-9);
  // Without the name given, SAM is one more unfamiliar word.
  EXPECT_NEAR(SpacheGrade({"SAM SEES A WALRUS AT HOME."}), 0.141 * 6 + 0.086 * 200.0 / 6 + 0.839, 1e-9);
  // With no sentences the result is 0 and not a division by zero.
  EXPECT_EQ(SpacheGrade({}), 0.0);
  // 10 holds no letter: 3 and 5 words.
  EXPECT_NEAR(WordsPerSentence({"THE CAT SAT.", "A DOG RAN TO 10 CATS."}), 4.0, 1e-12);
}

// A word counts as familiar when taking off a regular ending leads back to a listed word: PUPPIES
// to PUPPY, HOPPING to HOP with its doubled letter undone, BAKED and RIDING to BAKE and RIDE with
// the E put back. A full stop is ignored. The rows marked false guard against stripping too
// freely, as with SED.
TEST(ContentChecker, FamiliarWordsWithRegularEndings) {
  const struct {
    const char* word;
    bool familiar;
  } cases[] = {
      {"THE", true},      {"CAT", true},       {"CATS", true},     {"CAT'S", true},   {"BOXES", true},
      {"PUPPIES", true},  {"JUMPED", true},    {"JUMPING", true},  {"HOPPING", true}, {"BAKED", true},
      {"RIDING", true},   {"MAT.", true},      {"NAPS", false},    {"DOCK", false},   {"GYM", false},
      {"RECESS", false},  {"BUN", false},      {"LAMB", false},    {"STARGAZER", false}, {"SED", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFamiliarWord(c.word), c.familiar) << c.word;
}

TEST(ContentChecker, ShippedGradesOneToThreeAreCleanAndReadAtTheirGrade) {
  const CheckReport report = CheckFolder(RS_SOURCE_DIR "/data");
  // Stricter than the test of the whole folder above: for grades 1 to 3 even a warning in the MAST
  // or GRADE file fails.
  for (const auto& f : report.findings)
    for (int g = 1; g <= 3; ++g)
      EXPECT_TRUE(f.file != "GRADE" + std::to_string(g) + ".DAT" && f.file != "MAST" + std::to_string(g) + ".DAT")
          << f.file << ":" << f.line << " " << f.message;
  ASSERT_EQ(report.grades.size(), 6u);
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE("grade " + std::to_string(g + 1));
    // Zero can be compared exactly, because it comes out only when no look-alike drawn can hold
    // the phrase shown or be held by it.
    EXPECT_EQ(report.grades[g].containedShare, 0.0);
    EXPECT_GE(report.grades[g].distinctSentences, 1000);
  }
  // Grade 1 has only an upper limit, while grades 2 and 3 must lie within half a grade of their
  // own number.
  EXPECT_LE(report.grades[0].spache, 1.8);
  EXPECT_NEAR(report.grades[1].spache, 2.0, 0.5);
  EXPECT_NEAR(report.grades[2].spache, 3.0, 0.5);
}

// A file broken on every line: a few findings of each kind are printed,
// then their number; all of them are counted.
TEST(ContentChecker, PrintsAFewFindingsOfOneKindThenTheirCount) {
  TempFolder folder;
  WritePlayableFolder(folder);
  // Ten lines, as many as a page shows: a tab on each is an error each.
  folder.Write("KEY1.DAT", Lines(std::vector<std::string>(10, "PRESS\tENTER.")));
  folder.Write("GRADE2.DAT", Lines(With(With(kGroup, 0, "the cat"), 1, "the dog")));
  int errors = 0;
  const std::string text = Printed(folder.str(), errors);
  // The number returned covers all ten errors, also the five that are not printed.
  EXPECT_EQ(errors, 10) << text.substr(0, 2000);
  EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 60) << text.substr(0, 4000);
  // Five are shown and 10 - 5 = 5 are left for the count, which names the last one shown. The line
  // feed at the front makes sure the note starts a line of its own.
  EXPECT_NE(text.find("\nKEY1.DAT: ... and 5 more errors like the one at KEY1.DAT:5, not shown\n"),
            std::string::npos)
      << text.substr(0, 4000);
  // Two findings of another check in another file: both shown, no count.
  EXPECT_NE(text.find("GRADE2.DAT:1: warning: lower-case"), std::string::npos) << text;
  EXPECT_NE(text.find("GRADE2.DAT:2: warning: lower-case"), std::string::npos) << text;
  EXPECT_EQ(text.find("GRADE2.DAT: ..."), std::string::npos) << text;
}

// A file's check stops at the first limit the game stops at: nothing
// found after that line is reported, the lines after it are counted.
TEST(ContentChecker, StopsAFilesCheckAtItsFirstLimit) {
  const std::string tabbed = "AB\tCDEFG";  // 10 bytes a line with CR LF
  // In the last row each line has 6 letters and a line end, 8 bytes, and 131,072 x 8 is exactly 1
  // MB. The X after it is the one line not read, which also tests the singular "line" in the note.
  const struct {
    const char* what;
    const char* file;
    std::string bytes;
    int line;           // of the limit's error
    const char* words;  // in it
    long more;          // lines not checked
  } cases[] = {
      {"a help page's eleventh line", "KEY1.DAT", Lines(std::vector<std::string>(5000, tabbed)), 11,
       "at most 10 lines", 4989},
      {"a grade file's phrase too many", "GRADE1.DAT", Lines(std::vector<std::string>(400, tabbed)), 301,
       "at most 300 phrases", 99},
      // 1 MB ends in line 104,858 of 150,000.
      {"a file over 1 MB", "GRADE1.DAT", Lines(std::vector<std::string>(150000, tabbed)), 104858,
       "over 1 MB", 45142},
      {"a file over 1 MB whose last line read ends at 1 MB", "RULE1.DAT",
       Lines(std::vector<std::string>(131072, "ABCDEF")) + "X", 131072, "over 1 MB", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WritePlayableFolder(folder);
    folder.Write(c.file, c.bytes);
    const CheckReport report = CheckFolder(folder.str());
    int last = 0;
    bool found = false;
    for (const auto& f : report.findings)
      if (f.file == c.file) {
        // The highest line with a finding must be the limit's own line. The tabs on later lines
        // would push it further if the check went on.
        last = std::max(last, f.line);
        found = found || (f.line == c.line && f.message.find(c.words) != std::string::npos);
      }
    EXPECT_TRUE(found) << AllText(report).substr(0, 3000);
    EXPECT_EQ(last, c.line) << AllText(report).substr(0, 3000);
    // Where the reading stopped is not the file's end.
    EXPECT_EQ(AllText(report).find("no line end"), std::string::npos) << AllText(report).substr(0, 3000);
    int errors = 0;
    const std::string text = Printed(folder.str(), errors);
    const std::string note = std::string(c.file) + ": ... and " + std::to_string(c.more) +
                             (c.more == 1 ? " more line" : " more lines") + " not checked\n";
    EXPECT_NE(text.find(note), std::string::npos) << text.substr(0, 3000);
  }
}

TEST(ContentChecker, GradeNotMeasuredWhenTheGameCannotLoadIt) {
  TempFolder folder;
  WritePlayableFolder(folder);
  // Group 0 is left with one verb phrase, which the game's reader refuses. The grades are stored
  // from index 0, so grades[1] is grade 2.
  folder.Write("MAST2.DAT", "1\r\n2,1,2\r\n");
  const CheckReport report = CheckFolder(folder.str());
  EXPECT_FALSE(report.grades[1].analysed);
  EXPECT_NE(report.grades[1].refusal.find("Too few verb phrases in group 0"), std::string::npos)
      << report.grades[1].refusal;
  // A refused grade must not keep the others from being measured.
  EXPECT_TRUE(report.grades[0].analysed);
}

TEST(ContentChecker, ReportNamesFileLineAndLevel) {
  TempFolder folder;
  WritePlayableFolder(folder);
  folder.Write("GRADE1.DAT", Lines(With(kGroup, 3, "RUNS")));
  folder.Write("RULE4.DAT", Lines({Repeat("A", 37)}));
  int errors = 0;
  const std::string text = Printed(folder.str(), errors);
  // The line of 37 characters is only a warning, so the duplicate is the one error counted.
  EXPECT_EQ(errors, 1) << text;
  EXPECT_NE(text.find("\nGRADE1.DAT:4: error: \"RUNS\" is already a verb phrase of group 0 (line 3)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nRULE4.DAT:1: warning: 37 characters"), std::string::npos) << text;
  // The duplicate gives one sentence less: the name and two nouns, one verb text, two preps.
  EXPECT_NE(text.find("\n    1       1          6"), std::string::npos) << text;
  // The closing line uses the singular for a single error.
  EXPECT_NE(text.find("\n1 error, "), std::string::npos) << text;
}

// Status 0 means no errors, 1 that the content has errors, and 2 that the command could not be
// carried out: too many folders, a folder that is not there, or an unknown option. Warnings do not
// change the status, for the playable folder gives some and still returns 0.
TEST(ContentChecker, CommandExitStatus) {
  TempFolder good, broken;
  WritePlayableFolder(good);
  WritePlayableFolder(broken);
  std::filesystem::remove(broken.path() / "HIGH.DAT");
  auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    // main-style arguments are char*, not const, so they point into the strings of args. That
    // vector is a copy and is not changed afterwards, which keeps the pointers valid during the
    // call.
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = CheckMain(static_cast<int>(argv.size()), argv.data());
    // Fetching the text also ends the capture. GoogleTest allows one capture of a stream at a
    // time, so without these two calls the next run could not start its own.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return status;
  };
  EXPECT_EQ(run({"readsprint", "--check", good.str()}), 0);
  // The folder alone is enough; --check may be left out.
  EXPECT_EQ(run({"readsprint", good.str()}), 0);
  EXPECT_EQ(run({"readsprint", "--check", broken.str()}), 1);
  EXPECT_EQ(run({"readsprint", "--check", good.str(), broken.str()}), 2);
  EXPECT_EQ(run({"readsprint", "--check", (good.path() / "NOWHERE").string()}), 2);
  EXPECT_EQ(run({"readsprint", "--check", "--list", good.str()}), 0);
  // A number after --list picks one grade; without it, as in the line above, the folder follows
  // directly.
  EXPECT_EQ(run({"readsprint", "--check", "--list", "3", good.str()}), 0);
  EXPECT_EQ(run({"readsprint", "--check", "--list", "3", good.str(), broken.str()}), 2);
  EXPECT_EQ(run({"readsprint", "--check", "--list", "--all", good.str()}), 2);
}

// Up to 36 characters need no break. A longer sentence must have a blank among its first 36
// characters, and what follows the last such blank may be at most 35 long, which gives 35 + 1 + 35
// = 71. In the last row a break at the first blank would leave 51 characters, but the later blank
// leaves 30.
TEST(ContentChecker, SentenceFitsTwoLines) {
  const struct {
    std::string text;
    bool fits;
  } cases[] = {
      {"", true},
      {Repeat("A", 36), true},
      {Repeat("A", 37), false},
      {Repeat("A", 35) + " " + Repeat("B", 35), true},   // 71: the longest that fits
      {Repeat("A", 35) + " " + Repeat("B", 36), false},  // 72
      {Repeat("A", 36) + " B", false},                   // the only blank is the 37th character
      {Repeat("A", 10) + " " + Repeat("B", 35), true},
      {Repeat("A", 10) + " " + Repeat("B", 36), false},  // line 2 would need 37 columns
      {Repeat("A", 10) + " " + Repeat("B", 20) + " " + Repeat("C", 30), true},  // breaks at the later blank
  };
  for (const auto& c : cases) EXPECT_EQ(FitsTwoLines(c.text), c.fits) << c.text.size() << ": " << c.text;
}

TEST(ContentChecker, Syllables) {
  const struct {
    const char* word;
    int syllables;
  } cases[] = {
      {"THE", 1},    {"CAT", 1},      {"CAKE", 1},  {"TABLE", 2},  {"LITTLE", 2}, {"PUPPY", 2},
      {"BEAUTIFUL", 3}, {"AIRPLANE", 2}, {"RHYTHM", 1}, {"HMM", 1}, {"BE", 1},     {"MAT.", 1},
      {"SAM'S", 1},  {"SCHOOLMATE", 2}, {"CREATE", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SyllablesOf(c.word), c.syllables) << c.word;
}

// The sentences are measured together: all words over all sentences, and all syllables over all
// words, not the mean of each sentence's grade. The first case gives 1.17 + 11.8 - 15.59 = -2.62,
// so a result below zero is passed on as it is. In 11.8 * 9 / 7 the product comes first and is a
// double, so nothing is lost to whole-number division.
TEST(ContentChecker, ReadabilityGradeOfSentencesTogether) {
  // 3 words, 3 syllables, 1 sentence.
  EXPECT_NEAR(ReadabilityGrade({"THE CAT SAT."}), 0.39 * 3 + 11.8 * 1 - 15.59, 1e-9);
  // 7 words in 2 sentences with 9 syllables: SAM'S 1, HOUSE 1, IS 1,
  // BEAUTIFUL 3; I 1, LIKE 1, IT 1.
  EXPECT_NEAR(ReadabilityGrade({"SAM'S HOUSE IS BEAUTIFUL.", "I LIKE IT."}), 0.39 * 3.5 + 11.8 * 9 / 7 - 15.59, 1e-9);
  // A piece without a letter is no word.
  EXPECT_NEAR(ReadabilityGrade({"SAM HAS 10 CATS."}), 0.39 * 3 + 11.8 * 1 - 15.59, 1e-9);
  EXPECT_EQ(ReadabilityGrade({}), 0.0);
}

}  // namespace
}  // namespace rs

namespace rs {
namespace {

// A group of grade 1 with verbs for many: no warning after "AND I".
TEST(ContentChecker, NoWarningForVerbsThatFitTheNamePhrase) {
  TempFolder folder;
  WritePlayableFolder(folder);
  // Five count lines after the number of groups, and five groups of six phrases in the grade file
  // to match. The last is group 4, whose subject is "SAM AND I", so its verbs are PLAY and SING
  // and not PLAYS and SINGS.
  folder.Write("MAST1.DAT", "5\r\n" + Repeat("2,2,2\r\n", 5));
  folder.Write("GRADE1.DAT", Repeat(Lines(kGroup), 4) +
                                 Lines({"THE GIRLS", "THE BOYS", "PLAY A GAME", "SING A SONG", "IN THE PARK", "AT HOME"}));
  folder.Write("MAST3.DAT", "4\r\n" + Repeat("2,2,2\r\n", 4));
  // Group 3 is about "SAM'S HOUSE", a thing, and IS ONE BLOCK can be said of it. The three groups
  // before it keep the ordinary phrases.
  folder.Write("GRADE3.DAT", Repeat(Lines(kGroup), 3) + Lines({"OUR SCHOOL", "THE BAKERY", "IS ONE BLOCK",
                                                               "IS TWO BLOCKS", "FROM THE PARK", "FROM THE RIVER"}));
  const CheckReport report = CheckFolder(folder.str());
  // Every file's findings are searched for the words of both warnings, the one about the group's
  // subject and the one about a phrase out of place.
  for (const auto& f : report.findings)
    EXPECT_TRUE(f.message.find("is the group of") == std::string::npos && f.message.find("looks like") == std::string::npos)
        << f.file << ":" << f.line << " " << f.message;
}

// The place starts are the rate script's list, word for word.
TEST(ContentChecker, PlaceStartsAreTheRateScriptsList) {
  std::FILE* file = std::fopen(RS_SOURCE_DIR "/scripts/content_rates.py", "rb");
  // The test ends here if the script cannot be opened, because fread needs a real file.
  ASSERT_NE(file, nullptr);
  std::string script;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) script.append(buffer, n);
  std::fclose(file);
  const std::size_t start = script.find("PLACE_STARTS = {");
  ASSERT_NE(start, std::string::npos);
  // The text is cut at the first closing brace, so quoted words elsewhere in the script are not
  // picked up.
  const std::string set = script.substr(start, script.find('}', start) - start);
  std::vector<std::string> words;
  // q stands on an opening quote. The inner search finds its closing quote and the outer one the
  // next opening quote, so the words are taken pair by pair until none is left. This relies on the
  // script using double quotes for them.
  for (std::size_t q = set.find('"'); q != std::string::npos; q = set.find('"', set.find('"', q + 1) + 1))
    words.push_back(set.substr(q + 1, set.find('"', q + 1) - q - 1));
  std::vector<std::string> ours(checker::PlaceStarts().begin(), checker::PlaceStarts().end());
  std::sort(words.begin(), words.end());
  std::sort(ours.begin(), ours.end());
  // Both lists are sorted first, so their order does not matter, but a word missing or repeated on
  // one side does.
  EXPECT_EQ(words, ours);
}

// The first word decides. THE, MY or a word with 'S makes a noun phrase, a place word such as IN
// or DURING a place phrase, and an S at the end a verb for one. GLASS is left out because it ends
// in SS, and PLAY because it has no S. YEAR'S in LAST YEAR'S CHAMPION does not count, being the
// second word. When nothing fits the answer is kUnknown, not a guess.
TEST(ContentChecker, LooksLikeByTheFirstWord) {
  using checker::PhraseLook;
  const struct {
    const char* phrase;
    PhraseLook look;
  } cases[] = {
      {"THE CAT", PhraseLook::kNoun},       {"MY BIG SISTER", PhraseLook::kNoun},
      {"GRANDMA'S COTTAGE", PhraseLook::kNoun}, {"RUNS", PhraseLook::kVerb},
      {"WATCHES A FROG", PhraseLook::kVerb}, {"IS ONE BLOCK", PhraseLook::kVerb},
      {"IN THE SUN", PhraseLook::kPlace},   {"DURING THE DEBATE", PhraseLook::kPlace},
      {"DAD", PhraseLook::kUnknown},        {"PLAY A GAME", PhraseLook::kUnknown},
      {"LAST YEAR'S CHAMPION", PhraseLook::kUnknown}, {"EVERY SATURDAY", PhraseLook::kUnknown},
      {"CROSSES THE ROAD", PhraseLook::kVerb}, {"GLASS", PhraseLook::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(checker::LooksLike(c.phrase), c.look) << c.phrase;
}

// --check --list: each group's sentences, the name SAM and the group's name phrase.
TEST(ContentChecker, ListsEachGroupsSentences) {
  TempFolder folder;
  WritePlayableFolder(folder);
  folder.Write("MAST1.DAT", "5\r\n" + Repeat("2,2,2\r\n", 5));
  folder.Write("GRADE1.DAT", Repeat(Lines(kGroup), 5));
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ListSentences(folder.str(), 1, out), 0);
  std::rewind(out);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  std::fclose(out);
  // All six grades can be loaded here, so the listing must keep to the one asked for.
  EXPECT_EQ(text.find("GRADE 2"), std::string::npos);
  EXPECT_NE(text.find("GRADE 1, GROUP 0 (GRADE1.DAT lines 1-6, counts on MAST1.DAT line 2)\n  SAM RUNS IN THE SUN.\n"
                      "  SAM RUNS ON THE MAT.\n  SAM HOPS IN THE SUN.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("GRADE 1, GROUP 4 (GRADE1.DAT lines 25-30, counts on MAST1.DAT line 6)\n  SAM AND I RUNS IN THE SUN."),
            std::string::npos)
      << text;
  // Each group prints its heading, 3 x 2 x 2 = 12 sentences and one more line, so five groups give
  // 5 x 14 = 70 lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 * (1 + 3 * 2 * 2 + 1));

  // A grade its readers refuse: the cause, and status 1.
  folder.Write("MAST2.DAT", "1\r\n2,1,2\r\n");
  std::FILE* none = std::tmpfile();
  // The cause of a refusal goes to stderr and not into the listing, so it has to be captured to be
  // read.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ListSentences(folder.str(), 2, none), 1);
  const std::string error = testing::internal::GetCapturedStderr();
  std::fclose(none);
  EXPECT_NE(error.find("grade 2: MAST2.DAT: Too few verb phrases in group 0 (1, at least 2) on line 2"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace rs
