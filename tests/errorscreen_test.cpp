// The screen that tells the player why the game stops: the message cut into
// lines of the frame's width, inside the frame, and the wait for the space
// bar or a close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "console/Keys.h"
#include "shell/screen/ErrorScreen.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

TEST(WrapMessage, CutsAtSpacesAndCutsLongWords) {
  struct Case {
    std::string message;
    std::vector<std::string> lines;
  };
  const std::string x40(40, 'X');
  const Case cases[] = {
      {"", {}},
      {"File not found: KEY1.DAT", {"File not found: KEY1.DAT"}},
      {"Could not write the game log (Permission denied): PROGRESS.CSV",
       {"Could not write the game log", "(Permission denied): PROGRESS.CSV"}},
      // Exactly 36 characters stay on one line; 37 do not.
      {std::string(36, 'a'), {std::string(36, 'a')}},
      {std::string(35, 'a') + " b", {std::string(35, 'a'), "b"}},
      {"ab " + x40, {"ab", std::string(36, 'X'), "XXXX"}},
      {"  two   spaces  ", {"two spaces"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WrapMessage(c.message, 36), c.lines);
  }
}

TEST(ErrorScreen, ShowsTheMessageInTheFrameAndWaitsForTheSpaceBar) {
  VirtualGame vg;
  vg.st().QuitKeyPressed = true;  // left over from the game: not an answer
  vg.vc.TypeAhead("x");           // typed before the screen: discarded
  vg.vc.Type("a", 1'000'000'000);
  vg.vc.Type(" ", 1'000'000'000);
  const Outcome out = vg.Run([&] {
    ShowErrorScreen(vg.game, "Input past end: MAST3.DAT, a message long enough for three lines of the frame");
  });
  EXPECT_EQ(out.kind, Outcome::kReturned);
  EXPECT_FALSE(vg.st().QuitKeyPressed);
  const TextScreen& screen = vg.vc.Screen();
  EXPECT_EQ(screen.At(1, 2).code, 201);
  EXPECT_EQ(screen.At(25, 2).code, 200);
  EXPECT_EQ(screen.RowText(5, 3, 38), "Input past end: MAST3.DAT, a message");
  EXPECT_EQ(screen.RowText(6, 3, 38), "long enough for three lines of the  ");
  EXPECT_EQ(screen.RowText(7, 3, 38), "frame                               ");
  EXPECT_EQ(screen.RowText(25, 12, 28), " PRESS SPACE BAR ");
  EXPECT_EQ(screen.At(5, 3).foreground, 15);
  // It waited for the space bar: both keys were taken, the second second.
  EXPECT_GE(vg.vc.Now(), 2'000'000'000);
}

TEST(ErrorScreen, AClosedWindowEndsTheWait) {
  VirtualGame vg;
  vg.vc.Type(keys::kCtrlC.String(), 1'000'000'000);
  const Outcome out = vg.Run([&] { ShowErrorScreen(vg.game, "Disk full: HIGH.DAT"); });
  EXPECT_EQ(out.kind, Outcome::kReturned);
  EXPECT_TRUE(vg.st().QuitKeyPressed);
  EXPECT_EQ(vg.vc.Screen().RowText(5, 3, 21), "Disk full: HIGH.DAT");
}

}  // namespace
}  // namespace rs
