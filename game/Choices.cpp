/*
 * Fills four boxes with the shown sentence and three look-alikes, moves a highlight among them and
 * settles whether the chosen box is right. ShowChoices records CorrectBox; MoveSelection then
 * changes SelectedBox key by key until ConfirmChoice compares the two. ClearChoices comes last and
 * reads SelectedBox to know which box is still highlighted.
 */
#include "game/Choices.h"

#include <cmath>

#include "console/Keys.h"
#include "game/SentenceBuilder.h"
#include "shell/screen/Frame.h"

namespace rs {

namespace {

int DrawKind(Game& g) { return static_cast<int>(std::floor(g.con.Random() * 3.0f)) + 1; }

void Box(Game& g, int box, int foreground, int background) {
  g.st.BoxTopRow = static_cast<Int16>(3 * box + 8);
  g.st.BoxForeground = static_cast<Int16>(foreground);
  g.st.BoxBackground = static_cast<Int16>(background);
  DrawBox(g);
}

}  // namespace

void OrderLookAlikes(Game& g) {
  if (g.st.ReadingCheck) {
    // One kind, drawn among those with four phrases in the group: only
    // reading tells the four boxes apart.
    int kinds[3] = {0, 0, 0};
    int count = 0;
    for (int kind = kNounKind; kind <= kPrepKind; ++kind)
      if (PhrasesOfKind(g, kind) >= 4) kinds[count++] = kind;
    // When no kind has four phrases, the ordinary mix below is used instead.
    if (count > 0) {
      MakeSameKindLookAlikes(g, kinds[static_cast<int>(std::floor(g.con.Random() * static_cast<float>(count)))]);
      return;
    }
  }
  int order[4] = {0, 0, 0, 0};
  order[1] = DrawKind(g);
  do {
    order[2] = DrawKind(g);
  } while (order[2] == order[1]);
  // The kinds sum to 6, so subtraction finds the remaining one: 3 and 1 leave 2.
  order[3] = 6 - order[2] - order[1];
  for (int slot = 1; slot <= 3; ++slot) {
    switch (order[slot]) {
      case 1: MakeNounLookAlike(g, slot); break;
      case 2: MakeVerbLookAlike(g, slot); break;
      default: MakePrepLookAlike(g, slot); break;
    }
  }
}

void ShowChoices(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  c.MoveCursor(5, 3);
  BlankTwoRows(g);
  OrderLookAlikes(g);
  // The slots are rotated, not shuffled: offset 3 gives boxes 0 to 3 the slots 3, 0, 1, 2, so
  // CorrectBox is 1. KeepMissedSentence relies on this order to find the chosen slot.
  const int offset = static_cast<int>(std::floor(c.Random() * 4.0f));
  for (int b = 0; b <= 3; ++b) {
    const int row = 3 * b + 9;
    int slot = offset + b;
    if (slot > 3) slot -= 4;
    if (slot == 0) s.CorrectBox = static_cast<Int16>(b);
    if (b == 1) {
      s.SelectedBox = 1;
      s.PreviousBox = 1;
      Box(g, 1, 15, 1);
    }
    c.MoveCursor(row, 3);
    c.PutLine(s.ChoiceLine1[slot]);
    c.MoveCursor(row + 1, 3);
    c.PutLine(s.ChoiceLine2[slot]);
    c.SetColour(7, 0);
  }
}

void MoveSelection(Game& g) {
  GameState& s = g.st;
  bool redraw = false;
  if (s.ExtendedKeyCode == keys::kUp.ScanCode()) s.SelectedBox = static_cast<Int16>(s.SelectedBox - 1);
  if (s.KeyCode >= keys::kDigit1.Code() && s.KeyCode <= keys::kDigit4.Code()) {
    s.SelectedBox = static_cast<Int16>(s.KeyCode - keys::kDigit1.Code());
    // A digit both selects and answers: ChoiceKey tests for Enter right after this call.
    s.KeyCode = static_cast<Int16>(keys::kEnter.Code());
    redraw = true;
  }
  if (!redraw) {
    if (s.ExtendedKeyCode == keys::kDown.ScanCode()) s.SelectedBox = static_cast<Int16>(s.SelectedBox + 1);
    if (s.SelectedBox < 0) {
      s.SelectedBox = 0;
      return;
    }
    if (s.SelectedBox > 3) {
      s.SelectedBox = 3;
      return;
    }
    if (s.SelectedBox == s.PreviousBox) return;
  }
  // The old box is repainted first, so that a digit for the box already selected still leaves it
  // highlighted.
  Box(g, s.PreviousBox, 0, 4);
  Box(g, s.SelectedBox, 15, 1);
  s.PreviousBox = s.SelectedBox;
}

// Without an answer PlaySentence skips this call and sets AnswerWrong itself.
void ConfirmChoice(Game& g) {
  g.con.MoveCursor(2, 3);
  g.con.PutText(std::string(35, ' '));
  g.st.AnswerWrong = g.st.SelectedBox != g.st.CorrectBox;
}

void ClearChoices(Game& g) {
  Console& c = g.con;
  c.MoveCursor(5, 3);
  BlankTwoRows(g);
  for (int row : {9, 12, 15, 18}) {
    c.MoveCursor(row, 3);
    BlankTwoRows(g);
  }
  Box(g, g.st.SelectedBox, 0, 4);
}

}  // namespace rs
