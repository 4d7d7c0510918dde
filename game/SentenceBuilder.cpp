#include "game/SentenceBuilder.h"

#include <cmath>

#include "game/lines/LineWrap.h"

namespace rs {

namespace {

// ⌊r × n⌋ for a fresh random r.
int Draw(Game& g, int n) { return static_cast<int>(std::floor(g.con.Random() * static_cast<float>(n))); }

// A phrase of the kind starting at `first` (count `n`) other than `shown`.
// The loader guarantees two phrases of every kind; with fewer the shown one
// is kept rather than drawing for ever.
int OtherPhrase(Game& g, int first, int n, int shown) {
  if (n < 2) return shown;
  int candidate;
  do {
    candidate = first + Draw(g, n);
  } while (candidate == shown);
  return candidate;
}

}  // namespace

void JoinSentence(Game& g, int noun, int verb, int prep, int slot) {
  GameState& s = g.st;
  const std::string sentence = s.Phrases[noun] + " " + s.Phrases[verb] + " " + s.Phrases[prep] + ".";
  s.ChoiceWords[slot] = static_cast<float>(sentence.size()) / 6.0f;
  s.ChoiceSentence[slot] = sentence;
  auto [line1, line2] = WrapLines(sentence);
  s.ChoiceLine1[slot] = line1;
  s.ChoiceLine2[slot] = line2;
}

void MakeShownSentence(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  c.SetColour(7, 0);
  s.SentenceGroup = static_cast<Int16>(Draw(g, s.GroupCount));
  const int grp = s.SentenceGroup;
  const int start = s.GroupStart[grp];
  s.ShownNoun = static_cast<Int16>(start + Draw(g, s.NounCount[grp]));
  s.ShownVerb = static_cast<Int16>(start + s.NounCount[grp] + Draw(g, s.VerbCount[grp]));
  s.ShownPrep = static_cast<Int16>(start + s.NounCount[grp] + s.VerbCount[grp] + Draw(g, s.PrepCount[grp]));
  JoinSentence(g, s.ShownNoun, s.ShownVerb, s.ShownPrep, 0);
  c.MoveCursor(5, 3);
  c.PutLine(s.ChoiceLine1[0]);
  c.MoveCursor(6, 3);
  c.PutLine(s.ChoiceLine2[0]);
}

void MakeNounLookAlike(Game& g, int slot) {
  GameState& s = g.st;
  const int grp = s.SentenceGroup;
  int noun = OtherPhrase(g, s.GroupStart[grp], s.NounCount[grp], s.ShownNoun);
  JoinSentence(g, noun, s.ShownVerb, s.ShownPrep, slot);
}

void MakeVerbLookAlike(Game& g, int slot) {
  GameState& s = g.st;
  const int grp = s.SentenceGroup;
  int verb = OtherPhrase(g, s.GroupStart[grp] + s.NounCount[grp], s.VerbCount[grp], s.ShownVerb);
  JoinSentence(g, s.ShownNoun, verb, s.ShownPrep, slot);
}

void MakePrepLookAlike(Game& g, int slot) {
  GameState& s = g.st;
  const int grp = s.SentenceGroup;
  int prep = OtherPhrase(g, s.GroupStart[grp] + s.NounCount[grp] + s.VerbCount[grp], s.PrepCount[grp],
                         s.ShownPrep);
  JoinSentence(g, s.ShownNoun, s.ShownVerb, prep, slot);
}

namespace {

// The first table entry of `kind` in the shown sentence's group, and the
// shown sentence's phrase of that kind.
int FirstOfKind(const Game& g, int kind) {
  const GameState& s = g.st;
  const int grp = s.SentenceGroup;
  int first = s.GroupStart[grp];
  if (kind >= kVerbKind) first += s.NounCount[grp];
  if (kind >= kPrepKind) first += s.VerbCount[grp];
  return first;
}

int ShownOfKind(const Game& g, int kind) {
  if (kind == kNounKind) return g.st.ShownNoun;
  if (kind == kVerbKind) return g.st.ShownVerb;
  return g.st.ShownPrep;
}

}  // namespace

int PhrasesOfKind(const Game& g, int kind) {
  const GameState& s = g.st;
  const int grp = s.SentenceGroup;
  if (kind == kNounKind) return s.NounCount[grp];
  if (kind == kVerbKind) return s.VerbCount[grp];
  return s.PrepCount[grp];
}

void MakeSameKindLookAlikes(Game& g, int kind) {
  GameState& s = g.st;
  const int first = FirstOfKind(g, kind);
  const int n = PhrasesOfKind(g, kind);
  int taken[4] = {ShownOfKind(g, kind), 0, 0, 0};
  for (int slot = 1; slot <= 3; ++slot) {
    int phrase = taken[0];
    // With fewer than four phrases a repeat is kept rather than drawing for ever.
    for (bool fresh = false; !fresh && n >= 4;) {
      phrase = first + Draw(g, n);
      fresh = true;
      for (int t = 0; t < slot; ++t) fresh = fresh && phrase != taken[t];
    }
    taken[slot] = phrase;
    JoinSentence(g, kind == kNounKind ? phrase : s.ShownNoun, kind == kVerbKind ? phrase : s.ShownVerb,
                 kind == kPrepKind ? phrase : s.ShownPrep, slot);
  }
}

}  // namespace rs
