// Line wrapping and the sentence builder: the two display lines, the
// word estimate, and look-alikes that differ in exactly one phrase.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "TestSupport.h"
#include "game/Choices.h"
#include "game/lines/LineWrap.h"
#include "game/SentenceBuilder.h"

namespace rs {
namespace {

using test::VirtualGame;

const std::string kBlank36(36, ' ');

TEST(WrapLines, Cases) {
  struct Case {
    std::string text, line1, line2;
  };
  const std::string s36 = std::string(35, 'A') + "B";
  const Case cases[] = {
      {"", kBlank36, kBlank36},
      {"THE CAT SAT.", "THE CAT SAT." + std::string(24, ' '), kBlank36},
      {s36, s36, kBlank36},
      // 37 characters with a blank at 36: line 2 is a blank and the 37th.
      {std::string(35, 'A') + " Z", std::string(35, 'A') + " ", " Z" + std::string(34, ' ')},
      // A word ending at 36 followed by a blank goes whole to line 2.
      {"AB " + std::string(33, 'W') + " E", "AB " + std::string(33, ' '), " " + std::string(33, 'W') + " E"},
      // Blanks after the break stay in line 2, after its added blank.
      {std::string(30, 'A') + "   XYZ" + std::string(5, 'Q'), std::string(30, 'A') + "   " + std::string(3, ' '),
       std::string(0, ' ') + " XYZ" + std::string(5, 'Q') + std::string(27, ' ')},
  };
  for (const auto& c : cases) {
    auto [l1, l2] = WrapLines(c.text);
    EXPECT_EQ(l1.size(), 36u);
    EXPECT_EQ(l2.size(), 36u);
    EXPECT_EQ(l1, c.line1) << c.text;
    EXPECT_EQ(l2, c.line2) << c.text;
  }
}

TEST(WrapLines, LongestTextThatFits) {
  std::string text = std::string(35, 'A') + " " + std::string(35, 'B');  // 71
  auto [l1, l2] = WrapLines(text);
  EXPECT_EQ(l1, std::string(35, 'A') + " ");
  EXPECT_EQ(l2, " " + std::string(35, 'B'));
}

TEST(WrapLines, TextThatDoesNotFitIsCutNeverOverrun) {
  for (const std::string& text : {std::string(80, 'X'), std::string(30, 'A') + " " + std::string(60, 'B'),
                                  std::string(255, 'Z')}) {
    auto [l1, l2] = WrapLines(text);
    EXPECT_EQ(l1.size(), 36u);
    EXPECT_EQ(l2.size(), 36u);
  }
}

// A phrase bank of two groups, set straight into the state.
void FixtureBank(GameState& s, const std::string& name = "ANN") {
  // The name has to be in place before SetPhraseBank, which copies it into both groups.
  s.PlayerName = name;
  // Group 0 takes phrases 1 to 8: nouns 1 to 3 (the name is 1), verbs 4 to 6, prepositional
  // phrases 7 and 8. Group 1 takes 9 to 15: nouns 9 and 10, verbs 11 and 12, the rest 13 to 15.
  test::SetPhraseBank(s, {{{"THE CAT", "THE DOG"}, {"RUNS", "HOPS", "SITS"}, {"IN THE SUN", "ON THE MAT"}},
                          {{"MY DAD"}, {"READS", "NAPS"}, {"AT HOME", "IN BED", "ON THE SOFA"}}});
}

TEST(JoinSentence, JoinsWithBlanksAndAFullStop) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  JoinSentence(vg.game, 1, 4, 7, 2);
  EXPECT_EQ(vg.st().ChoiceLine1[2], "ANN RUNS IN THE SUN." + std::string(16, ' '));
  EXPECT_EQ(vg.st().ChoiceLine2[2], kBlank36);
  EXPECT_FLOAT_EQ(vg.st().ChoiceWords[2], 20.0f / 6.0f);
}

TEST(JoinSentence, WordEstimateIsLengthOverSix) {
  VirtualGame vg;
  GameState& s = vg.st();
  s.Phrases[1] = std::string(10, 'A');
  s.Phrases[2] = std::string(9, 'B');
  s.Phrases[3] = std::string(8, 'C');  // 10 + 1 + 9 + 1 + 8 + 1 = 30
  JoinSentence(vg.game, 1, 2, 3, 0);
  EXPECT_EQ(s.ChoiceWords[0], 5.0f);
  s.Phrases[3] = std::string(9, 'C');  // 31 characters
  JoinSentence(vg.game, 1, 2, 3, 0);
  // The estimate keeps its fraction, and the comparison is exact, so the division must give the
  // same single-precision value.
  EXPECT_EQ(s.ChoiceWords[0], 31.0f / 6.0f);
  EXPECT_EQ(StandardForm(s.ChoiceWords[0]), " 5.166667 ");
}

TEST(MakeShownSentence, ShowsTheSentenceOnRows5And6) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  MakeShownSentence(vg.game);
  const GameState& s = vg.st();
  const int g = s.SentenceGroup;
  EXPECT_GE(s.ShownNoun, s.GroupStart[g]);
  // ShownNoun is an index into Phrases, not a place within the group: in group 0 it runs from 1 to
  // 3.
  EXPECT_LT(s.ShownNoun, s.GroupStart[g] + s.NounCount[g]);
  EXPECT_EQ(vg.vc.Screen().RowText(5, 3, 38), s.ChoiceLine1[0]);
  EXPECT_EQ(vg.vc.Screen().RowText(6, 3, 38), s.ChoiceLine2[0]);
}

// The slot whose sentence differs from slot 0's in one phrase, by kind.
struct Differences {
  int noun = 0, verb = 0, prep = 0;
};

TEST(LookAlikes, EachDiffersInExactlyOnePhraseOneOfEachKind) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  GameState& s = vg.st();
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    // Seeding in each round lets a failure be repeated from the seed in its message.
    vg.vc.console().SeedRandomWith(seed);
    MakeShownSentence(vg.game);
    const std::string shown = s.ChoiceLine1[0] + s.ChoiceLine2[0];
    ShowChoices(vg.game);
    // Starting with the shown sentence makes the insert below fail for a copy of it as well as for
    // two equal look-alikes.
    std::set<std::string> seen{shown};
    int kinds[4] = {0, 0, 0, 0};
    for (int slot = 1; slot <= 3; ++slot) {
      const std::string text = s.ChoiceLine1[slot] + s.ChoiceLine2[slot];
      EXPECT_TRUE(seen.insert(text).second) << "repeated sentence, seed " << seed;
      // Which phrase changed: rebuild with each kind of the shown sentence.
      int changed = 0;
      const int g = s.SentenceGroup;
      // The range covers the whole group whatever the kind of phrase: for group 0 it ends before 1
      // + 3 + 3 + 2 = 9.
      for (int idx = s.GroupStart[g]; idx < s.GroupStart[g] + s.NounCount[g] + s.VerbCount[g] + s.PrepCount[g]; ++idx) {
        auto joined = [&](int n, int v, int p) {
          // Rebuilding through WrapLines gives the same break and padding as the stored lines, so
          // whole strings can be compared.
          auto [a, b] = WrapLines(s.Phrases[n] + " " + s.Phrases[v] + " " + s.Phrases[p] + ".");
          return a + b;
        };
        // The shown phrase itself is left out, since it would only rebuild the shown sentence. The
        // codes are 1 for noun, 2 for verb and 3 for prepositional phrase.
        if (idx != s.ShownNoun && joined(idx, s.ShownVerb, s.ShownPrep) == text) changed = 1;
        if (idx != s.ShownVerb && joined(s.ShownNoun, idx, s.ShownPrep) == text) changed = 2;
        if (idx != s.ShownPrep && joined(s.ShownNoun, s.ShownVerb, idx) == text) changed = 3;
      }
      ASSERT_NE(changed, 0) << "slot " << slot << " seed " << seed;
      ++kinds[changed];
    }
    EXPECT_EQ(kinds[1], 1);
    EXPECT_EQ(kinds[2], 1);
    EXPECT_EQ(kinds[3], 1);
  }
}

TEST(LookAlikes, KindWithTwoPhrasesAlwaysGivesTheOther) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  GameState& s = vg.st();
  // Group 1 has two nouns (the name and MY DAD) and two verbs.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    vg.vc.console().SeedRandomWith(seed);
    MakeShownSentence(vg.game);
    // Group 0 has three nouns and three verbs, so the replacement there is not fixed in advance.
    if (s.SentenceGroup != 1) continue;
    MakeNounLookAlike(vg.game, 1);
    MakeVerbLookAlike(vg.game, 2);
    // The first phrase of a group is the name, so if that is shown the other noun must be MY DAD.
    const std::string otherNoun = s.ShownNoun == s.GroupStart[1] ? "MY DAD" : "ANN";
    EXPECT_EQ(s.ChoiceLine1[1].substr(0, otherNoun.size() + 1), otherNoun + " ");
    const std::string otherVerb = s.Phrases[s.ShownVerb] == "READS" ? "NAPS" : "READS";
    EXPECT_NE(s.ChoiceLine1[2].find(" " + otherVerb + " "), std::string::npos);
  }
}

TEST(LookAlikes, EveryBoxEquallyLikelyToHoldTheShownSentence) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  std::map<int, int> boxes;
  const int kTries = 4000;
  for (int i = 0; i < kTries; ++i) {
    MakeShownSentence(vg.game);
    ShowChoices(vg.game);
    ++boxes[vg.st().CorrectBox];
    EXPECT_EQ(vg.st().SelectedBox, 1);
  }
  // A box that was never drawn would be missing from the map rather than count 0, so the loop
  // below would not notice it.
  ASSERT_EQ(boxes.size(), 4u);
  // The expected count is 1000 and the tolerance 120, so 880 to 1120 passes.
  for (auto [box, n] : boxes) EXPECT_NEAR(n, kTries / 4, kTries / 4 * 0.12) << "box " << box;
}

TEST(ShowChoices, FillsBoxesInRotatedSlotOrderAndHighlightsBox1) {
  VirtualGame vg;
  vg.StartUpState();
  FixtureBank(vg.st());
  GameState& s = vg.st();
  MakeShownSentence(vg.game);
  ShowChoices(vg.game);
  const TextScreen& scr = vg.vc.Screen();
  EXPECT_EQ(scr.RowText(5, 3, 38), kBlank36);  // the shown sentence is gone
  EXPECT_EQ(scr.RowText(6, 3, 38), kBlank36);
  const int correct = s.CorrectBox;
  for (int b = 0; b < 4; ++b) {
    // The shown sentence, slot 0, lands in box CorrectBox and the others follow in turn, wrapping
    // round. Since % keeps the sign in C++, 4 is added: box 0 with correct 3 gives -3, then 1, so
    // slot 1.
    const int slot = ((b - correct) % 4 + 4) % 4;
    EXPECT_EQ(scr.RowText(3 * b + 9, 3, 38), s.ChoiceLine1[slot]) << b;
    EXPECT_EQ(scr.RowText(3 * b + 10, 3, 38), s.ChoiceLine2[slot]) << b;
    // The text stays grey in the highlighted box too; only the outline changes colour.
    EXPECT_EQ(scr.At(3 * b + 9, 3).foreground, 7);
  }
  // Box 1's outline white on blue: rows 11 and 14, bars at 12 and 13.
  for (int col : {2, 20, 39}) {
    // Boxes count from 0, so box 1 is the second from the top, with its text on rows 12 and 13.
    // Columns 2 and 39 are the ends of the outline and hold the same horizontal bar as the middle,
    // not corners.
    EXPECT_EQ(scr.At(11, col), (Cell{0xC4, 15, 1}));
    EXPECT_EQ(scr.At(14, col), (Cell{0xC4, 15, 1}));
  }
  EXPECT_EQ(scr.At(12, 39), (Cell{0xB3, 15, 1}));
}

}  // namespace
}  // namespace rs
