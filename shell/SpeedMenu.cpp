/*
 * Shows the current speed with five choices, waits for a key from 1 to 5 and stores the scaled
 * speed in the shared game state. Keys come straight from the console, so the state's key fields
 * and flags stay as they were. Ctrl-A returns and Ctrl-C throws a Transfer, both before Wpm is
 * touched.
 */
#include "shell/SpeedMenu.h"

#include "console/Keys.h"
#include "console/NumberForm.h"
#include "shell/screen/GameRules.h"
#include "shell/MainMenu.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

void SpeedMenu(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;
  c.SetColour(7, 0);
  DrawFrame(g);

  c.MoveCursor(3, 12);
  c.SetCursorVisible(false);
  c.PutText(" CURRENT WPM:");
  c.PutNumber(s.Wpm);
  c.PutLine("");
  c.MoveCursor(5, 6);
  c.SetCursorVisible(false);
  c.PutLine("CHOOSE YOUR NEW SPEED...");
  c.MoveCursor(7, 10);
  c.PutText("(USE THE TOP ROW OF KEYS...)");
  const char* lines[] = {"1....TRIPLE WPM", "2....DOUBLE WPM", "3....NO CHANGE", "4....HALVE WPM",
                         "5....QUARTER WPM"};
  int row = 10;
  for (const char* line : lines) {
    c.MoveCursor(row, 10);
    c.PutLine(line);
    row += 2;
  }
  c.MoveCursor(22, 5);
  c.PutLine("-SPEED SELF-ADJUSTS DURING GAME-");

  int choice = 0;
  for (;;) {
    c.MoveCursor(5, 30);
    c.SetCursorVisible(true);
    c.PutText(" ");
    std::string key = c.WaitForKeyString();
    unsigned char code = static_cast<unsigned char>(key[0]);
    if (code == keys::kCtrlA.Code()) return;
    if (code == keys::kCtrlC.Code()) GoTo(Entry::kLeaveProgram);
    choice = KeyNumber(key);
    // KeyNumber gives 0 for a key that is not a number, so letters are refused just like 0 or 6.
    if (choice >= 1 && choice <= 5) break;
    c.MoveCursor(20, 5);
    c.PutLine("CHOOSE A NUMBER BETWEEN 1 AND 5...");
    ErrorTone(g);
  }

  int wpm = s.Wpm;
  switch (choice) {
    case 1: wpm = 3 * wpm; break;
    case 2: wpm = 2 * wpm; break;
    case 4: wpm = RoundHalfAway(static_cast<float>(wpm) * 0.5f); break;
    case 5: wpm = RoundHalfAway(static_cast<float>(wpm) * 0.25f); break;
    default: break;
  }
  // Limited while still an int, before the narrowing to Int16: 400 tripled is 1200 and becomes
  // 1000, 30 quartered falls below 10 and becomes 10.
  if (wpm > kFastestWpm) wpm = kFastestWpm;
  if (wpm < kSlowestWpm) wpm = kSlowestWpm;
  s.Wpm = static_cast<Int16>(wpm);
}

}  // namespace rs
