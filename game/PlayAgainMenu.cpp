#include "game/PlayAgainMenu.h"

#include <string>

#include "highscores/Ranking.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

void PlayAgainMenu(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;

  c.SetColour(7, 0);
  s.FrameColour = 5;
  DrawFrame(g);

  c.SetCursorVisible(false);
  c.MoveCursor(5, 3);
  c.PutLine("CHOOSE WHAT YOU WANT TO DO NOW...");
  c.MoveCursor(8, 10);
  c.PutText("1....PLAY AGAIN--");
  c.MoveCursor(9, 15);
  c.PutText("SAME GRADE, SAME PERSON");
  c.MoveCursor(11, 10);
  c.PutText("2....PLAY AGAIN--");
  c.MoveCursor(12, 15);
  c.PutText("CHANGE GRADE OR PERSON");
  c.MoveCursor(14, 10);
  c.PutText("3....END PLAY");

  for (;;) {
    c.SetCursorVisible(true);
    c.MoveCursor(5, 36);
    WaitKey(g);
    if (s.MenuKeyPressed) GoTo(Entry::kMainMenu);
    if (s.QuitKeyPressed) GoTo(Entry::kLeaveProgram);
    s.MenuChoice = static_cast<Int16>(KeyNumber(s.KeyString));
    if (s.MenuChoice >= 1 && s.MenuChoice <= 3) break;
    // The message stays while the child tries again.
    c.SetCursorVisible(false);
    c.MoveCursor(18, 4);
    c.PutLine("CHOICE MUST BE BETWEEN 1 AND 3...");
    ErrorTone(g);
    c.MoveCursor(5, 36);
    c.PutLine("  ");
  }

  c.SetCursorVisible(false);
  c.MoveCursor(18, 10);
  c.PutText(std::string(30, ' '));

  if (s.MenuChoice == 3) GoTo(Entry::kLeaveProgram);

  if (s.MenuChoice == 1) {
    // Same player: name, grade, phrase bank, speed and score carry on.
    c.SetColour(7, 0);
    s.FrameColour = 4;
    DrawFrame(g);
    GoTo(Entry::kStartRound);
  }

  // Another player or grade: the score is offered to the table first. A hot
  // key pressed during the ranking's wait is met by the new sign-in.
  s.CandidateName = s.PlayerName;
  s.CandidateScore = s.Score;
  s.CandidateGrade = static_cast<float>(s.Grade);
  RankCandidate(g);
  s.FrameColour = 4;
  GoTo(Entry::kStartNewGame);
}

}  // namespace rs
