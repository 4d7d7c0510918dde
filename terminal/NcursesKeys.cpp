#include "terminal/NcursesKeys.h"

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

// The scan codes of the letters A to Z, which Alt with a letter gives.
constexpr unsigned char kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with a character key, as a PC keyboard reports it: code 0 and the
// key's Alt scan code; "" for characters no Alt key gives.
std::string AltKey(char32_t ch) {
  if (InRange(ch, 'a', 'z')) return Extended(kLetterScan[ch - 'a']);
  if (InRange(ch, 'A', 'Z')) return Extended(kLetterScan[ch - 'A']);
  if (InRange(ch, '1', '9')) return Extended(120 + static_cast<int>(ch - '1'));
  switch (ch) {
    case '0': return Extended(129);
    case '-': return Extended(130);
    case '=': return Extended(131);
    case '[': return Extended(26);
    case ']': return Extended(27);
    case ';': return Extended(39);
    case '\'': return Extended(40);
    case '`': return Extended(41);
    case '\\': return Extended(43);
    case ',': return Extended(51);
    case '.': return Extended(52);
    case '/': return Extended(53);
    case ' ': return " ";
    case 0x7F: return Extended(14);  // Alt with Backspace
    default: return "";
  }
}

// Alt with a key that has no character.
std::string AltKeyCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(104 + (code - KEY_F(1)));
  switch (code) {
    case KEY_UP: return Extended(152);
    case KEY_DOWN: return Extended(160);
    case KEY_LEFT: return Extended(155);
    case KEY_RIGHT: return Extended(157);
    case KEY_ENTER: return Extended(28);
    case KEY_BACKSPACE: return Extended(14);
    default: return "";
  }
}

// The final byte of ESC O with no parameters: the keypad in application
// mode, the cursor keys in application mode and F1 to F4.
std::string Shift3Key(char32_t final) {
  if (InRange(final, 'p', 'y')) return std::string(1, static_cast<char>('0' + (final - 'p')));
  switch (final) {
    case 'M': return "\r";
    case 'k': return "+";
    case 'm': return "-";
    case 'j': return "*";
    case 'o': return "/";
    case 'n': return ".";
    case 'l': return ",";
    case 'X': return "=";
    case 'A': return Extended(72);
    case 'B': return Extended(80);
    case 'C': return Extended(77);
    case 'D': return Extended(75);
    case 'H': return Extended(71);
    case 'F': return Extended(79);
    case 'E': return Extended(76);
    case 'P': return Extended(59);
    case 'Q': return Extended(60);
    case 'R': return Extended(61);
    case 'S': return Extended(62);
    default: return "";
  }
}

}  // namespace

std::string KeyDecoder::KeyCodeString(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(59 + (code - KEY_F(1)));
  switch (code) {
    case KEY_F(11): return Extended(133);
    case KEY_F(12): return Extended(134);
    case KEY_UP: return Extended(72);
    case KEY_DOWN: return Extended(80);
    case KEY_LEFT: return Extended(75);
    case KEY_RIGHT: return Extended(77);
    case KEY_HOME:
    case KEY_FIND:  // the Home key of terminals in VT220 style
      return Extended(71);
    case KEY_END:
    case KEY_SELECT:
      return Extended(79);
    case KEY_PPAGE: return Extended(73);
    case KEY_NPAGE: return Extended(81);
    // The keypad's corners and centre as terminfo names them: the digits
    // of the keypad in application mode (ESC O w, y, u, q, s).
    case KEY_A1: return "7";
    case KEY_A3: return "9";
    case KEY_B2: return "5";
    case KEY_C1: return "1";
    case KEY_C3: return "3";
    case KEY_IC: return Extended(82);
    case KEY_DC: return Extended(83);
    case KEY_BTAB: return Extended(15);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    default: return "";
  }
}

void KeyDecoder::Ground(char32_t ch, std::deque<std::string>& out) {
  switch (ch) {
    case 0x1B: state_ = State::kEscape; return;
    case 0x9B: state_ = State::kControlSequence; return;
    case 0x8F: state_ = State::kShift3; return;
    case 0x90: case 0x98: case 0x9D: case 0x9E: case 0x9F: state_ = State::kString; return;
    case 0: return;  // Ctrl-Space: no key of the game's keyboard
    case '\r': case '\n': out.emplace_back("\r"); return;
    case 0x7F: case 0x08: out.emplace_back("\b"); return;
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
        out.emplace_back("\x1b");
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
        std::string key = AltKey(ch);
        if (!key.empty()) out.push_back(std::move(key));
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
          std::string key = Shift3Key(ch);
          if (!key.empty()) out.push_back(std::move(key));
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
    std::string key = AltKeyCode(code);
    if (!key.empty()) out.push_back(std::move(key));
    return;
  }
  state_ = State::kGround;
  const auto bound = bound_.find(code);
  std::string key = bound != bound_.end() ? bound->second : KeyCodeString(code);
  if (!key.empty()) out.push_back(std::move(key));
}

void KeyDecoder::Idle(std::deque<std::string>& out) {
  if (state_ == State::kEscape) {
    out.emplace_back("\x1b");
  } else if (state_ != State::kGround && introducer_ != 0) {
    // Escape and one character with nothing after them: Alt with the key
    // whose character opens a sequence ("[", "O", "P", ...).
    std::string key = AltKey(introducer_);
    if (!key.empty()) out.push_back(std::move(key));
  }
  state_ = State::kGround;
  introducer_ = 0;
}

}  // namespace rs
