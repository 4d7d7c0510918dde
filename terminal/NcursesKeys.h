#pragma once
// Turns what ncurses reads from the keyboard (characters, and the key codes
// of its keypad mode) into the game's key strings: one character, or the
// character 0 followed by the PC scan code for keys without a character.
// The keypad's application mode (ESC O p ... ESC O y, ESC O M) gives its
// digits, Enter and signs; Alt with a key (Escape first) gives code 0 and
// the key's Alt scan code, as on a PC. Other escape sequences ncurses does
// not know are dropped whole, so that none of their bytes ever reaches the
// game as a typed character.
#include <deque>
#include <map>
#include <string>

#include "console/Keys.h"

namespace rs {

class KeyDecoder {
 public:
  // A character (wget_wch returned OK).
  void Character(char32_t ch, std::deque<std::string>& out);
  // A key code (wget_wch returned KEY_CODE_YES).
  void KeyCode(int code, std::deque<std::string>& out);
  // Nothing more is waiting: an Escape with nothing after it is the Escape
  // key, Escape and "[" or "O" alone are Alt with that key; a sequence cut
  // short is dropped.
  void Idle(std::deque<std::string>& out);

  // The key an ncurses key code stands for, or no key for codes the game
  // has no key for.
  static Key KeyOfCode(int code);
  // A key code of the terminal's own (the keypad's keys as terminfo's
  // extended names give them) stands for `key`.
  void Bind(int code, Key key) { bound_[code] = key; }

 private:
  enum class State { kGround, kEscape, kControlSequence, kShift3, kString, kStringEscape };
  void Ground(char32_t ch, std::deque<std::string>& out);
  std::map<int, Key> bound_;
  State state_ = State::kGround;
  char32_t introducer_ = 0;  // the character after Escape, while nothing else followed
  bool parameters_ = false;
};

}  // namespace rs
