// The two help texts of the main menu, one page per file. Each page's file
// is read and closed before the page waits for the space bar.
#include "content/HelpScreens.h"

#include <string>

#include "console/Keys.h"
#include "shell/screen/GameRules.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

namespace {

constexpr int kFirstRow = 5;

Text PageName(const char* stem, int page) { return stem + std::to_string(page) + ".DAT"; }

// Shows the open file's first ten lines on every other row from row 5,
// then closes it.
void ShowOpenPage(Game& g) {
  DataFiles& f = g.files;
  for (int n = 0; n < kHelpPageLines && !f.AtEnd(); ++n) {
    Text line = f.ReadTextLine();
    g.con.MoveCursor(kFirstRow + 2 * n, kHelpColumn);
    g.con.PutLine(line);
  }
  f.CloseFile();
}

// The end of a page: true when the child asked for the main menu. Ctrl-C
// hands control on to the way out.
bool WaitAtEndOfPage(Game& g) {
  for (;;) {
    WaitKey(g);
    if (g.st.MenuKeyPressed) return true;
    if (g.st.QuitKeyPressed) GoTo(Entry::kLeaveProgram);
    if (g.st.KeyCode == keys::kSpace.Code()) return false;
  }
}

void NewPage(Game& g) {
  g.con.SetColour(7, 0);
  DrawFrame(g);
  ShowKeepGoingPrompt(g);
  g.con.SetColour(7, 0);
}

}  // namespace

void ExplainKeyboard(Game& g) {
  for (int page = 1; page <= kKeyboardPages; ++page) {
    g.files.OpenInput(PageName("KEY", page));
    NewPage(g);
    ShowOpenPage(g);
    if (page == 5) {
      // The Enter key's symbol, beside the line that tells of it.
      g.con.MoveCursor(16, 18);
      g.con.SetCursorVisible(false);
      g.con.PutLine("\x11\xC4\xD9");
    }
    if (WaitAtEndOfPage(g)) return;
  }
}

void ShowGameRules(Game& g) {
  g.con.SetColour(7, 0);
  DrawFrame(g);
  g.con.MoveCursor(3, 15);
  g.con.SetCursorVisible(false);
  g.con.PutLine("GAME RULES");
  for (int page = 1; page <= kRulesPages; ++page) {
    g.files.OpenInput(PageName("RULE", page));
    ShowOpenPage(g);
    ShowKeepGoingPrompt(g);
    if (WaitAtEndOfPage(g)) return;
    if (page < kRulesPages) NewPage(g);
  }
}

}  // namespace rs
