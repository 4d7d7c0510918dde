/*
 * Turns terminal input into the game's key strings, appended to the caller's queue. Characters go
 * through a small state machine that swallows escape sequences, while key codes from curses are
 * looked up in a table. Both paths share state_, so input must be handed over in the order it
 * arrived. An Escape is held back until the next input or a call of Idle shows whether it stands
 * alone.
 */
#include "console/NcursesKeys.h"

// Must come before curses.h, which reads it to decide whether to declare the wide-character
// functions.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/CodePage437.h"

namespace rs {

namespace {

std::string Extended(int scan) {
  std::string key(1, '\0');
  key += static_cast<char>(scan);
  return key;
}

bool InRange(char32_t ch, char32_t low, char32_t high) { return ch >= low && ch <= high; }

}  // namespace

std::string KeyDecoder::KeyCodeString(int code) {
  // KEY_F numbers are consecutive, so F1 gives 59 and F10 gives 68. F11 and F12 do not continue
  // that run and have their own cases.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(59 + (code - KEY_F(1)));
  switch (code) {
    case KEY_F(11): return Extended(133);
    case KEY_F(12): return Extended(134);
    case KEY_UP: return Extended(72);
    case KEY_DOWN: return Extended(80);
    case KEY_LEFT: return Extended(75);
    case KEY_RIGHT: return Extended(77);
    case KEY_HOME:
    case KEY_A1:    // keypad 7 without Num Lock
    case KEY_FIND:  // the Home key of terminals in VT220 style
      return Extended(71);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(79);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(73);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(81);
    case KEY_B2: return Extended(76);  // keypad 5 without Num Lock
    case KEY_IC: return Extended(82);
    case KEY_DC: return Extended(83);
    case KEY_BTAB: return Extended(15);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    default: return "";
  }
}

// Handles a character outside any sequence: it either starts one, gives a key or is dropped. The
// values from 0x8F to 0x9F are the one-character forms of the Escape pairs that Character
// recognises.
void KeyDecoder::Ground(char32_t ch, std::deque<std::string>& out) {
  switch (ch) {
    case 0x1B: state_ = State::kEscape; return;
    case 0x9B: state_ = State::kControlSequence; return;
    case 0x8F: state_ = State::kShift3; return;
    case 0x90: case 0x98: case 0x9D: case 0x9E: case 0x9F: state_ = State::kString; return;
    case 0: return;  // Ctrl-Space: no key of the game's keyboard
    // Both line ends become Enter, so code 10 is never passed on from here.
    case '\r': case '\n': out.emplace_back("\r"); return;
    case 0x7F: case 0x08: out.emplace_back("\b"); return;
    default: break;
  }
  if (ch < 0x7F) {
    out.emplace_back(1, static_cast<char>(ch));
    return;
  }
  // Beyond ASCII, only characters with a code page 437 equivalent give a key.
  if (auto code = UnicodeToCp437(ch)) out.emplace_back(1, static_cast<char>(*code));
}

void KeyDecoder::Character(char32_t ch, std::deque<std::string>& out) {
  switch (state_) {
    case State::kGround:
      Ground(ch, out);
      return;
    case State::kEscape:
      if (ch < 0x20) {
        // Escape, then Escape, Enter or a Ctrl key in quick succession:
        // two keys, not a sequence.
        out.emplace_back("\x1b");
        // Reset before Ground runs, since Ground may set a new state: after two Escapes the first
        // is sent and the second is pending again.
        state_ = State::kGround;
        Ground(ch, out);
        return;
      }
      if (ch == '[') state_ = State::kControlSequence;
      else if (ch == 'O') state_ = State::kShift3;
      else if (ch == 'P' || ch == ']' || ch == 'X' || ch == '^' || ch == '_') state_ = State::kString;
      else state_ = State::kGround;  // Alt with a key: dropped
      return;
    case State::kControlSequence:
      // In Escape [ 1 ; 5 A the characters 1 ; 5 are skipped here and A ends the sequence, so none
      // of them reaches the game as a key.
      if (InRange(ch, 0x20, 0x3F)) return;  // parameters and intermediates
      state_ = State::kGround;
      if (InRange(ch, 0x40, 0x7E)) return;  // the final byte ends it
      Ground(ch, out);                       // broken off: the key stands alone
      return;
    case State::kShift3:
      if (InRange(ch, 0x30, 0x3F)) return;
      state_ = State::kGround;
      if (InRange(ch, 0x20, 0x7E)) return;
      Ground(ch, out);
      return;
    case State::kString:
      // The string's text is discarded up to a bell, 0x9C, or an Escape, whose following character
      // is swallowed too, whatever it is.
      if (ch == 0x07 || ch == 0x9C) state_ = State::kGround;
      else if (ch == 0x1B) state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      state_ = State::kGround;
      return;
  }
}

void KeyDecoder::KeyCode(int code, std::deque<std::string>& out) {
  if (state_ == State::kEscape) {  // Alt with a key: dropped
    state_ = State::kGround;
    return;
  }
  // A key code also ends an unfinished sequence; what was pending is dropped.
  state_ = State::kGround;
  std::string key = KeyCodeString(code);
  if (!key.empty()) out.push_back(std::move(key));
}

// To be called when input pauses. Only a pending Escape becomes a key; other unfinished sequences
// are forgotten.
void KeyDecoder::Idle(std::deque<std::string>& out) {
  if (state_ == State::kEscape) out.emplace_back("\x1b");
  state_ = State::kGround;
}

}  // namespace rs
