#pragma once
// The web page's keyboard table: a browser's key press (KeyboardEvent's
// `key` and `code`, and the Shift, Ctrl and Alt keys held; AltGr is not
// Alt) becomes the game's key, as the window makes it from SDL's key
// presses.
#include <string_view>

#include "console/Keys.h"

namespace rs {

struct BrowserKeyPress {
  std::string_view key;   // KeyboardEvent.key: "a", "Enter", "ArrowUp", ...
  std::string_view code;  // KeyboardEvent.code: "KeyA", "Digit1", ... ("" when unknown)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct BrowserKey {
  // The page keeps the key press from the browser: it is the game's.
  bool taken = false;
  // The game's key; none for a character beyond the PC's.
  Key key;
};

BrowserKey BrowserKeyOf(const BrowserKeyPress& press);

// The key press as the page hands it on: -1 when it is not the game's, 0
// when it is but gives no key, otherwise the key's code (1 to 255) or 256
// and the scan code of a key without a character.
int BrowserKeyNumber(const BrowserKeyPress& press);
Key KeyOfBrowserNumber(int number);

}  // namespace rs
