/*
 * Prepares the console and the first game state, shows the main menu and ends the program.
 * MainMenu does not return: a choice ends in GoTo, which leads to the game, to the way out or,
 * after a help or speed screen, back to the menu, drawn afresh. LeaveProgram hands the current
 * score to the ranking before it clears the screen, then throws ProgramEnd.
 */
#include "shell/MainMenu.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/Keys.h"
#include "content/HelpScreens.h"
#include "highscores/Ranking.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"
#include "shell/SpeedMenu.h"
#include "shell/screen/GameRules.h"

namespace rs {

void StartUp(Game& g) {
  Console& c = g.con;
  c.SetTextMode();
  c.SetWidth(kScreenColumns);
  c.PlayMusic("MB");
  c.SeedRandom();
  (void)c.Random();
  g.st.BlankLine = std::string(kTextWidth, ' ');
  g.st.Wpm = kStartWpm;
}

void MainMenu(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  g.files.CloseFile();
  s.MenuChoice = 0;
  s.MenuKeyPressed = false;
  s.QuitKeyPressed = false;
  c.SetColour(7, 0);
  s.FrameColour = 5;
  DrawFrame(g);

  c.SetColour(7, 0);
  c.MoveCursor(5, 3);
  c.SetCursorVisible(false);
  c.PutText("CHOOSE ACTION BY PRESSING A NUMBER,");
  c.MoveCursor(7, 7);
  c.PutText("(USE KEYS AT TOP OF KEYBOARD...)");
  const char* lines[] = {"1----EXPLAIN THE KEYBOARD", "2----GENERAL INSTRUCTIONS",
                         "3----START GAME AT BEGINNING", "4----CONTINUE CURRENT GAME",
                         "5----CHANGE CURRENT W.P.M.", "6----END THE GAME"};
  int row = 10;
  for (const char* line : lines) {
    c.MoveCursor(row, 10);
    c.PutLine(line);
    row += 2;
  }

  int choice = 0;
  for (;;) {
    // Column 38 is just after the prompt, whose 35 characters start at column 3 and fill columns 3
    // to 37.
    c.MoveCursor(5, 38);
    c.SetCursorVisible(true);
    c.PutText(" ");
    std::string key = c.WaitForKeyString();
    unsigned char code = static_cast<unsigned char>(key[0]);
    if (code == keys::kCtrlA.Code()) GoTo(Entry::kMainMenu);
    if (code == keys::kCtrlC.Code()) GoTo(Entry::kLeaveProgram);
    choice = KeyNumber(key);
    if (choice >= 1 && choice <= 6) break;
    ErrorTone(g);
  }

  switch (choice) {
    case 1: ExplainKeyboard(g); break;
    case 2: ShowGameRules(g); break;
    // Keys 3 and 4 only set MenuChoice to 1 and 2; the tests after the switch act on it.
    case 3: s.MenuChoice = 1; break;
    case 4: s.MenuChoice = 2; break;
    case 5: SpeedMenu(g); break;
    default: GoTo(Entry::kLeaveProgram);
  }

  if (s.MenuChoice == 1) GoTo(Entry::kStartNewGame);
  if (s.MenuChoice == 2) {
    // With no game to continue, key 4 starts a new one.
    if (!s.GameInProgress) GoTo(Entry::kStartNewGame);
    c.SetColour(7, 0);
    s.FrameColour = 4;
    DrawFrame(g);
    DrawChoiceGrid(g);
    ShowStatus(g);
    GoTo(Entry::kPlayRound);
  }
  DiscardKeys(g);
  GoTo(Entry::kMainMenu);
}

void LeaveProgram(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  c.SetColour(7, 0);
  // Filled in before the ranking call, which is given nothing but `g`.
  s.CandidateScore = s.Score;
  s.CandidateName = s.PlayerName;
  s.CandidateGrade = static_cast<float>(s.Grade);
  RankCandidate(g);
  c.SetWidth(80);
  c.ClearScreen();
  g.files.CloseFile();
  throw ProgramEnd{0};
}

}  // namespace rs
