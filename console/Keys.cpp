/*
 * Converts between key strings and Key values, and works out which key results when Shift, Ctrl or
 * Alt is held. Of and String undo each other for a valid key, and the empty string stands for no
 * key in both directions. WithHeld serves keys without a character, AltWith those with one; both
 * work from fixed scan codes and keep no state.
 */
#include "console/Keys.h"

namespace rs {

Key Key::Of(std::string_view keyString) {
  if (keyString.empty()) return {};
  const auto code = static_cast<unsigned char>(keyString.front());
  if (code != kNoCharacter) return Character(code);
  // A lone character 0 has no scan code after it, so it gives no key.
  if (keyString.size() < 2) return {};
  return Scan(static_cast<unsigned char>(keyString[1]));
}

std::string Key::String() const {
  if (Empty()) return {};
  if (code_ != kNoCharacter) return std::string(1, static_cast<char>(code_));
  // Built by count, because a string made from a literal would end at the 0. Up becomes the two
  // bytes 0 and 72.
  std::string key(1, '\0');
  key += static_cast<char>(scan_);
  return key;
}

namespace keys {

namespace {

// A key without a character and what it gives with Shift, Ctrl and Alt.
struct HeldScans {
  Key plain;
  int shift, ctrl, alt;
};
constexpr HeldScans kHeldScans[] = {
    {kUp, 72, 141, 152},         {kDown, 80, 145, 160},     {kLeft, 75, 115, 155},
    {kRight, 77, 116, 157},      {kHome, 71, 119, 151},     {kEnd, 79, 117, 159},
    {kPageUp, 73, 132, 153},     {kPageDown, 81, 118, 161}, {kInsert, 82, 146, 162},
    {kDelete, 83, 147, 163},     {kKeypadCentre, 76, 76, 76},
    {kF1, 84, 94, 104},          {kF2, 85, 95, 105},        {kF3, 86, 96, 106},
    {kF4, 87, 97, 107},          {kF5, 88, 98, 108},        {kF6, 89, 99, 109},
    {kF7, 90, 100, 110},         {kF8, 91, 101, 111},       {kF9, 92, 102, 112},
    {kF10, 93, 103, 113},        {kF11, 135, 137, 139},     {kF12, 136, 138, 140},
};

// The scan codes of the letter keys A to Z.
constexpr unsigned char kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

// Looks the plain key up row by row: F1 gives scan code 84 with Shift, 94 with Ctrl and 104 with
// Alt.
Key WithHeld(Key plain, Held held) {
  if (held == Held::kNone) return plain;
  for (const HeldScans& k : kHeldScans) {
    if (k.plain != plain) continue;
    return Key::Scan(held == Held::kShift ? k.shift : held == Held::kCtrl ? k.ctrl : k.alt);
  }
  return plain;
}

Key AltWith(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return Key::Scan(kLetterScan[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return Key::Scan(kLetterScan[ch - 'A']);
  // Runs from 120 for '1' to 128 for '9'; '0' comes after 9, at 129.
  if (ch >= '1' && ch <= '9') return Key::Scan(120 + static_cast<int>(ch - '1'));
  switch (ch) {
    case '0': return Key::Scan(129);
    case '-': return Key::Scan(130);
    case '=': return Key::Scan(131);
    case '[': return Key::Scan(26);
    case ']': return Key::Scan(27);
    case ';': return Key::Scan(39);
    case '\'': return Key::Scan(40);
    case '`': return Key::Scan(41);
    case '\\': return Key::Scan(43);
    case ',': return Key::Scan(51);
    case '.': return Key::Scan(52);
    case '/': return Key::Scan(53);
    case ' ': return kSpace;
    default: return {};
  }
}

}  // namespace keys

}  // namespace rs
