#pragma once
// The keys of the game's keyboard, by name.
//
// A key reaches the game as its key string: its character (code page 437),
// or, for a key without a character, the character 0 followed by the key's
// PC scan code. The game's rules read a key by its code (the character, or
// 0 for a key without one) and by the scan code of a key without a
// character. Every back end turns its platform's key events into these
// keys, and every screen compares with them by name.
#include <string>
#include <string_view>

namespace rs {

class Key {
 public:
  // The code of every key without a character.
  static constexpr int kNoCharacter = 0;

  // No key at all: its key string is empty.
  constexpr Key() = default;
  // A key with a character (code 1 to 255).
  static constexpr Key Character(int code) { return Key(code, 0); }
  // A key without a character, by its PC scan code (1 to 255).
  static constexpr Key Scan(int scan) { return Key(kNoCharacter, scan); }
  // The key a key string stands for; no key for an empty string.
  static Key Of(std::string_view keyString);

  // The key's code: its character, 0 for a key without one.
  constexpr int Code() const { return code_; }
  // The scan code of a key without a character; 0 for a key with one.
  constexpr int ScanCode() const { return scan_; }
  constexpr bool Empty() const { return code_ == 0 && scan_ == 0; }

  // The key string the game reads.
  std::string String() const;
  operator std::string() const { return String(); }

  constexpr bool operator==(const Key&) const = default;
  friend bool operator==(std::string_view keyString, const Key& key) { return keyString == key.String(); }

 private:
  constexpr Key(int code, int scan) : code_(static_cast<unsigned char>(code)), scan_(static_cast<unsigned char>(scan)) {}
  unsigned char code_ = 0;
  unsigned char scan_ = 0;
};

namespace keys {

// Keys with a character.
inline constexpr Key kCtrlA = Key::Character(1);     // the hot key back to the main menu
inline constexpr Key kCtrlC = Key::Character(3);     // the hot key out of the game; Ctrl-Break gives it too
inline constexpr Key kBackspace = Key::Character(8);
inline constexpr Key kTab = Key::Character(9);
inline constexpr Key kCtrlEnter = Key::Character(10);
inline constexpr Key kEnter = Key::Character(13);
inline constexpr Key kEscape = Key::Character(27);
inline constexpr Key kCtrlBackslash = Key::Character(28);
inline constexpr Key kCtrlRightBracket = Key::Character(29);
inline constexpr Key kSpace = Key::Character(' ');
inline constexpr Key kDigit0 = Key::Character('0');
inline constexpr Key kDigit1 = Key::Character('1');
inline constexpr Key kDigit2 = Key::Character('2');
inline constexpr Key kDigit3 = Key::Character('3');
inline constexpr Key kDigit4 = Key::Character('4');
inline constexpr Key kDigit5 = Key::Character('5');
inline constexpr Key kDigit6 = Key::Character('6');
inline constexpr Key kDigit7 = Key::Character('7');
inline constexpr Key kDigit8 = Key::Character('8');
inline constexpr Key kDigit9 = Key::Character('9');

// Keys without a character.
inline constexpr Key kShiftTab = Key::Scan(15);
inline constexpr Key kF1 = Key::Scan(59);
inline constexpr Key kF2 = Key::Scan(60);
inline constexpr Key kF3 = Key::Scan(61);
inline constexpr Key kF4 = Key::Scan(62);
inline constexpr Key kF5 = Key::Scan(63);
inline constexpr Key kF6 = Key::Scan(64);
inline constexpr Key kF7 = Key::Scan(65);
inline constexpr Key kF8 = Key::Scan(66);
inline constexpr Key kF9 = Key::Scan(67);
inline constexpr Key kF10 = Key::Scan(68);
inline constexpr Key kHome = Key::Scan(71);
inline constexpr Key kUp = Key::Scan(72);
inline constexpr Key kPageUp = Key::Scan(73);
inline constexpr Key kLeft = Key::Scan(75);
inline constexpr Key kKeypadCentre = Key::Scan(76);  // the keypad's 5 without Num Lock
inline constexpr Key kRight = Key::Scan(77);
inline constexpr Key kEnd = Key::Scan(79);
inline constexpr Key kDown = Key::Scan(80);
inline constexpr Key kPageDown = Key::Scan(81);
inline constexpr Key kInsert = Key::Scan(82);
inline constexpr Key kDelete = Key::Scan(83);
inline constexpr Key kAltBackspace = Key::Scan(14);
inline constexpr Key kAltEnter = Key::Scan(28);
inline constexpr Key kF11 = Key::Scan(133);
inline constexpr Key kF12 = Key::Scan(134);

// F1 to F10 by number.
constexpr Key F(int n) { return n >= 1 && n <= 10 ? Key::Scan(kF1.ScanCode() + n - 1) : Key(); }

// Ctrl with a letter (either case) gives codes 1 to 26, and with [ \ ]
// codes 27 to 29; no key for any other character.
constexpr Key CtrlWith(char32_t character) {
  if (character >= 'a' && character <= 'z') return Key::Character(static_cast<int>(character - 'a') + 1);
  if (character >= 'A' && character <= 'Z') return Key::Character(static_cast<int>(character - 'A') + 1);
  if (character == '[') return kEscape;
  if (character == '\\') return kCtrlBackslash;
  if (character == ']') return kCtrlRightBracket;
  return Key();
}

// A key without a character by its PC scan code (keys with Shift, Ctrl or
// Alt held, which have no names of their own).
inline Key Extended(int scan) { return Key::Scan(scan); }

// What a PC keyboard gives for a key without a character (the arrows,
// Home, End, Page Up, Page Down, Insert, Delete, the keypad's centre, F1
// to F12) with Shift, Ctrl or Alt held; the key itself for any other.
enum class Held { kNone, kShift, kCtrl, kAlt };
Key WithHeld(Key plain, Held held);
// The one that counts of the keys held down: Alt, else Ctrl, else Shift.
constexpr Held HeldOf(bool shift, bool ctrl, bool alt) {
  return alt ? Held::kAlt : ctrl ? Held::kCtrl : shift ? Held::kShift : Held::kNone;
}

// Alt with the key of a character on a PC's (US) keyboard: code 0 and the
// key's Alt scan code. Letters in either case; digits, - = [ ] ; ' ` \ , . /
// and Alt with the space bar is the space bar. No key for any other.
Key AltWith(char32_t character);

}  // namespace keys

}  // namespace rs
