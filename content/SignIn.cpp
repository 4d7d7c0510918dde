/*
 * Starts a new game by resetting the score and speed, asking for the name and grade, and loading
 * that grade's phrases. The sign-in reports a hot key through flags in the game state, and its
 * caller turns them into a jump. Loading comes last because it uses the name, grade and file names
 * that the sign-in stores.
 */
#include "content/SignIn.h"

#include "console/Keys.h"
#include "content/EntryEditor.h"
#include "content/PhraseBank.h"
#include "shell/screen/GameRules.h"
#include "shell/screen/Frame.h"

namespace rs {

void StartNewGame(Game& g) {
  GameState& s = g.st;
  s.Wpm = kStartWpm;
  s.Score = 0.0f;
  s.PreviousScore = 0.0f;
  g.con.SetColour(7, 0);
  s.FrameColour = 4;
  DrawFrame(g);
  SignIn(g);
  // Must come before the loading: a sign-in that was left has not stored a new name, grade or
  // files.
  if (s.MenuKeyPressed) GoTo(Entry::kMainMenu);
  if (s.QuitKeyPressed) GoTo(Entry::kLeaveProgram);
  LoadPhraseBank(g);
  GoTo(Entry::kStartRound);
}

void SignIn(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  ShowEnterPrompt(g);
  c.MoveCursor(5, 3);
  c.SetCursorVisible(true);
  c.PutText("WHAT IS YOUR FIRST NAME?            ");
  // The field's start is worked out from where the prompt ended, so it moves with the prompt's
  // text. The prompt's trailing blanks clear the field.
  const int first = c.CursorColumn() - kNameLength;
  c.MoveCursor(5, first);
  std::string name = EditEntryLine(g, first);
  if (s.MenuKeyPressed || s.QuitKeyPressed) return;

  int grade = 0;
  for (;;) {
    c.MoveCursor(7, 3);
    c.PutText("WHAT GRADE ARE YOU IN? ");
    // Read without click or echo.
    std::string key = c.WaitForKeyString();
    const unsigned char code = static_cast<unsigned char>(key[0]);
    if (code == Key::kNoCharacter) {
      s.MenuKeyPressed = true;
      return;
    }
    if (code >= keys::kDigit1.Code() && code <= keys::kDigit6.Code()) {
      // The digit codes run in order, so the key 4 gives grade 4.
      grade = code - keys::kDigit0.Code();
      break;
    }
    ErrorTone(g);
    c.MoveCursor(10, 2);
    c.PutLine("GRADE MUST BE FROM 1 TO 6--TRY AGAIN");
  }
  // The new name is taken together with its grade: a game continued after
  // the sign-in was left keeps its player, whose name is in its phrases.
  s.PlayerName = name;
  s.Grade = static_cast<Int16>(grade);

  c.MoveCursor(10, 2);
  c.PutLine(s.BlankLine);
  c.MoveCursor(5, 2);
  c.SetCursorVisible(false);
  c.PutLine(s.BlankLine);
  c.MoveCursor(7, 2);
  c.PutLine(s.BlankLine);
  RedrawBottomLine(g);
  ShowStatus(g);
  SelectGradeFiles(g, grade);
}

void SelectGradeFiles(Game& g, int grade) {
  GameState& s = g.st;
  // Another grade leaves the file names and candidate grade as they were.
  if (grade >= 1 && grade <= 6) {
    s.GradeFileName = "GRADE" + std::to_string(grade) + ".DAT";
    s.MastFileName = "MAST" + std::to_string(grade) + ".DAT";
    s.CandidateGrade = static_cast<float>(grade);
  }
  s.GradeCount = 6.0f;
}

}  // namespace rs
