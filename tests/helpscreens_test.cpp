// The help screens on the virtual console: where the lines of a page
// stand, the Enter symbol of keyboard page 5, the rules title, the space
// bar and the hot keys at the end of a page.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/HelpScreens.h"

namespace rs {
namespace {

namespace fs = std::filesystem;
using test::CountTones;
using test::Outcome;
using test::VirtualGame;

// Each key read sounds this tone once, so counting it in the sound log counts the keys taken.
constexpr int kClick = 2000;
constexpr int kFrameEnd = 975;  // the closing tone of every frame

std::string LineOf(const std::string& stem, int page, int line) {
  return stem + std::to_string(page) + " LINE " + std::to_string(line);
}

// Gives each test a game with small two-line page files in its own folder. Tests queue keys first,
// then call Keyboard or Rules, and judge the outcome by the screen and by the tones counted in the
// sound log.
class HelpScreensTest : public ::testing::Test {
 protected:
  VirtualGame vg;

  void SetUp() override {
    vg.StartUpState();
    vg.st().FrameColour = 5;
    for (int p = 1; p <= 8; ++p) WritePage("KEY", p, 2);
    for (int p = 1; p <= 6; ++p) WritePage("RULE", p, 2);
  }
  // Writes the page file with CR LF after each line. Tests call it again, or write the file
  // directly, to replace a page before the run.
  void WritePage(const std::string& stem, int page, int lines) {
    std::string file;
    for (int n = 1; n <= lines; ++n) file += LineOf(stem, page, n) + "\r\n";
    vg.folder.Write(stem + std::to_string(page) + ".DAT", file);
  }
  // Another game on the same page files, for a scenario of its own.
  void Prepare(VirtualGame& g) const {
    // The copy is taken from the folder as it stands now, so page files changed earlier in the
    // test carry over. Console, clock and sound log are the new game's own, and its tone counts
    // start from nothing.
    g.StartUpState();
    g.st().FrameColour = 5;
    for (const auto& entry : fs::directory_iterator(vg.folder.path()))
      fs::copy_file(entry.path(), g.folder.path() / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
  // Runs the help function by itself, not the program's loop, so a normal return, a transfer and
  // running out of keys can be told apart by the outcome's kind.
  Outcome Keyboard() { return vg.Run([&] { ExplainKeyboard(vg.game); }); }
  Outcome Rules() { return vg.Run([&] { ShowGameRules(vg.game); }); }
  void Spaces(int n) {
    for (int i = 0; i < n; ++i) vg.vc.Type(keys::kSpace, 100 * test::kMs);
  }
  // A frame sounds its closing tone once, so this is the number of pages drawn since the log was
  // last cleared.
  int Frames() const { return CountTones(vg.vc.SoundLog(), kFrameEnd); }
  int Clicks() const { return CountTones(vg.vc.SoundLog(), kClick); }
  // Columns 2 to 39 of a row inside the frame.
  std::string Inside(int row) const { return vg.vc.Screen().RowText(row, 2, 39); }
  bool OnScreen(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (vg.vc.Row(r).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HelpScreensTest, PageLinesOnEveryOtherRowFromColumnFour) {
  // Twelve lines: the first ten are shown; one with blanks, commas and
  // quotes is shown whole.
  std::string file;
  for (int n = 1; n <= 12; ++n)
    file += (n == 2 ? std::string("   A, \"B\" ,C") : LineOf("KEY", 1, n)) + "\r\n";
  vg.folder.Write("KEY1.DAT", file);
  EXPECT_EQ(Keyboard().kind, Outcome::kScriptEnded);  // waiting at the end of page 1

  for (int n = 1; n <= 10; ++n) {
    const int row = 3 + 2 * n;
    const std::string line = n == 2 ? "   A, \"B\" ,C" : LineOf("KEY", 1, n);
    EXPECT_EQ(vg.vc.Screen().RowText(row, 4, 3 + static_cast<int>(line.size())), line) << "row " << row;
    EXPECT_EQ(vg.vc.Screen().At(row, 3).code, ' ') << "row " << row;
  }
  // The rows between the lines must stay blank from column 2 to column 39.
  for (int row = 4; row <= 22; row += 2) EXPECT_EQ(Inside(row), std::string(38, ' ')) << "row " << row;
  EXPECT_FALSE(OnScreen("LINE 11"));
  EXPECT_FALSE(OnScreen("LINE 12"));
  EXPECT_EQ(vg.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
  EXPECT_EQ(vg.vc.Screen().At(1, 2).code, 0xC9);  // the frame
  EXPECT_EQ(vg.vc.Screen().At(5, 4).background, 0);
  EXPECT_FALSE(vg.vc.Screen().CursorVisible());
  EXPECT_FALSE(vg.game.files.IsOpen());  // closed before the wait
}

TEST_F(HelpScreensTest, ShortAndEmptyPages) {
  WritePage("KEY", 1, 3);
  vg.folder.Write("KEY2.DAT", "");
  Spaces(1);
  // Page 1 is drawn and turned; stop on page 2.
  EXPECT_EQ(Keyboard().kind, Outcome::kScriptEnded);
  // Page 1 had text on rows 5, 7 and 9, so this also shows that nothing of it is left behind on
  // the empty page.
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(Inside(row), std::string(38, ' ')) << "row " << row;
  EXPECT_EQ(vg.vc.Screen().RowText(23, 3, 38), std::string(36, ' '));
  // The second frame proves that an empty file still counts as a page, with its own frame and
  // wait.
  EXPECT_EQ(Frames(), 2);
}

TEST_F(HelpScreensTest, EnterSymbolOnKeyboardPageFiveOnly) {
  for (int page = 1; page <= 8; ++page) {
    VirtualGame other;
    Prepare(other);
    // One space fewer than the page number: page 5 is reached with four, and the script then runs
    // out while that page is showing.
    for (int i = 1; i < page; ++i) other.vc.Type(keys::kSpace, 100 * test::kMs);
    Outcome o = other.Run([&] { ExplainKeyboard(other.game); });
    ASSERT_EQ(o.kind, Outcome::kScriptEnded) << o.report;
    const TextScreen& s = other.vc.Screen();
    if (page == 5) {
      EXPECT_EQ(s.At(16, 18).code, 0x11);
      EXPECT_EQ(s.At(16, 19).code, 0xC4);
      EXPECT_EQ(s.At(16, 20).code, 0xD9);
      EXPECT_EQ(s.At(16, 18).foreground, 7);
      EXPECT_EQ(s.At(16, 18).background, 0);
      EXPECT_FALSE(s.CursorVisible());
    } else {
      EXPECT_EQ(s.RowText(16, 18, 20), "   ") << "page " << page;
    }
  }
}

TEST_F(HelpScreensTest, SpaceBarTurnsEveryPageThenReturns) {
  // Seven spaces turn the pages and the eighth ends the last one. With seven the run would stop at
  // page 8, waiting.
  Spaces(8);
  EXPECT_EQ(Keyboard().kind, Outcome::kReturned);
  EXPECT_EQ(Frames(), 8);  // no frame after the last page
  EXPECT_EQ(Clicks(), 8);
  EXPECT_TRUE(OnScreen(LineOf("KEY", 8, 2)));
  EXPECT_FALSE(vg.st().MenuKeyPressed);

  // The same game goes on to the rules, so without clearing the log the frame count below would be
  // 8 + 6 = 14.
  vg.vc.ClearSoundLog();
  Spaces(6);
  EXPECT_EQ(Rules().kind, Outcome::kReturned);
  EXPECT_EQ(Frames(), 6);
  EXPECT_TRUE(OnScreen(LineOf("RULE", 6, 2)));
}

TEST_F(HelpScreensTest, OtherKeysClickAndDoNothing) {
  // The plain keys are wrapped in std::string because all elements of the braced list must have
  // one type.
  for (const std::string& key : {std::string("a"), keys::kEnter.String(), keys::kUp.String(), keys::kF1.String(), std::string("1")})
    vg.vc.Type(key, 50 * test::kMs);
  EXPECT_EQ(Keyboard().kind, Outcome::kScriptEnded);
  EXPECT_EQ(Clicks(), 5);
  // Still one frame after five keys: each was read and clicked, but none turned the page.
  EXPECT_EQ(Frames(), 1);
  EXPECT_TRUE(OnScreen(LineOf("KEY", 1, 1)));
}

TEST_F(HelpScreensTest, CtrlAReturnsFromAnyPage) {
  struct Case {
    bool rules;
    int page;
  };
  // Fourteen cases, one for each page of both helps, since the hot key has to work at the end of
  // each page and not just the first.
  std::vector<Case> cases;
  for (int p = 1; p <= 8; ++p) cases.push_back({false, p});
  for (int p = 1; p <= 6; ++p) cases.push_back({true, p});
  for (const auto& c : cases) {
    VirtualGame g;
    Prepare(g);
    for (int i = 1; i < c.page; ++i) g.vc.Type(keys::kSpace, 100 * test::kMs);
    g.vc.Type(keys::kCtrlA, 100 * test::kMs);
    g.vc.Type(keys::kSpace, 100 * test::kMs);  // must stay unread
    Outcome o = g.Run([&] { c.rules ? ShowGameRules(g.game) : ExplainKeyboard(g.game); });
    const std::string what = (c.rules ? "rules page " : "keyboard page ") + std::to_string(c.page);
    EXPECT_EQ(o.kind, Outcome::kReturned) << what;
    // Ctrl-A and the last space bar both end in a plain return; this flag is what lets the caller
    // tell them apart.
    EXPECT_TRUE(g.st().MenuKeyPressed) << what;
    EXPECT_EQ(CountTones(g.vc.SoundLog(), kFrameEnd), c.page) << what;
    // The space queued after Ctrl-A is still there, so the help took no further key once it had
    // decided to return.
    EXPECT_EQ(g.vc.KeysLeft(), 1u) << what;
    EXPECT_TRUE(g.vc.Row(5).find(LineOf(c.rules ? "RULE" : "KEY", c.page, 1)) != std::string::npos) << what;
  }
}

TEST_F(HelpScreensTest, CtrlCAndBreakLeaveTheProgram) {
  Spaces(2);
  vg.vc.Type(keys::kCtrlC, 100 * test::kMs);
  // The page hands control on to the way out, which the program's loop
  // then enters.
  Outcome o = Keyboard();
  EXPECT_EQ(o.kind, Outcome::kTransfer);
  EXPECT_EQ(o.to, Entry::kLeaveProgram);
  // Run stops at the transfer, so the test enters the target itself, as the program's loop would.
  o = vg.RunFrom(o.to);
  EXPECT_EQ(o.kind, Outcome::kProgramEnd);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(vg.st().QuitKeyPressed);
  EXPECT_EQ(vg.vc.Screen().Width(), 80);  // the way out's screen

  VirtualGame g;
  Prepare(g);
  g.vc.Type(keys::kSpace, 100 * test::kMs);
  // Break on page 2 of the rules must end the same way as Ctrl-C on page 3 of the keyboard help: a
  // transfer and the quit flag set.
  g.vc.Break(100 * test::kMs);
  Outcome rules = g.Run([&] { ShowGameRules(g.game); });
  EXPECT_EQ(rules.kind, Outcome::kTransfer);
  EXPECT_EQ(rules.to, Entry::kLeaveProgram);
  rules = g.RunFrom(rules.to);
  EXPECT_EQ(rules.kind, Outcome::kProgramEnd);
  EXPECT_TRUE(g.st().QuitKeyPressed);
}

TEST_F(HelpScreensTest, RulesTitleAndPromptOnTheFirstPage) {
  EXPECT_EQ(Rules().kind, Outcome::kScriptEnded);
  EXPECT_EQ(vg.vc.Screen().RowText(3, 15, 24), "GAME RULES");
  EXPECT_EQ(vg.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
  EXPECT_EQ(vg.vc.Screen().RowText(5, 4, 15), LineOf("RULE", 1, 1));
  EXPECT_EQ(vg.vc.Screen().RowText(7, 4, 15), LineOf("RULE", 1, 2));
  EXPECT_EQ(Frames(), 1);
  EXPECT_FALSE(vg.game.files.IsOpen());

  // The next page has no title.
  VirtualGame g;
  Prepare(g);
  g.vc.Type(keys::kSpace, 100 * test::kMs);
  EXPECT_EQ(g.Run([&] { ShowGameRules(g.game); }).kind, Outcome::kScriptEnded);
  // Row 3 held the title on page 1, so blanks here show both that it was cleared and that it was
  // not drawn again.
  EXPECT_EQ(g.vc.Screen().RowText(3, 3, 38), std::string(36, ' '));
  EXPECT_EQ(g.vc.Screen().RowText(5, 4, 15), LineOf("RULE", 2, 1));
  EXPECT_EQ(g.vc.Screen().RowText(25, 5, 35), " PRESS SPACE BAR TO KEEP GOING ");
}

TEST_F(HelpScreensTest, MissingPageFileEndsTheProgram) {
  fs::remove(vg.folder.path() / "KEY3.DAT");
  // Two spaces turn pages 1 and 2, so the missing file is met on the way to page 3.
  Spaces(2);
  Outcome o = Keyboard();
  EXPECT_EQ(o.kind, Outcome::kFileError);
  EXPECT_EQ(o.report, "File not found: KEY3.DAT");
  EXPECT_EQ(Frames(), 2);  // the page's file is opened before its frame

  fs::remove(vg.folder.path() / "RULE1.DAT");
  Outcome rules = Rules();
  EXPECT_EQ(rules.report, "File not found: RULE1.DAT");
}

TEST_F(HelpScreensTest, ShippedPagesKeepTheLayout) {
  // Ten lines at most, each within the 37 columns from column 4.
  std::vector<std::string> names;
  for (int p = 1; p <= 8; ++p) names.push_back("KEY" + std::to_string(p) + ".DAT");
  for (int p = 1; p <= 6; ++p) names.push_back("RULE" + std::to_string(p) + ".DAT");
  for (const auto& name : names) {
    // Read in binary so that the CR LF pairs reach the search below unchanged on any platform.
    std::ifstream in(fs::path(RS_SOURCE_DIR) / "data" / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    int lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      // A last line without CR LF runs to the end of the file. Its start then moves past the size,
      // which ends the loop.
      if (end == std::string::npos) end = text.size();
      EXPECT_LE(end - start, 37u) << name << " line " << lines + 1;
      ++lines;
      // Skips the CR LF. For "AB\r\nC\r\n" start goes 0, 4, 7 and stops at the size, so the final
      // line end does not count as a third line.
      start = end + 2;
    }
    // A page shows its first ten lines and drops the rest without an error, so a longer file would
    // lose text unnoticed.
    EXPECT_LE(lines, 10) << name;
  }
}

}  // namespace
}  // namespace rs
