#include "terminal/NcursesKeys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/CodePage437.h"
#include "console/Keys.h"

namespace rs {

namespace {

bool InRange(char32_t ch, char32_t low, char32_t high) { return ch >= low && ch <= high; }

// Alt with a key that has no character.
Key AltKeyCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return keys::WithHeld(keys::F(code - KEY_F(1) + 1), keys::Held::kAlt);
  switch (code) {
    case KEY_UP: return keys::WithHeld(keys::kUp, keys::Held::kAlt);
    case KEY_DOWN: return keys::WithHeld(keys::kDown, keys::Held::kAlt);
    case KEY_LEFT: return keys::WithHeld(keys::kLeft, keys::Held::kAlt);
    case KEY_RIGHT: return keys::WithHeld(keys::kRight, keys::Held::kAlt);
    case KEY_ENTER: return keys::kAltEnter;
    case KEY_BACKSPACE: return keys::kAltBackspace;
    default: return {};
  }
}

// Alt with a character key; Alt with Backspace (DEL) too.
Key AltKey(char32_t ch) { return ch == 0x7F ? keys::kAltBackspace : keys::AltWith(ch); }

// The final byte of ESC O with no parameters: the keypad in application
// mode, the cursor keys in application mode and F1 to F4.
Key Shift3Key(char32_t final) {
  if (InRange(final, 'p', 'y')) return Key::Character('0' + static_cast<int>(final - 'p'));
  switch (final) {
    case 'M': return keys::kEnter;
    case 'k': return Key::Character('+');
    case 'm': return Key::Character('-');
    case 'j': return Key::Character('*');
    case 'o': return Key::Character('/');
    case 'n': return Key::Character('.');
    case 'l': return Key::Character(',');
    case 'X': return Key::Character('=');
    case 'A': return keys::kUp;
    case 'B': return keys::kDown;
    case 'C': return keys::kRight;
    case 'D': return keys::kLeft;
    case 'H': return keys::kHome;
    case 'F': return keys::kEnd;
    case 'E': return keys::kKeypadCentre;
    case 'P': return keys::kF1;
    case 'Q': return keys::kF2;
    case 'R': return keys::kF3;
    case 'S': return keys::kF4;
    default: return {};
  }
}

void Push(Key key, std::deque<std::string>& out) {
  if (!key.Empty()) out.push_back(key);
}

}  // namespace

// The terminal's table: ncurses key codes and the keys they stand for.
Key KeyDecoder::KeyOfCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return keys::F(code - KEY_F(1) + 1);
  switch (code) {
    case KEY_F(11): return keys::kF11;
    case KEY_F(12): return keys::kF12;
    case KEY_UP: return keys::kUp;
    case KEY_DOWN: return keys::kDown;
    case KEY_LEFT: return keys::kLeft;
    case KEY_RIGHT: return keys::kRight;
    case KEY_HOME:
    case KEY_FIND:  // the Home key of terminals in VT220 style
      return keys::kHome;
    case KEY_END:
    case KEY_SELECT:
      return keys::kEnd;
    case KEY_PPAGE: return keys::kPageUp;
    case KEY_NPAGE: return keys::kPageDown;
    // The keypad's corners and centre as terminfo names them: the digits
    // of the keypad in application mode (ESC O w, y, u, q, s).
    case KEY_A1: return keys::kDigit7;
    case KEY_A3: return keys::kDigit9;
    case KEY_B2: return keys::kDigit5;
    case KEY_C1: return keys::kDigit1;
    case KEY_C3: return keys::kDigit3;
    case KEY_IC: return keys::kInsert;
    case KEY_DC: return keys::kDelete;
    case KEY_BTAB: return keys::kShiftTab;
    case KEY_BACKSPACE: return keys::kBackspace;
    case KEY_ENTER: return keys::kEnter;
    default: return {};
  }
}

void KeyDecoder::Ground(char32_t ch, std::deque<std::string>& out) {
  switch (ch) {
    case 0x1B: state_ = State::kEscape; return;
    case 0x9B: state_ = State::kControlSequence; return;
    case 0x8F: state_ = State::kShift3; return;
    case 0x90: case 0x98: case 0x9D: case 0x9E: case 0x9F: state_ = State::kString; return;
    case 0: return;  // Ctrl-Space: no key of the game's keyboard
    case '\r': case '\n': out.emplace_back(keys::kEnter); return;
    case 0x7F: case 0x08: out.emplace_back(keys::kBackspace); return;
    default: break;
  }
  if (ch < 0x7F) {
    out.emplace_back(1, static_cast<char>(ch));
    return;
  }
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
        out.emplace_back(keys::kEscape);
        state_ = State::kGround;
        Ground(ch, out);
        return;
      }
      introducer_ = ch;
      parameters_ = false;
      if (ch == '[') state_ = State::kControlSequence;
      else if (ch == 'O') state_ = State::kShift3;
      else if (ch == 'P' || ch == ']' || ch == 'X' || ch == '^' || ch == '_') state_ = State::kString;
      else {
        // Alt with a key: the terminal sends Escape first.
        state_ = State::kGround;
        introducer_ = 0;
        Push(AltKey(ch), out);
      }
      return;
    case State::kControlSequence:
      introducer_ = 0;
      if (InRange(ch, 0x20, 0x3F)) return;  // parameters and intermediates
      state_ = State::kGround;
      if (InRange(ch, 0x40, 0x7E)) return;  // the final byte ends it
      Ground(ch, out);                       // broken off: the key stands alone
      return;
    case State::kShift3:
      introducer_ = 0;
      if (InRange(ch, 0x30, 0x3F)) {
        parameters_ = true;
        return;
      }
      state_ = State::kGround;
      if (InRange(ch, 0x20, 0x7E)) {
        if (!parameters_) {
          Push(Shift3Key(ch), out);
        }
        return;
      }
      Ground(ch, out);
      return;
    case State::kString:
      introducer_ = 0;
      if (ch == 0x07 || ch == 0x9C) state_ = State::kGround;
      else if (ch == 0x1B) state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      state_ = State::kGround;
      return;
  }
}

void KeyDecoder::KeyCode(int code, std::deque<std::string>& out) {
  if (state_ == State::kEscape) {  // Alt with a key
    state_ = State::kGround;
    Push(AltKeyCode(code), out);
    return;
  }
  state_ = State::kGround;
  const auto bound = bound_.find(code);
  Push(bound != bound_.end() ? bound->second : KeyOfCode(code), out);
}

void KeyDecoder::Idle(std::deque<std::string>& out) {
  if (state_ == State::kEscape) {
    out.emplace_back(keys::kEscape);
  } else if (state_ != State::kGround && introducer_ != 0) {
    // Escape and one character with nothing after them: Alt with the key
    // whose character opens a sequence ("[", "O", "P", ...).
    Push(AltKey(introducer_), out);
  }
  state_ = State::kGround;
  introducer_ = 0;
}

}  // namespace rs
