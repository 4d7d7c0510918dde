#include "content/EntryEditor.h"

#include "console/Keys.h"
#include "shell/screen/GameRules.h"
#include "shell/screen/Frame.h"
#include "shell/screen/Keyboard.h"

namespace rs {

void ShowEnterPrompt(Game& g) {
  Console& c = g.con;
  c.MoveCursor(25, 8);
  c.SetColour(7, 0);
  c.PutText(" PRESS \x11\xC4\xD9 AFTER ENTRIES ");
}

namespace {
std::string Strip(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}
}  // namespace

std::string EditEntryLine(Game& g, int first) {
  GameState& s = g.st;
  Console& c = g.con;
  const int last = first + kNameLength - 1;
  const int row = c.Screen().CursorRow();
  std::string text(kNameLength, ' ');
  int column = first;

  for (;;) {
    WaitKey(g);
    const int code = s.KeyCode;
    bool typed = false;
    if (code == keys::kEnter.Code()) {
      // A sentence needs its subject: a blank name is refused.
      if (!Strip(text).empty()) return Strip(text);
      ErrorTone(g);
      c.MoveCursor(row, column);
      continue;
    }

    if (code == Key::kNoCharacter) {
      if (s.ExtendedKeyCode == keys::kLeft.ScanCode()) {
        if (column == first) {
          ErrorTone(g);
        } else {
          c.MoveCursor(row, column - 1);
        }
      } else if (column > last) {
        ErrorTone(g);
      } else if (s.ExtendedKeyCode == keys::kRight.ScanCode()) {
        c.MoveCursor(row, column + 1);
      }
      column = c.CursorColumn();
      continue;
    }

    if (code == keys::kBackspace.Code()) {
      --column;
      if (column < first) {
        ErrorTone(g);
        c.MoveCursor(row, first);
        column = c.CursorColumn();
        continue;
      }
      // Close the gap: the text right of the erased character moves left.
      const std::size_t at = static_cast<std::size_t>(column - first);
      c.MoveCursor(row, column);
      c.PutText(text.substr(at + 1) + " ");
      text = text.substr(0, at) + text.substr(at + 1) + " ";
      c.MoveCursor(row, column);
    }

    if (column > last) {
      ErrorTone(g);
      column = c.CursorColumn();
      continue;
    }

    const std::size_t at = static_cast<std::size_t>(column - first);
    if (code >= 'a' && code <= 'z') {
      s.KeyString = std::string(1, static_cast<char>(code - ('a' - 'A')));
      typed = true;
    } else if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == keys::kSpace.Code()) {
      typed = true;
    }
    if (typed) {
      c.PutText(s.KeyString);
      text[at] = s.KeyString[0];
    } else if (s.MenuKeyPressed || s.QuitKeyPressed) {
      return Strip(text);
    }
    column = c.CursorColumn();
  }
}

}  // namespace rs
