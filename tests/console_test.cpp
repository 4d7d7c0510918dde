// The console's rules: number forms, the picture, writing and scrolling,
// colours, and the sound queue's timing in both modes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "console/NumberForm.h"

namespace rs {
namespace {

using test::kMs;

struct NumberCase {
  float value;
  const char* text;
};

// A blank stands where a minus sign would, and another blank always follows. At most seven
// significant digits are kept, so 1234567.8 gives 1234568, and the zero before a decimal point is
// dropped. The pairs 9999999 and 1E+07, and .0000001 and 1E-08, sit on either side of the change
// to exponents.
TEST(NumberForm, RealsInStandardForm) {
  const NumberCase cases[] = {
      {0.0f, " 0 "},          {-5.0f, "-5 "},          {15000.0f, " 15000 "},
      {86.6f, " 86.6 "},      {0.5f, " .5 "},          {1e7f, " 1E+07 "},
      {1000.0f, " 1000 "},    {9999999.0f, " 9999999 "}, {1234567.8f, " 1234568 "},
      {0.0000001f, " .0000001 "}, {0.00000001f, " 1E-08 "}, {1.0f / 3.0f, " .3333333 "},
      {-0.25f, "-.25 "},      {2.5e9f, " 2.5E+09 "},   {5.1666667f, " 5.166667 "},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardForm(c.value), c.text) << c.value;
}

TEST(NumberForm, IntegersInStandardForm) {
  EXPECT_EQ(StandardForm(std::int16_t{0}), " 0 ");
  EXPECT_EQ(StandardForm(std::int16_t{-5}), "-5 ");
  EXPECT_EQ(StandardForm(std::int16_t{15000}), " 15000 ");
  EXPECT_EQ(StandardForm(std::int16_t{-32768}), "-32768 ");
}

// Each # is one column of a right-aligned number, so 7 gets two blanks before it and 100 fills all
// three. The other characters are copied.
TEST(NumberForm, ComprehensionPicture) {
  EXPECT_EQ(PictureForm("COMP: ###%", 7.0f), "COMP:   7%");
  EXPECT_EQ(PictureForm("COMP: ###%", 100.0f), "COMP: 100%");
  EXPECT_EQ(PictureForm("COMP: ###%", 66.0f), "COMP:  66%");
  EXPECT_EQ(PictureForm("COMP: ###%", 0.0f), "COMP:   0%");
}

// 2.5 tells this rule apart from rounding to even, which would give 2, and -2.5 from rounding
// upwards, which would give -2.
TEST(NumberForm, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(RoundHalfAway(2.5f), 3);
  EXPECT_EQ(RoundHalfAway(-2.5f), -3);
  EXPECT_EQ(RoundHalfAway(10.5f), 11);
  EXPECT_EQ(RoundHalfAway(10.25f), 10);
  EXPECT_EQ(RoundHalfAway(15.0f * 0.7f), 11);  // exactly 10.5 in single precision
}

// Both references point into vc, so vc has to be declared first: members are initialised in the
// order they are declared. GoogleTest builds a new fixture for every test, so no screen contents
// carry over.
class ScreenTest : public ::testing::Test {
 protected:
  VirtualConsole vc;
  Console& c = vc.console();
  const TextScreen& screen = vc.Screen();
  void SetUp() override { c.SetWidth(40); }
};

TEST_F(ScreenTest, WidthChangeBlanksAndHomes) {
  c.MoveCursor(10, 10);
  c.PutText("X");
  c.SetWidth(40);  // the present width: nothing happens
  EXPECT_EQ(screen.At(10, 10).code, 'X');
  c.SetWidth(80);
  EXPECT_EQ(screen.Width(), 80);
  EXPECT_EQ(screen.At(10, 10).code, ' ');
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// Columns 35 to 40 are six cells. A longer text moves to the next row whole instead of being
// split, which is why row 3 stays blank there.
TEST_F(ScreenTest, TextTooLongForTheRowStartsOnTheNext) {
  c.MoveCursor(3, 35);
  c.PutText("ABCDEFG");  // 7 > 6 columns left
  EXPECT_EQ(screen.RowText(3, 35, 40), "      ");
  EXPECT_EQ(screen.RowText(4, 1, 7), "ABCDEFG");
  // A number counts with its trailing blank: " 15000 " is 7 characters.
  c.MoveCursor(5, 35);
  c.PutNumber(std::int16_t{15000});
  EXPECT_EQ(screen.RowText(6, 1, 7), " 15000 ");
  // Exactly the room left: stays on the row and wraps after the last column.
  c.MoveCursor(8, 35);
  c.PutText("ABCDEF");
  EXPECT_EQ(screen.RowText(8, 35, 40), "ABCDEF");
  EXPECT_EQ(screen.CursorRow(), 9);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// The 40 letters fill row 2 and wrap the cursor to row 3; the line end then moves it once more, to
// row 4.
TEST_F(ScreenTest, PutLineEndingInLastColumnEndsOneRowFurther) {
  c.MoveCursor(2, 1);
  c.PutLine(std::string(40, 'A'));
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(ScreenTest, NewLineOnRows24And25ScrollsRows1To24) {
  c.MoveCursor(1, 1);
  c.PutText("TOP");
  c.MoveCursor(2, 1);
  c.PutText("SECOND");
  c.MoveCursor(25, 1);
  c.PutText("BOTTOM");
  c.SetColour(7, 1);
  c.MoveCursor(24, 1);
  // ROW24 is written on row 24 first; the line end then moves rows 1 to 24 up by one, so it lands
  // on row 23 and SECOND replaces TOP on row 1.
  c.PutLine("ROW24");
  EXPECT_EQ(screen.RowText(1, 1, 6), "SECOND");
  EXPECT_EQ(screen.RowText(23, 1, 5), "ROW24");
  EXPECT_EQ(screen.RowText(24, 1, 5), "     ");
  EXPECT_EQ(screen.At(24, 1).background, 1);  // blank in the current colours
  EXPECT_EQ(screen.RowText(25, 1, 6), "BOTTOM");  // row 25 never scrolls
  EXPECT_EQ(screen.CursorRow(), 24);
  c.MoveCursor(25, 1);
  // A line end on row 25 also scrolls the rows above it, taking ROW24 from 23 to 22, and the
  // cursor goes back to row 24.
  c.PutLine("X");
  EXPECT_EQ(screen.RowText(22, 1, 5), "ROW24");
  EXPECT_EQ(screen.CursorRow(), 24);
}

// 9 is binary 1001, and its low three bits leave background 1. Foreground 15 is kept whole.
TEST_F(ScreenTest, BackgroundTakesLowThreeBits) {
  c.SetColour(7, 9);
  c.ClearScreen();
  EXPECT_EQ(screen.At(12, 20).background, 1);
  c.MoveCursor(1, 1);
  c.SetColour(15, 9);
  c.PutText("A");
  EXPECT_EQ(screen.At(1, 1), (Cell{'A', 15, 1}));
}

TEST_F(ScreenTest, EveryByteIsStoredAsItsCode) {
  c.MoveCursor(1, 1);
  // The explicit length 5 keeps the null byte and the byte after it in the string. Control codes
  // take a cell each like letters, so the cursor ends in column 6.
  c.PutText(std::string("\x11\xC4\xD9\x00\x1B", 5));
  EXPECT_EQ(screen.At(1, 1).code, 0x11);
  EXPECT_EQ(screen.At(1, 3).code, 0xD9);
  EXPECT_EQ(screen.At(1, 4).code, 0);
  EXPECT_EQ(screen.At(1, 5).code, 0x1B);
  EXPECT_EQ(screen.CursorColumn(), 6);
}

// The frequencies fit twelve equal steps to the octave with note 34 at 440 Hz: note 4 is 30 steps
// lower, 440 / 2^2.5 = 77.8, rounded to 78.
TEST(SoundQueue, NoteLengthsInUnits) {
  EXPECT_EQ(SoundQueue::NoteUnits(240, 64), 9);
  EXPECT_EQ(SoundQueue::NoteUnits(240, 15), 38);
  EXPECT_EQ(SoundQueue::NoteFrequency(1), 65);
  EXPECT_EQ(SoundQueue::NoteFrequency(4), 78);
  EXPECT_EQ(SoundQueue::NoteFrequency(34), 440);
}

// One note makes two log entries, 6 units of sound and 2 of silence, the silence being logged as
// frequency 0. Both are logged with their start and end while the clock still stands at 0.
TEST(SoundQueue, BackgroundToneTune) {
  VirtualConsole vc;
  vc.console().PlayMusic("MBMSL64T240N4");
  const auto& log = vc.SoundLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].frequency, 78);
  EXPECT_EQ(log[0].units, 6);
  EXPECT_EQ(log[1].frequency, 0);
  EXPECT_EQ(log[1].units, 2);
  EXPECT_FALSE(log[0].foreground);
  EXPECT_EQ(vc.Now(), 0);  // returned at once
  EXPECT_EQ(log[1].start, log[0].end);
}

// Each foreground part waits for the entry before it to end. The note waits out the first tune's 8
// units, its silence waits 6 more, and the pause 2 more.
TEST(SoundQueue, ForegroundTickTuneWaitsForEachPart) {
  VirtualConsole vc;
  vc.console().PlayMusic("MBMSL64T240N4");
  vc.console().PlayMusic("MFMSL64T240N1P15");
  const auto& log = vc.SoundLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2].frequency, 65);
  EXPECT_EQ(log[2].units, 6);
  EXPECT_EQ(log[3].units, 2);
  EXPECT_EQ(log[4].frequency, 0);
  EXPECT_EQ(log[4].units, 38);
  EXPECT_TRUE(log[4].foreground);
  // The call returns as the pause starts: after 8 + 6 + 2 units.
  EXPECT_EQ(vc.Now(), UnitsToNanos(8) + UnitsToNanos(6) + UnitsToNanos(2));
  EXPECT_EQ(log[4].start, vc.Now());
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].start, log[i - 1].end);
}

TEST(SoundQueue, ToneLengthsRoundToThe32ndTick) {
  VirtualConsole vc;
  Console& c = vc.console();
  // A tune without notes only switches to background mode, so the tones after it do not wait for
  // each other.
  c.PlayMusic("MB");
  // A tick is 32 units and the nearest whole unit is taken: 0.016 x 32 = 0.51 gives 1, 0.1 x 32 =
  // 3.2 gives 3, and 0.3 x 32 = 9.6 gives 10.
  for (float ticks : {0.016f, 0.1f, 0.3f, 1.0f, 2.0f, 4.0f}) c.Tone(1000, ticks);
  std::vector<int> units;
  for (const auto& r : vc.SoundLog()) units.push_back(r.units);
  EXPECT_EQ(units, (std::vector<int>{1, 3, 10, 32, 64, 128}));
}

TEST(SoundQueue, BackgroundAccepts47TonesWithoutWaiting) {
  VirtualConsole vc;
  Console& c = vc.console();
  c.PlayMusic("MB");
  for (int i = 0; i < 47; ++i) c.Tone(327 + i, 0.3f);
  EXPECT_EQ(vc.Now(), 0);
  ASSERT_EQ(vc.SoundLog().size(), 47u);
  EXPECT_EQ(vc.SoundLog()[46].start, vc.SoundLog()[45].end);
}

TEST(SoundQueue, BackgroundWaitsOnlyWhenTheQueueIsFull) {
  VirtualConsole vc;
  Console& c = vc.console();
  c.PlayMusic("MB");
  for (int i = 0; i < 256; ++i) c.Tone(1000, 1.0f);
  EXPECT_EQ(vc.Now(), 0);
  c.Tone(1000, 1.0f);  // the 257th waits for the first to end
  EXPECT_EQ(vc.Now(), vc.SoundLog()[0].end);
}

TEST(SoundQueue, ForegroundToneReturnsWhenTheOneBeforeHasEnded) {
  VirtualConsole vc;
  Console& c = vc.console();
  c.Tone(500, 2.0f);  // foreground at start: the queue was empty, no wait
  EXPECT_EQ(vc.Now(), 0);
  c.Tone(600, 1.0f);
  EXPECT_EQ(vc.Now(), vc.SoundLog()[0].end);
  EXPECT_EQ(vc.SoundLog()[1].start, vc.SoundLog()[0].end);
}

// Ten tones of 4 ticks are waiting when Break comes. Had they stayed queued, the foreground tone
// below would have to wait and the clock would leave 0.
TEST(SoundQueue, BreakDropsTheQueue) {
  VirtualConsole vc;
  Console& c = vc.console();
  c.PlayMusic("MB");
  for (int i = 0; i < 10; ++i) c.Tone(1000, 4.0f);
  vc.Break();
  EXPECT_EQ(c.PollKey(), "\x03");
  EXPECT_EQ(vc.Stops(), 1);
  c.PlayMusic("MF");
  c.Tone(700, 1.0f);  // nothing queued any more: no wait
  EXPECT_EQ(vc.Now(), 0);
}

// A typed key's delay runs from the moment the key before it was taken: A is taken at 100 ms, so B
// comes at 100 + 50 = 150. The wait that gives up at 120 moves the clock but does not put B off.
// C, typed ahead, is there at once, and waiting after the last key throws ScriptEnded.
TEST(VirtualKeys, KeysArriveAfterThePreviousWasTaken) {
  VirtualConsole vc;
  Console& c = vc.console();
  vc.Type("A", 100 * kMs);
  vc.Type("B", 50 * kMs);
  vc.TypeAhead("C");
  EXPECT_EQ(c.PollKey(), "");
  EXPECT_EQ(c.WaitForKeyString(), "A");
  EXPECT_EQ(vc.Now(), 100 * kMs);
  EXPECT_FALSE(c.WaitForKeyUntil(120 * kMs));
  EXPECT_EQ(vc.Now(), 120 * kMs);
  EXPECT_EQ(c.WaitForKeyString(), "B");
  EXPECT_EQ(vc.Now(), 150 * kMs);
  EXPECT_EQ(c.PollKey(), "C");
  EXPECT_THROW(c.WaitForKeyString(), ScriptEnded);
}

TEST(RandomNumbers, SameSeedSameSequenceAllBelowOne) {
  RandomGenerator a, b;
  a.Seed(42);
  b.Seed(42);
  for (int i = 0; i < 10000; ++i) {
    float r = a.Next();
    ASSERT_EQ(r, b.Next());
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
  RandomGenerator c;
  c.Seed(43);
  // Seeding again takes a back to its first number, so the first draws of seeds 42 and 43 are
  // compared.
  a.Seed(42);
  EXPECT_NE(a.Next(), c.Next());
}

}  // namespace
}  // namespace rs
