/*
 * Works out the end-of-game figures and draws them on the console. The helper functions keep no
 * state: they turn the counts of a game into tenths of a percent, an average speed, and a band
 * that picks two advice texts. ShowReport feeds them from the game state, places each result on a
 * fixed row inside the frame, adds a notice when the game did not reach the log, then shows the
 * prompt and waits for the space bar.
 */
#include "results/Report.h"

#include <cmath>

#include "game/lines/LineWrap.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

int ComprehensionTenths(Int16 correctAnswers, Int16 sentences) {
  // The percentage is cut, not rounded, to one decimal: 13 of 15 is 86.6.
  if (sentences <= 0) return 0;
  // Scaling by 1000 keeps the one decimal inside a whole number: 13 of 15 gives 866.67, cut to
  // 866.
  const float permille = 1000.0f * static_cast<float>(correctAnswers) / static_cast<float>(sentences);
  return static_cast<int>(std::floor(permille));
}

int AverageWpm(Int16 wpmTotal, Int16 sentencesRead) {
  // A game that ends before a sentence is read has average 0 instead of a division by zero.
  if (sentencesRead <= 0) return 0;
  return static_cast<int>(std::floor(static_cast<float>(wpmTotal) / static_cast<float>(sentencesRead)));
}

int AdviceBand(Int16 correctAnswers, Int16 sentences) {
  if (sentences <= 0) return 0;
  // Multiplying before dividing lets exact fifths land on their band: 3 of 15 is 15 / 15, so band
  // 1, while 2 of 15 gives 0.67 and band 0.
  const float share = 5.0f * static_cast<float>(correctAnswers) / static_cast<float>(sentences);
  const int band = static_cast<int>(std::floor(share));
  // Band 5 needs every answer right, as 14 of 15 gives 4.67; the clamp holds counts outside 0 to
  // `sentences` within the bands.
  return band < 0 ? 0 : (band > 5 ? 5 : band);
}

std::pair<Text, Text> AdviceTexts(int band, const Text& name) {
  // With 15 sentences, bands 1 to 5 start at 3, 6, 9, 12 and 15 right answers; band 0 and any
  // other number take the default.
  switch (band) {
    case 1:
      return {name + ", YOU ARE HAVING TROUBLE PICKING THE RIGHT ANSWER.",
              "MAYBE YOU SHOULD SLOW DOWN OR TRY A LOWER GRADE."};
    case 2:
      return {"YOU ARE MISSING QUITE A FEW OF THESE, " + name + ".",
              "BE SURE TO READ ALL THE CHOICES CAREFULLY!"};
    case 3:
      return {"YOUR COMPREHENSION COULD BE BETTER, " + name + ".",
              "MAKE SURE YOU READ EACH SENTENCE CAREFULLY!!"};
    case 4:
      return {"YOU ARE DOING VERY WELL WITH THESE SENTENCES, " + name + "!",
              "KEEP UP THE GOOD WORK!"};
    case 5:
      return {name + ", YOUR COMPREHENSION IS EXCELLENT!",
              "TRY TO IMPROVE YOUR SPEED OR GO TO A HIGHER GRADE!"};
    default:
      // Fewer than three right out of fifteen: the game is too fast or too
      // hard for now. Both texts fit two lines for names of up to 10 letters.
      return {"DON'T GIVE UP, " + name + "! READING TAKES LOTS OF PRACTICE.",
              "SLOW DOWN A LITTLE, OR TRY A LOWER GRADE FOR NOW."};
  }
}

void ShowReport(Game& g) {
  GameState& s = g.st;
  Console& c = g.con;

  c.SetColour(7, 0);
  s.FrameColour = 9;
  DrawFrame(g);

  // With no sentences the band is 0, so the report still has advice to show.
  const auto [textA, textB] = AdviceTexts(AdviceBand(s.CorrectAnswers, s.SentenceNumber), s.PlayerName);
  const auto [a1, a2] = WrapLines(textA);
  const auto [b1, b2] = WrapLines(textB);
  c.MoveCursor(5, 4);
  c.PutLine(a1);
  c.MoveCursor(6, 4);
  c.PutLine(a2);
  c.MoveCursor(8, 4);
  c.PutLine(b1);
  c.MoveCursor(9, 4);
  c.PutLine(b2);

  c.MoveCursor(14, 4);
  c.SetCursorVisible(false);
  c.PutText("YOU GOT");
  c.PutNumber(s.CorrectAnswers);
  c.PutText("OUT OF");
  c.PutNumber(s.SentenceNumber);
  c.PutLine("CORRECT.");

  const float comprehension =
      static_cast<float>(ComprehensionTenths(s.CorrectAnswers, s.SentenceNumber)) / 10.0f;
  c.MoveCursor(16, 4);
  c.SetCursorVisible(false);
  c.PutText("YOUR COMPREHENSION WAS:");
  c.PutNumber(comprehension);
  c.PutLine("%");

  // The average divides by SentencesRead, whereas the comprehension and the advice divide by
  // SentenceNumber.
  const int average = AverageWpm(s.WpmTotal, s.SentencesRead);
  c.MoveCursor(18, 4);
  c.SetCursorVisible(false);
  c.PutText("AVERAGE WORDS PER MINUTE WAS:");
  // The cast loses nothing, since the average cannot exceed the Int16 total it came from.
  c.PutNumber(static_cast<Int16>(average));
  c.PutLine("");

  c.MoveCursor(20, 4);
  c.SetCursorVisible(false);
  c.PutText("YOUR ENDING SCORE WAS:");
  c.PutNumber(s.Score);
  c.PutLine("");

  // Row 12 lies free between the advice and the counts. At most one notice appears, the unlogged
  // game coming first, and colour 7 is put back for the prompt that follows.
  if (g.lastGameNotLogged) {
    // Told where the player is, not only once the program has ended.
    c.MoveCursor(12, 4);
    c.SetColour(14, 0);
    c.PutLine("THIS GAME COULD NOT GO IN THE LOG.");
    c.SetColour(7, 0);
  } else if (g.lastGameWaiting) {
    // The class server cannot be reached: the game is kept, and sent later.
    c.MoveCursor(12, 4);
    c.SetColour(14, 0);
    c.PutLine("THE CLASS LOG GETS THIS GAME LATER.");
    c.SetColour(7, 0);
  }

  ShowKeepGoingPrompt(g);
  WaitForSpace(g);
}

}  // namespace rs
