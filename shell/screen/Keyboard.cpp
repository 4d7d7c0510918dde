/*
 * Reads keys from the console into the key fields of the game state, and turns typed text into a
 * number. Ctrl-A and Ctrl-C also raise the menu and quit flags, which nothing here lowers: the
 * screens must act on them and clear them.
 */
#include "shell/screen/Keyboard.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/Keys.h"

namespace rs {

namespace {
Int16 CodeOf(const Text& key, bool last) {
  if (key.empty()) return 0;
  // Going through unsigned char keeps codes from 128 to 255 positive where char is signed.
  return static_cast<Int16>(static_cast<unsigned char>(last ? key.back() : key.front()));
}
}  // namespace

void ClickTone(Game& g) { g.con.Tone(2000, 1.0f); }
void DrainClickTone(Game& g) { g.con.Tone(2500, 1.0f); }

void WaitKey(Game& g) {
  GameState& s = g.st;
  s.ExtendedKeyCode = 0;
  s.KeyString = g.con.WaitForKeyString();
  s.KeyCode = CodeOf(s.KeyString, false);
  ClickTone(g);
  if (s.KeyCode == keys::kCtrlA.Code()) {
    s.MenuKeyPressed = true;
  } else if (s.KeyCode == keys::kCtrlC.Code()) {
    s.QuitKeyPressed = true;
  } else if (s.KeyCode == Key::kNoCharacter) {
    // A key without a character has its own code in the last place of the string.
    s.ExtendedKeyCode = CodeOf(s.KeyString, true);
  }
}

void PollKeyOnce(Game& g) {
  GameState& s = g.st;
  s.ExtendedKeyCode = 0;
  s.KeyCode = 0;
  s.KeyString = g.con.PollKey();
  if (s.KeyString.empty()) return;
  s.KeyCode = CodeOf(s.KeyString, false);
  ClickTone(g);
  if (s.KeyCode == keys::kEnter.Code()) return;
  if (s.KeyCode == keys::kCtrlC.Code()) {
    s.QuitKeyPressed = true;
    return;
  }
  if (s.KeyCode == keys::kCtrlA.Code()) {
    s.MenuKeyPressed = true;
    return;
  }
  if (s.KeyCode == Key::kNoCharacter) s.ExtendedKeyCode = CodeOf(s.KeyString, true);
  // Only Enter, Ctrl-A and Ctrl-C leave their text in KeyString; for other keys the caller has
  // KeyCode and ExtendedKeyCode.
  s.KeyString.clear();
}

// Empties the queue but still honours Ctrl-A and Ctrl-C in it. KeyCode ends as the last key's
// code, or 0 if none waited.
void DrainKeys(Game& g) {
  GameState& s = g.st;
  s.KeyCode = 0;
  for (;;) {
    s.KeyString = g.con.PollKey();
    if (s.KeyString.empty()) return;
    s.KeyCode = CodeOf(s.KeyString, false);
    DrainClickTone(g);
    if (s.KeyCode == keys::kCtrlA.Code()) s.MenuKeyPressed = true;
    if (s.KeyCode == keys::kCtrlC.Code()) s.QuitKeyPressed = true;
  }
}

// Unlike DrainKeys, drops waiting keys without a tone, a flag or any change to the state.
void DiscardKeys(Game& g) {
  while (!g.con.PollKey().empty()) {
  }
}

void WaitForSpace(Game& g) {
  for (;;) {
    WaitKey(g);
    // Ctrl-A and Ctrl-C end the wait too, so a caller that must tell them from the space bar
    // checks the flags.
    if (g.st.MenuKeyPressed || g.st.QuitKeyPressed || g.st.KeyCode == keys::kSpace.Code()) return;
  }
}

int KeyNumber(std::string_view key) {
  std::size_t i = 0;
  while (i < key.size() && key[i] == ' ') ++i;
  std::string number;
  if (i < key.size() && (key[i] == '+' || key[i] == '-')) number += key[i++];
  bool digits = false;
  while (i < key.size() && ((key[i] >= '0' && key[i] <= '9') || key[i] == '.')) {
    digits = digits || key[i] != '.';
    number += key[i++];
  }
  // A sign or points alone count as no number. Otherwise the leading number is used: "12AB" gives
  // 12.
  if (!digits) return 0;
  double value = std::strtod(number.c_str(), nullptr);
  // Kept within the Int16 range before rounding, so a long run of digits cannot overflow: 40000
  // gives 32767. Halves round away from zero, 2.5 to 3.
  if (value > 32767.0) value = 32767.0;
  if (value < -32768.0) value = -32768.0;
  return static_cast<int>(std::lround(value));
}

}  // namespace rs
