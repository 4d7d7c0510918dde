// The frame with its rising sweep, the choice grid and boxes, the status
// line, the keep-going prompt and the small blanking pieces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "shell/screen/Frame.h"

namespace rs {
namespace {

using test::VirtualGame;

using Grid = std::array<std::array<Cell, 40>, 25>;

Grid Snapshot(const TextScreen& screen) {
  Grid grid{};
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 40; ++c) grid[r - 1][c - 1] = screen.At(r, c);
  return grid;
}

// One piece of the frame: its cells and the tone index that follows it
// (0: no tone of its own).
struct Piece {
  int row;
  int column;
  std::vector<int> codes;
  int tone;
};

std::vector<int> Edge(int left, int right) {
  std::vector<int> codes{left};
  codes.insert(codes.end(), 36, 205);
  codes.push_back(right);
  return codes;
}

// The frame in drawing order; the bottom edge comes last.
std::vector<Piece> FramePieces() {
  std::vector<Piece> pieces = {
      {1, 2, Edge(201, 187), 1}, {2, 2, {186}, 2},       {2, 39, {186}, 2},
      {3, 1, {201, 188}, 3},     {3, 39, {200, 187}, 3},
  };
  for (int r = 4; r <= 22; ++r) {
    pieces.push_back({r, 1, {186}, r});
    pieces.push_back({r, 40, {186}, r});
  }
  pieces.push_back({23, 39, {201, 188}, 23});
  pieces.push_back({23, 1, {200, 187}, 23});
  pieces.push_back({24, 39, {186}, 24});
  pieces.push_back({24, 2, {186}, 0});
  pieces.push_back({25, 2, Edge(200, 188), 0});
  return pieces;
}

// A screen cleared grey on black with the first `count` pieces drawn.
Grid ExpectedFrame(int frameColour, std::size_t count = 1000) {
  Grid grid{};
  for (auto& row : grid) row.fill(Cell{' ', 7, 0});
  std::vector<Piece> pieces = FramePieces();
  for (std::size_t i = 0; i < pieces.size() && i < count; ++i)
    for (std::size_t k = 0; k < pieces[i].codes.size(); ++k)
      grid[pieces[i].row - 1][pieces[i].column - 1 + k] =
          Cell{static_cast<std::uint8_t>(pieces[i].codes[k]), 7,
               static_cast<std::uint8_t>(frameColour & 7)};
  return grid;
}

// Where two grids differ, for a readable failure.
std::string Differences(const Grid& got, const Grid& want) {
  std::string out;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 40; ++c)
      if (!(got[r][c] == want[r][c]) && out.size() < 400)
        out += "(" + std::to_string(r + 1) + "," + std::to_string(c + 1) + "): code " +
               std::to_string(got[r][c].code) + " fg " + std::to_string(got[r][c].foreground) +
               " bg " + std::to_string(got[r][c].background) + ", want code " +
               std::to_string(want[r][c].code) + " fg " + std::to_string(want[r][c].foreground) +
               " bg " + std::to_string(want[r][c].background) + "\n";
  return out;
}

// Scribbles over the whole screen in other colours, so that whatever the
// frame leaves behind shows.
void Scribble(Console& c) {
  c.SetColour(14, 2);
  for (int r = 1; r <= 25; ++r) {  // the last column of rows 24 and 25 would scroll
    c.MoveCursor(r, 1);
    c.PutText(std::string(r < 24 ? 40 : 39, 'X'));
  }
  c.SetCursorVisible(true);
}

class FrameTest : public ::testing::Test {
 protected:
  VirtualGame v;
  Console& c = v.game.con;
  void SetUp() override { v.StartUpState(); }
  void Frame(int colour) {
    Scribble(c);
    c.SetColour(7, 0);
    v.st().FrameColour = static_cast<Int16>(colour);
    DrawFrame(v.game);
  }
};

TEST_F(FrameTest, CellsAndColoursForEachFrameColour) {
  for (int colour : {5, 4, 9}) {
    SCOPED_TRACE("FrameColour " + std::to_string(colour));
    Frame(colour);
    Grid want = ExpectedFrame(colour);
    EXPECT_EQ(Differences(Snapshot(v.vc.Screen()), want), "");
    EXPECT_FALSE(v.vc.Screen().CursorVisible());
    EXPECT_EQ(v.vc.Screen().Foreground(), 7);
    EXPECT_EQ(v.vc.Screen().Background(), 0);
  }
  // Colour 9 shows exactly as colour 1.
  EXPECT_EQ(v.vc.Screen().At(1, 2), (Cell{201, 7, 1}));
}

TEST_F(FrameTest, FortySixRisingTonesThenTheClosingOne) {
  Frame(5);
  std::vector<int> indices;
  for (const Piece& p : FramePieces())
    if (p.tone) indices.push_back(p.tone);
  ASSERT_EQ(indices.size(), 46u);
  const auto& log = v.vc.SoundLog();
  ASSERT_EQ(log.size(), 47u);
  for (std::size_t i = 0; i < 46; ++i) {
    EXPECT_EQ(log[i].frequency, 300 + 27 * indices[i]) << "tone " << i + 1;
    EXPECT_EQ(log[i].units, 10) << "tone " << i + 1;
    EXPECT_FALSE(log[i].foreground);
  }
  EXPECT_EQ(log.front().frequency, 327);
  EXPECT_EQ(log[45].frequency, 948);
  EXPECT_EQ(log[46].frequency, 975);
  EXPECT_EQ(log[46].units, 128);
  // Background mode: all queued at once, the sweep follows the drawing.
  EXPECT_EQ(v.vc.Now(), 0);
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].start, log[i - 1].end);
}

// A presenter that keeps each screen it is shown together with the number
// of sounds requested by then.
class RecordingConsole : public VirtualConsole {
 public:
  struct Shown {
    std::size_t sounds;
    Grid grid;
  };
  void Present(const TextScreen& screen) override {
    VirtualConsole::Present(screen);
    shown.push_back({SoundLog().size(), Snapshot(screen)});
  }
  std::vector<Shown> shown;
};

// In foreground mode each tone waits for the one before and the screen is
// shown before it: so each tone follows exactly its own piece, and the piece
// at row 24, column 2 comes with the bottom edge, without a tone.
TEST(FrameDrawing, EachToneFollowsItsOwnPiece) {
  RecordingConsole vc;
  Game g(vc.console());
  g.st.FrameColour = 4;
  vc.console().SetWidth(40);
  DrawFrame(g);
  std::vector<Piece> pieces = FramePieces();
  // For each tone, the number of pieces drawn when it was requested.
  std::vector<std::size_t> drawnAt;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].tone) drawnAt.push_back(i + 1);
  drawnAt.push_back(pieces.size());  // the closing tone, after everything

  ASSERT_EQ(vc.shown.size(), 47u);
  for (std::size_t k = 0; k < vc.shown.size(); ++k) {
    SCOPED_TRACE("before tone " + std::to_string(k + 1));
    EXPECT_EQ(vc.shown[k].sounds, k);
    EXPECT_EQ(Differences(vc.shown[k].grid, ExpectedFrame(4, drawnAt[k])), "");
  }
  EXPECT_EQ(vc.SoundLog().back().frequency, 975);
  EXPECT_TRUE(vc.SoundLog().back().foreground);
}

TEST_F(FrameTest, ChoiceGridThenOneBoxMarked) {
  Frame(4);
  DrawChoiceGrid(v.game);
  EXPECT_EQ(v.vc.Screen().Foreground(), 0);  // left black on red for ShowStatus
  EXPECT_EQ(v.vc.Screen().Background(), 4);
  Grid grid = ExpectedFrame(4);
  auto set = [&](int r, int col, int code, int fg, int bg) {
    grid[r - 1][col - 1] = Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(fg),
                                static_cast<std::uint8_t>(bg)};
  };
  for (int r : {8, 11, 14, 17, 20})
    for (int col = 2; col <= 39; ++col) set(r, col, 196, 0, 4);
  for (int r : {9, 10, 12, 13, 15, 16, 18, 19}) {
    set(r, 2, 179, 0, 4);
    set(r, 39, 179, 0, 4);
  }
  EXPECT_EQ(Differences(Snapshot(v.vc.Screen()), grid), "");
  const Grid unmarked = grid;

  v.st().BoxTopRow = 11;
  v.st().BoxForeground = 15;
  v.st().BoxBackground = 1;
  DrawBox(v.game);
  for (int r : {11, 14})
    for (int col = 2; col <= 39; ++col) set(r, col, 196, 15, 1);
  for (int r : {12, 13}) {
    set(r, 2, 179, 15, 1);
    set(r, 39, 179, 15, 1);
  }
  EXPECT_EQ(Differences(Snapshot(v.vc.Screen()), grid), "");
  EXPECT_EQ(v.vc.Screen().Foreground(), 7);
  EXPECT_EQ(v.vc.Screen().Background(), 0);

  // Unmarking in black on red gives the plain grid back.
  v.st().BoxForeground = 0;
  v.st().BoxBackground = 4;
  DrawBox(v.game);
  EXPECT_EQ(Differences(Snapshot(v.vc.Screen()), unmarked), "");
  EXPECT_EQ(v.vc.SoundLog().size(), 47u);  // grid and boxes are silent
}

TEST_F(FrameTest, StatusLinePositions) {
  struct StatusCase {
    float score;
    Int16 wpm;
    const char* row23;  // columns 16 to 37
  };
  const StatusCase cases[] = {
      {0.0f, 60, "SCORE: 0      WPM: 60 "},
      {86.6f, 120, "SCORE: 86.6   WPM: 120"},
      {-5.0f, 10, "SCORE:-5      WPM: 10 "},
  };
  for (const StatusCase& sc : cases) {
    SCOPED_TRACE(sc.row23);
    Frame(4);
    DrawChoiceGrid(v.game);
    v.st().Score = sc.score;
    v.st().Wpm = sc.wpm;
    ShowStatus(v.game);
    EXPECT_EQ(v.vc.Screen().RowText(23, 16, 37), sc.row23);
    for (int col = 16; col <= 37; ++col) {
      EXPECT_EQ(v.vc.Screen().At(23, col).foreground, 7) << col;
      EXPECT_EQ(v.vc.Screen().At(23, col).background, 0) << col;
    }
    EXPECT_EQ(v.vc.Screen().At(23, 39), (Cell{201, 7, 4}));  // frame untouched
  }
  // Old digits are not blanked: a shorter number leaves the tail of the last.
  v.st().Score = 15000.0f;
  ShowStatus(v.game);
  v.st().Score = 7.0f;
  ShowStatus(v.game);
  EXPECT_EQ(v.vc.Screen().RowText(23, 16, 28), "SCORE: 7 000 ");
}

TEST_F(FrameTest, KeepGoingPromptAndBottomLineRestored) {
  for (int colour : {5, 4, 9}) {
    SCOPED_TRACE("FrameColour " + std::to_string(colour));
    Frame(colour);
    const Grid framed = Snapshot(v.vc.Screen());
    v.vc.ClearSoundLog();
    c.SetCursorVisible(true);
    ShowKeepGoingPrompt(v.game);
    EXPECT_EQ(v.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
    EXPECT_EQ(v.vc.Screen().At(25, 5), (Cell{' ', 7, 0}));
    EXPECT_EQ(v.vc.Screen().At(25, 4), (Cell{205, 7, static_cast<std::uint8_t>(colour & 7)}));
    EXPECT_EQ(v.vc.Screen().At(25, 36), (Cell{205, 7, static_cast<std::uint8_t>(colour & 7)}));
    EXPECT_FALSE(v.vc.Screen().CursorVisible());
    RedrawBottomLine(v.game);
    EXPECT_EQ(Differences(Snapshot(v.vc.Screen()), framed), "");
    EXPECT_EQ(v.vc.Screen().Foreground(), 7);
    EXPECT_EQ(v.vc.Screen().Background(), 0);
    EXPECT_TRUE(v.vc.SoundLog().empty());  // neither has a tone
  }
}

TEST_F(FrameTest, BlankingPieces) {
  Frame(4);
  c.SetColour(15, 1);
  for (int r : {5, 6}) {
    c.MoveCursor(r, 2);
    c.PutText(std::string(38, 'Q'));
  }
  // Two rows from column 3, in the colours in force.
  c.SetColour(7, 0);
  c.MoveCursor(5, 3);
  BlankTwoRows(v.game);
  for (int r : {5, 6}) {
    EXPECT_EQ(v.vc.Screen().RowText(r, 2, 39), "Q" + std::string(36, ' ') + "Q") << r;
    EXPECT_EQ(v.vc.Screen().At(r, 3), (Cell{' ', 7, 0}));
    EXPECT_EQ(v.vc.Screen().At(r, 38), (Cell{' ', 7, 0}));
  }
  EXPECT_EQ(v.vc.Screen().CursorRow(), 7);
  // One row from the cursor, then a new line.
  c.MoveCursor(10, 2);
  c.PutText("ABC");
  c.MoveCursor(10, 2);
  BlankRow(v.game);
  EXPECT_EQ(v.vc.Screen().RowText(10, 2, 37), std::string(36, ' '));
  EXPECT_EQ(v.vc.Screen().At(10, 40).code, 186);
  EXPECT_EQ(v.vc.Screen().CursorRow(), 11);
  EXPECT_EQ(v.vc.Screen().CursorColumn(), 1);
}

TEST_F(FrameTest, ErrorToneIsTwoTicksAt250Hertz) {
  ErrorTone(v.game);
  ASSERT_EQ(v.vc.SoundLog().size(), 1u);
  EXPECT_EQ(v.vc.SoundLog()[0].frequency, 250);
  EXPECT_EQ(v.vc.SoundLog()[0].units, 64);
}

}  // namespace
}  // namespace rs
