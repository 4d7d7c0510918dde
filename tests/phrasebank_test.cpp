// The phrase bank loader: the table's layout, the name phrases, and the
// content that breaks the game's limits, refused at load.
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/PhraseBank.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

// The same five name and score pairs stand six times, once for each grade, worst first, so a
// grade's best score has index 4. The file ends with the byte 1A hex.
std::string FreshHighFile() {
  std::string grade =
      "WORST\r\n 600 \r\nFOURTH\r\n 700 \r\nTHIRD\r\n 800 \r\nSECOND\r\n 900 \r\nBEST\r\n 1000 \r\n";
  std::string file;
  for (int g = 1; g <= 6; ++g) file += grade;
  return file + "\x1a";
}

// The phrases of a grade file, one a line.
std::string Lines(const std::vector<std::string>& phrases) {
  std::string file;
  for (const auto& p : phrases) file += p + "\r\n";
  return file;
}

// A grade file for groups of the given sizes: G<g>N<i>, G<g>V<i>, G<g>P<i>.
struct Counts {
  // These are the counts as the mast file states them, without the name phrase that the loader
  // adds. A group with nouns = 2 ends up with a NounCount of 3.
  int nouns, verbs, preps;
};
// The first line is the number of groups, then comes one line of three counts for each group.
// Nothing is checked here, so tests can also build tables at the very edge of the limits.
std::string MastFor(const std::vector<Counts>& groups) {
  std::string file = std::to_string(groups.size()) + "\r\n";
  for (const auto& c : groups)
    file += std::to_string(c.nouns) + "," + std::to_string(c.verbs) + "," + std::to_string(c.preps) + "\r\n";
  return file;
}
// Within a group the order is nouns, verbs, preps, which is the order the loader's table keeps.
// Groups are numbered from 0 and phrases from 1: {2,3,2} as the first group gives G0N1, G0N2, G0V1
// to G0V3, G0P1, G0P2.
std::string GradeFor(const std::vector<Counts>& groups) {
  std::vector<std::string> phrases;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::string stem = "G" + std::to_string(g);
    for (int i = 1; i <= groups[g].nouns; ++i) phrases.push_back(stem + "N" + std::to_string(i));
    for (int i = 1; i <= groups[g].verbs; ++i) phrases.push_back(stem + "V" + std::to_string(i));
    for (int i = 1; i <= groups[g].preps; ++i) phrases.push_back(stem + "P" + std::to_string(i));
  }
  return Lines(phrases);
}

// The fixture holds a game whose state names MAST2.DAT and GRADE2.DAT. A test writes those two
// files, calls Load, and then looks at the outcome and at st.
class PhraseBankTest : public ::testing::Test {
 protected:
  VirtualGame vg;
  // This refers into vg, so it must stay declared after vg, since members are initialised in the
  // order of their declaration.
  GameState& st = vg.st();

  void SetUp() override {
    // The loader reads HIGH.DAT before the other two files, so without it every Load would end
    // there with a file error.
    vg.folder.Write("HIGH.DAT", FreshHighFile());
    st.PlayerName = "ANN";
    st.Grade = 2;
    st.GradeCount = 6.0f;
    st.MastFileName = "MAST2.DAT";
    st.GradeFileName = "GRADE2.DAT";
  }
  void Files(const std::string& mast, const std::string& grade) {
    vg.folder.Write("MAST2.DAT", mast);
    vg.folder.Write("GRADE2.DAT", grade);
  }
  // The load runs inside vg.Run, which turns a refused file into an Outcome with a kind and a
  // report. Tests can thus compare the message instead of catching an error.
  Outcome Load() { return vg.Run([&] { LoadPhraseBank(vg.game); }); }
  // Both ends are included, and the indexes are those of st.Phrases, whose first entry in use is
  // 1.
  std::vector<std::string> Table(int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(st.Phrases[i]);
    return out;
  }
};

using Phrases = std::vector<std::string>;

TEST_F(PhraseBankTest, OneGroupLayout) {
  const std::string grade = Lines({"N1", "N2", "V1", "V2", "V3", "P1", "P2"});
  // The counts may stand on one line with commas or each on a line of its own, and both must give
  // the same table.
  for (const char* mast : {"1\r\n2,3,2\r\n", "1\r\n2\r\n3\r\n2\r\n"}) {
    Files(mast, grade);
    ASSERT_EQ(Load().kind, Outcome::kReturned) << mast;
    EXPECT_EQ(st.GroupCount, 1);
    // Two nouns from the file and the name phrase make 3. The group then fills 3 + 3 + 2 = 8
    // entries, 1 to 8, with the name first.
    EXPECT_EQ(st.NounCount[0], 3);
    EXPECT_EQ(st.VerbCount[0], 3);
    EXPECT_EQ(st.PrepCount[0], 2);
    EXPECT_EQ(st.GroupStart[0], 1);
    EXPECT_EQ(Table(1, 8), (Phrases{"ANN", "N1", "N2", "V1", "V2", "V3", "P1", "P2"}));
  }
}

TEST_F(PhraseBankTest, TwoGroupsFollowWithoutGaps) {
  Files(MastFor({{2, 3, 2}, {1, 2, 4}}), GradeFor({{2, 3, 2}, {1, 2, 4}}));
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(st.GroupCount, 2);
  // Group 0 takes 1 + 2 + 3 + 2 = 8 entries from entry 1, so group 1 starts at 9. Its own 1 + 1 +
  // 2 + 4 = 8 entries end at 16.
  EXPECT_EQ(st.GroupStart[1], 9);
  EXPECT_EQ(st.NounCount[1], 2);
  EXPECT_EQ(st.VerbCount[1], 2);
  EXPECT_EQ(st.PrepCount[1], 4);
  EXPECT_EQ(Table(8, 16), (Phrases{"G0P2", "ANN", "G1N1", "G1V1", "G1V2", "G1P1", "G1P2", "G1P3", "G1P4"}));
}

TEST_F(PhraseBankTest, LoadsTheHighScoreTableFirst) {
  // Neither the high-score file nor the mast file is there: the first
  // file the loader asks for is HIGH.DAT.
  std::remove((vg.folder.str() + "/HIGH.DAT").c_str());
  Outcome o = Load();
  EXPECT_EQ(o.report, "File not found: HIGH.DAT");

  vg.folder.Write("HIGH.DAT", FreshHighFile());
  Files(MastFor({{1, 2, 2}}), GradeFor({{1, 2, 2}}));
  // The table is emptied first, so the values checked below can only come from this load.
  st.HighScores = HighScoreTable{};
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(st.HighScores.HighName[6][4], "BEST");
  EXPECT_EQ(st.HighScores.HighScore[6][4], 1000.0f);
  EXPECT_FALSE(vg.game.files.IsOpen());
}

TEST_F(PhraseBankTest, SpecialNamePhrases) {
  struct Case {
    int grade, group;
    const char* phrase;
  };
  const Case cases[] = {
      {1, 4, "ANN AND I"},         {3, 3, "ANN'S HOUSE"}, {4, 1, "ANN'S SCHOOLMATE"},
      {6, 4, "ANN'S PAPER"},
  };
  // The same two files serve all six grades, because only st.Grade changes and the file names do
  // not. A difference in the name phrase can therefore come only from the grade and the group.
  const std::vector<Counts> five(5, Counts{1, 2, 2});
  Files(MastFor(five), GradeFor(five));
  for (int grade = 1; grade <= 6; ++grade) {
    st.Grade = static_cast<Int16>(grade);
    ASSERT_EQ(Load().kind, Outcome::kReturned);
    for (int group = 0; group < 5; ++group) {
      std::string expected = "ANN";
      for (const auto& c : cases)
        if (c.grade == grade && c.group == group) expected = c.phrase;
      EXPECT_EQ(st.Phrases[st.GroupStart[group]], expected) << "grade " << grade << " group " << group;
    }
  }
  // Grade 1 with only four groups: no group 4, no "AND I".
  const std::vector<Counts> four(4, Counts{1, 2, 2});
  Files(MastFor(four), GradeFor(four));
  st.Grade = 1;
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  for (int group = 0; group < 4; ++group) EXPECT_EQ(st.Phrases[st.GroupStart[group]], "ANN");
}

// An empty name still takes its entry at the start of each group, so the phrases after it do not
// move up.
TEST_F(PhraseBankTest, EmptyNameGivesTheSuffixAlone) {
  const std::vector<Counts> five(5, Counts{1, 2, 2});
  Files(MastFor(five), GradeFor(five));
  st.PlayerName = "";
  st.Grade = 4;
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(st.Phrases[1], "");
  EXPECT_EQ(st.Phrases[st.GroupStart[1]], "'S SCHOOLMATE");
  EXPECT_EQ(st.Phrases[st.GroupStart[2]], "");
}

TEST_F(PhraseBankTest, ItemRulesOfTheGradeFile) {
  // A quoted phrase keeps its comma; an unquoted one splits and shifts the
  // rest; an empty line is an empty phrase; blanks around a phrase go.
  Files("1\r\n2,2,2\r\n",
        Lines({"\"ONE, TWO\"", "  THE DOG  ", "", "RUNS", "IN,OUT", "BY"}) + "EXTRA,ITEMS\r\n");
  // The group calls for six items from the file. The comma in IN,OUT makes two of them, so OUT
  // takes the last place and BY is left over with EXTRA and ITEMS. Items left over are no error.
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(Table(1, 7), (Phrases{"ANN", "ONE, TWO", "THE DOG", "", "RUNS", "IN", "OUT"}));
}

TEST_F(PhraseBankTest, MastFileIsReadNoFurtherThanItsCounts) {
  // One group needs three counts. Each item of the third line would be refused as a count if it
  // were read: one is negative, one is not a number and one is above 32767.
  Files("1\r\n1,2,2\r\n-7,ABC,99999\r\n", GradeFor({{1, 2, 2}}));
  EXPECT_EQ(Load().kind, Outcome::kReturned);
}

TEST_F(PhraseBankTest, LargestTableAndGradeFileAreAccepted) {
  // 1 name phrase + 299 from the file = 300 entries; 300 items in the file.
  Files(MastFor({{295, 2, 2}}), GradeFor({{295, 2, 2}}) + "LAST\r\n");
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  // The last entry is the group's second prepositional phrase. LAST is item 300 of the file,
  // counted against the file's limit but not put in the table.
  EXPECT_EQ(st.Phrases[300], "G0P2");
  // Eleven groups.
  const std::vector<Counts> eleven(11, Counts{1, 2, 2});
  Files(MastFor(eleven), GradeFor(eleven));
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  EXPECT_EQ(st.GroupCount, 11);
  // Each group has 1 + 1 + 2 + 2 = 6 entries, so the eleventh starts at 1 + 10 * 6 = 61.
  EXPECT_EQ(st.GroupStart[10], 61);
}

TEST_F(PhraseBankTest, ContentBreakingTheLimitsIsRefused) {
  struct Case {
    std::string mast;
    std::string grade;
    const char* report;
  };
  // With 154 phrases this grade file is enough for the small tables below. The tables over 300
  // entries ask for more than it holds, yet the report must name the mast file, so the table's
  // size is judged before the phrases are counted.
  const std::string enough = GradeFor({{150, 2, 2}});
  const Case cases[] = {
      {"12\r\n", enough, "Too many groups (12, at most 11): MAST2.DAT"},
      {"0\r\n", enough, "Too few groups (0, at least 1): MAST2.DAT"},
      {"-3\r\n", enough, "Too few groups (-3, at least 1): MAST2.DAT"},
      {"1\r\n-1,2,2\r\n", enough, "Negative count of noun phrases in group 0 (-1): MAST2.DAT"},
      {"2\r\n1,2,2\r\n1,2,-4\r\n", enough, "Negative count of prepositional phrases in group 1 (-4): MAST2.DAT"},
      {"1\r\n0,2,2\r\n", enough, "Too few noun phrases in group 0 (0, at least 1): MAST2.DAT"},
      {"2\r\n1,2,2\r\n1,1,2\r\n", enough, "Too few verb phrases in group 1 (1, at least 2): MAST2.DAT"},
      {"1\r\n1,2,1\r\n", enough, "Too few prepositional phrases in group 0 (1, at least 2): MAST2.DAT"},
      {"1\r\n296,2,2\r\n", enough, "Phrase table too large (301 entries, at most 300): MAST2.DAT"},
      {"2\r\n100,100,100\r\n30000,30000,30000\r\n", enough,
       "Phrase table too large (90302 entries, at most 300): MAST2.DAT"},
      {"2\r\n1,2,2\r\n", enough, "Input past end: MAST2.DAT"},
      {"1\r\n1,2,40000\r\n", enough, "Not a whole number from -32768 to 32767 (40000): MAST2.DAT"},
      {"1\r\n3,2,2\r\n", Lines({"N1", "N2", "N3", "V1", "V2", "P1"}),
       "Too few phrases (6, the group table calls for 7): GRADE2.DAT"},
  };
  // The total 90302 is (1 + 300) + (1 + 90000), which does not fit in 16 bits though each count
  // does, so the sum needs a wider type. The last case needs 3 + 2 + 2 = 7 phrases from the file,
  // as the name is not counted there.
  for (const auto& c : cases) {
    Files(c.mast, c.grade);
    Outcome o = Load();
    EXPECT_EQ(o.kind, Outcome::kFileError) << c.mast;
    EXPECT_EQ(o.report, c.report);
    // A refused load must also close the file it was reading.
    EXPECT_FALSE(vg.game.files.IsOpen()) << c.report;
  }
}

TEST_F(PhraseBankTest, GradeFileOfMoreThan300ItemsIsRefused) {
  std::string grade = GradeFor({{1, 2, 2}});
  // GradeFor gives 5 items and the loop adds 296, which makes 301. The group needs only 5, so the
  // limit holds for the whole file and not just for the part in use.
  for (int i = 6; i <= 301; ++i) grade += "X,";
  Files(MastFor({{1, 2, 2}}), grade);
  Outcome o = Load();
  EXPECT_EQ(o.report, "Too many phrases (more than 300): GRADE2.DAT");
  // The missing grade file of a good mast file.
  Files(MastFor({{1, 2, 2}}), "");
  std::remove((vg.folder.str() + "/GRADE2.DAT").c_str());
  EXPECT_EQ(Load().report, "File not found: GRADE2.DAT");
}

TEST_F(PhraseBankTest, RefusedLoadLeavesTheOldBankAsItWas) {
  Files(MastFor({{1, 2, 2}}), GradeFor({{1, 2, 2}}));
  ASSERT_EQ(Load().kind, Outcome::kReturned);
  const GameState before = st;
  // This mast file is good and the grade file is too short, so the refusal comes after the counts
  // are read. Had they been stored at once, NounCount[0] would now be 4 instead of 2.
  Files("1\r\n3,2,2\r\n", Lines({"A", "B"}));
  EXPECT_EQ(Load().kind, Outcome::kFileError);
  EXPECT_EQ(st.Phrases, before.Phrases);
  EXPECT_EQ(st.GroupCount, before.GroupCount);
  EXPECT_EQ(st.NounCount, before.NounCount);
}

// The shipped files replace the fixture's own, and each grade must load with its own pair.
TEST_F(PhraseBankTest, ShippedBanksLoad) {
  vg.folder.CopyShippedData();
  for (int grade = 1; grade <= 6; ++grade) {
    st.Grade = static_cast<Int16>(grade);
    st.MastFileName = "MAST" + std::to_string(grade) + ".DAT";
    st.GradeFileName = "GRADE" + std::to_string(grade) + ".DAT";
    Outcome o = Load();
    EXPECT_EQ(o.kind, Outcome::kReturned) << o.report;
  }
}

}  // namespace
}  // namespace rs

namespace rs {
namespace {

// The loader's group table reader as the content checker uses it: read on
// past the first broken limit, every limit is reported with the line of
// its count; what the file reader refuses comes with its line too.
TEST(GroupTableReader, EveryBrokenLimitWithItsLine) {
  test::TempFolder folder;
  folder.Write("MAST1.DAT", "3\r\n1,2,2\r\n-1,1,2\r\n1,2,1\r\n");
  DataFiles f(folder.str());
  std::vector<BankFault> faults;
  // The last argument makes the reader go on after a fault, so group 2's fault is found as well as
  // group 1's.
  const GroupTable t = ReadGroupTable(f, "MAST1.DAT", faults, true);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(t.groups, 3);
  EXPECT_EQ(t.lines[2][2], 4);
  const struct {
    BankFault::Kind kind;
    int line, group, phraseKind, count;
    const char* cause;
  } wanted[] = {
      {BankFault::Kind::kNegativeCount, 3, 1, 0, -1, "Negative count of noun phrases in group 1 (-1)"},
      {BankFault::Kind::kTooFewOfKind, 3, 1, 1, 1, "Too few verb phrases in group 1 (1, at least 2)"},
      {BankFault::Kind::kTooFewOfKind, 4, 2, 2, 1, "Too few prepositional phrases in group 2 (1, at least 2)"},
  };
  ASSERT_EQ(faults.size(), std::size(wanted));
  for (std::size_t i = 0; i < faults.size(); ++i) {
    EXPECT_EQ(faults[i].kind, wanted[i].kind) << i;
    EXPECT_EQ(faults[i].line, wanted[i].line) << i;
    EXPECT_EQ(faults[i].group, wanted[i].group) << i;
    EXPECT_EQ(faults[i].phraseKind, wanted[i].phraseKind) << i;
    EXPECT_EQ(faults[i].count, wanted[i].count) << i;
    EXPECT_EQ(faults[i].cause, wanted[i].cause) << i;
  }
  // The loader stops at the first, as it reads.
  faults.clear();
  ReadGroupTable(f, "MAST1.DAT", faults);
  ASSERT_EQ(faults.size(), 2u);  // both of group 1's counts, read as one line
  EXPECT_EQ(faults[0].cause, wanted[0].cause);

  const std::pair<const char*, FileError> refused[] = {
      {"2\r\n1,2,2\r\n", {"Input past end", "MAST1.DAT", 3}},
      {"1\r\n1,2\r\n40000\r\n", {"Not a whole number from -32768 to 32767 (40000)", "MAST1.DAT", 3}},
  };
  for (const auto& [bytes, error] : refused) {
    folder.Write("MAST1.DAT", bytes);
    try {
      ReadGroupTable(f, "MAST1.DAT", faults);
      ADD_FAILURE() << bytes;
    } catch (const FileError& e) {
      EXPECT_EQ(e.error, error.error);
      EXPECT_EQ(e.line, error.line) << e.error;
    }
    // The same DataFiles object reads the next case, so the file must be closed even when the
    // reader throws.
    EXPECT_FALSE(f.IsOpen());
  }
}

}  // namespace
}  // namespace rs
