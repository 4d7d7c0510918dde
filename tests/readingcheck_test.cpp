// The reading check: the play folder's SETTINGS.DAT, and look-alikes that
// a child who compares boxes instead of reading cannot beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "content/PhraseBank.h"
#include "content/Settings.h"
#include "game/Choices.h"
#include "game/SentenceBuilder.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

TEST(Settings, TheFileIsReadStrictly) {
  struct Case {
    const char* file;  // nullptr: no SETTINGS.DAT
    bool before;       // the setting before the read
    bool after;
    const char* error;  // "" when the file is good
  };
  const Case cases[] = {
      {nullptr, true, false, ""},
      {"READING CHECK,ON\r\n", false, true, ""},
      {"READING CHECK,OFF\r\n", true, false, ""},
      {"reading check,on\r\n", false, true, ""},
      {"READING CHECK , ON \r\n\x1a", false, true, ""},
      {"", true, false, ""},
      {"READING CHECK,ON\r\n\r\n", false, true, ""},
      {"READING CHECK,MAYBE\r\n", true, true, "Not ON or OFF on line 1: SETTINGS.DAT"},
      {"READING CHECK\r\nON\r\n", false, false, "Not ON or OFF on line 1: SETTINGS.DAT"},
      {"READING CHECK,ON\r\nSPEED,FAST\r\n", false, false, "Unknown setting on line 2: SETTINGS.DAT"},
      {"READING CHECK,ON\r\nREADING CHECK,OFF\r\n", false, false, "Setting given twice on line 2: SETTINGS.DAT"},
  };
  for (const Case& c : cases) {
    VirtualGame vg;
    if (c.file != nullptr) vg.folder.Write("SETTINGS.DAT", c.file);
    vg.st().ReadingCheck = c.before;
    Outcome o = vg.Run([&] { LoadSettings(vg.game); });
    const std::string label = c.file ? c.file : "(no file)";
    if (*c.error == '\0') {
      EXPECT_EQ(o.kind, Outcome::kReturned) << label << o.report;
    } else {
      EXPECT_EQ(o.kind, Outcome::kFileError) << label;
      EXPECT_EQ(o.report, c.error) << label;
    }
    EXPECT_EQ(vg.st().ReadingCheck, c.after) << label;
    EXPECT_FALSE(vg.game.files.IsOpen()) << label;
  }
}

TEST(Settings, SignInReadsThem) {
  VirtualGame vg;
  vg.folder.CopyShippedData();
  vg.folder.Write("SETTINGS.DAT", "READING CHECK,ON\r\n");
  vg.st().PlayerName = "SAM";
  vg.st().Grade = 2;
  vg.st().GradeCount = 6.0f;
  vg.st().MastFileName = "MAST2.DAT";
  vg.st().GradeFileName = "GRADE2.DAT";
  ASSERT_EQ(vg.Run([&] { LoadPhraseBank(vg.game); }).kind, Outcome::kReturned);
  EXPECT_TRUE(vg.st().ReadingCheck);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string SlotText(const GameState& s, int slot) { return s.ChoiceLine1[slot] + " " + s.ChoiceLine2[slot]; }

// The box a child picks who never read the sentence: the one that shares
// the most words with the other three (ties drawn at random).
int BoxComparersPick(const GameState& s, std::mt19937& random) {
  std::multiset<std::string> words[4];
  for (int slot = 0; slot < 4; ++slot)
    for (const std::string& w : Words(SlotText(s, slot))) words[slot].insert(w);
  int shared[4] = {0, 0, 0, 0};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      if (a == b) continue;
      std::vector<std::string> common;
      std::set_intersection(words[a].begin(), words[a].end(), words[b].begin(), words[b].end(),
                            std::back_inserter(common));
      shared[a] += static_cast<int>(common.size());
    }
  const int best = *std::max_element(shared, shared + 4);
  std::vector<int> tied;
  for (int slot = 0; slot < 4; ++slot)
    if (shared[slot] == best) tied.push_back(slot);
  return tied[std::uniform_int_distribution<int>(0, static_cast<int>(tied.size()) - 1)(random)];
}

struct Played {
  int questions = 0, right = 0;
  bool sameKindOnly = true;  // every look-alike changes the same phrase kind
  bool allDifferent = true;  // the four sentences differ from each other
};

// Plays `perGrade` questions of every shipped grade with the box-comparer.
Played PlayWithBoxComparer(bool readingCheck, int perGrade) {
  Played p;
  std::mt19937 random(7);
  for (int grade = 1; grade <= 6; ++grade) {
    VirtualGame vg;
    vg.folder.CopyShippedData();
    GameState& s = vg.st();
    s.PlayerName = "SAM";
    s.Grade = static_cast<Int16>(grade);
    s.GradeCount = 6.0f;
    s.MastFileName = "MAST" + std::to_string(grade) + ".DAT";
    s.GradeFileName = "GRADE" + std::to_string(grade) + ".DAT";
    EXPECT_EQ(vg.Run([&] { LoadPhraseBank(vg.game); }).kind, Outcome::kReturned);
    s.ReadingCheck = readingCheck;
    for (int q = 0; q < perGrade; ++q) {
      MakeShownSentence(vg.game);
      const int noun = s.ShownNoun, verb = s.ShownVerb, prep = s.ShownPrep;
      OrderLookAlikes(vg.game);
      ++p.questions;
      if (BoxComparersPick(s, random) == 0) ++p.right;
      std::set<std::string> texts;
      for (int slot = 0; slot < 4; ++slot) texts.insert(SlotText(s, slot));
      if (texts.size() != 4) p.allDifferent = false;
      // Which phrase each look-alike changed: the sentence is rebuilt with
      // the shown phrases but one, for each kind, and compared.
      std::set<int> kinds;
      for (int slot = 1; slot <= 3; ++slot) {
        const std::string text = SlotText(s, slot);
        int kind = 0;
        for (int k = kNounKind; k <= kPrepKind; ++k) {
          const int first = s.GroupStart[s.SentenceGroup] + (k >= kVerbKind ? s.NounCount[s.SentenceGroup] : 0) +
                            (k >= kPrepKind ? s.VerbCount[s.SentenceGroup] : 0);
          for (int i = first; i < first + PhrasesOfKind(vg.game, k); ++i) {
            JoinSentence(vg.game, k == kNounKind ? i : noun, k == kVerbKind ? i : verb, k == kPrepKind ? i : prep, 0);
            if (SlotText(s, 0) == text) kind = k;
          }
        }
        kinds.insert(kind);
      }
      JoinSentence(vg.game, noun, verb, prep, 0);
      if (kinds.size() != 1) p.sameKindOnly = false;
    }
  }
  return p;
}

TEST(ReadingCheck, TheBoxComparerWinsWithoutItAndGuessesWithIt) {
  const Played off = PlayWithBoxComparer(false, 300);
  const Played on = PlayWithBoxComparer(true, 300);
  const double offRate = static_cast<double>(off.right) / off.questions;
  const double onRate = static_cast<double>(on.right) / on.questions;
  std::printf("box-comparer right: %d of %d without the reading check, %d of %d with it\n", off.right,
              off.questions, on.right, on.questions);
  // The game's own rule: one look-alike of each kind, and the box most like
  // the others is the right one.
  EXPECT_GT(offRate, 0.95) << off.right << " of " << off.questions;
  EXPECT_FALSE(off.sameKindOnly);
  // The reading check: chance, one in four.
  EXPECT_GT(onRate, 0.18) << on.right << " of " << on.questions;
  EXPECT_LT(onRate, 0.32) << on.right << " of " << on.questions;
  EXPECT_TRUE(on.sameKindOnly);
  EXPECT_TRUE(on.allDifferent);
}

TEST(ReadingCheck, AGroupWithTooFewPhrasesOfAKindChangesAnotherKind) {
  VirtualGame vg;
  GameState& s = vg.st();
  s.PlayerName = "SAM";
  // Nouns: the name and two more (three); verbs two; places four.
  test::SetPhraseBank(s, {{{"THE CAT", "THE DOG"}, {"SITS", "RUNS"}, {"AT HOME", "IN TOWN", "BY THE SEA", "ON A HILL"}}});
  s.ReadingCheck = true;
  for (int q = 0; q < 50; ++q) {
    MakeShownSentence(vg.game);
    const std::string shown = SlotText(s, 0);
    OrderLookAlikes(vg.game);
    std::set<std::string> texts = {shown};
    for (int slot = 1; slot <= 3; ++slot) {
      texts.insert(SlotText(s, slot));
      // Only the place changes: the noun and the verb stand as shown.
      EXPECT_EQ(Words(SlotText(s, slot))[0], Words(shown)[0]);
    }
    EXPECT_EQ(texts.size(), 4u);
  }
}

TEST(ReadingCheck, NoKindWithFourPhrasesKeepsTheGamesRule) {
  VirtualGame vg;
  GameState& s = vg.st();
  s.PlayerName = "SAM";
  test::SetPhraseBank(s, {{{"THE CAT"}, {"SITS", "RUNS"}, {"AT HOME", "IN TOWN"}}});
  s.ReadingCheck = true;
  for (int q = 0; q < 20; ++q) {
    MakeShownSentence(vg.game);
    OrderLookAlikes(vg.game);
    std::set<std::string> texts;
    for (int slot = 0; slot < 4; ++slot) texts.insert(SlotText(s, slot));
    EXPECT_EQ(texts.size(), 4u);  // one look-alike of each kind
  }
}

}  // namespace
}  // namespace rs
