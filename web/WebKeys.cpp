/*
 * Turns a browser's key press into the game's key, and that key into a single number and back.
 * BrowserKeyOf goes from the special to the general: keys with a name, then Ctrl combinations,
 * then Alt combinations, then plain characters. The order matters, because the first match
 * decides. BrowserKeyNumber packs the result for the page, and KeyOfBrowserNumber unpacks it on
 * the program's side.
 */
#include "web/WebKeys.h"

#include <utility>

#include "console/CodePage437.h"

namespace rs {

namespace {

// Numbers below this are character codes, those from it on are scan codes: scan code 72 travels as
// 328.
constexpr int kScanBase = 256;

// Keys without a character, by KeyboardEvent.key.
constexpr std::pair<std::string_view, Key> kNamedKeys[] = {
    {"ArrowUp", keys::kUp},     {"ArrowDown", keys::kDown},     {"ArrowLeft", keys::kLeft},
    {"ArrowRight", keys::kRight}, {"Home", keys::kHome},        {"End", keys::kEnd},
    {"PageUp", keys::kPageUp},  {"PageDown", keys::kPageDown},  {"Insert", keys::kInsert},
    {"Delete", keys::kDelete},  {"Clear", keys::kKeypadCentre}, {"F1", keys::kF1},
    {"F2", keys::kF2},          {"F3", keys::kF3},              {"F4", keys::kF4},
    {"F5", keys::kF5},          {"F6", keys::kF6},              {"F7", keys::kF7},
    {"F8", keys::kF8},          {"F9", keys::kF9},              {"F10", keys::kF10},
    {"F12", keys::kF12},
};

// The one Unicode character of UTF-8 text; 0 when the text is not exactly
// one well-formed character.
char32_t OnlyCharacter(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  // This also turns away key names that nothing else matched: "Shift" starts with a one-byte
  // character but is five bytes long.
  if (length == 0 || length != text.size()) return 0;
  // The mask keeps the lead byte's payload bits. For the bytes C3 A9 the length is 2 and the mask
  // 0x1F, which leaves 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
  char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    ch = ch << 6 | (byte(i) & 0x3F);
  }
  return ch;
}

// "KeyA" to "KeyZ": the letter's key, whatever the layout puts on it.
char32_t LetterOfCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return U'a' + static_cast<char32_t>(code[3] - 'A');
  return 0;
}

BrowserKey Taken(Key key) { return {true, key}; }

}  // namespace

BrowserKey BrowserKeyOf(const BrowserKeyPress& p) {
  const std::string_view k = p.key;
  if (k == "Enter") return Taken(p.ctrl ? keys::kCtrlEnter : keys::kEnter);
  if (k == "Backspace") return Taken(p.alt ? keys::kAltBackspace : keys::kBackspace);
  // Shift is tested first, so Ctrl+Shift+Tab is still the game's, while Ctrl+Tab and Alt+Tab
  // without Shift stay with the browser.
  if (k == "Tab") return p.shift ? Taken(keys::kShiftTab) : (p.ctrl || p.alt) ? BrowserKey{} : Taken(keys::kTab);
  if (k == "Escape") return Taken(keys::kEscape);
  for (const auto& [name, key] : kNamedKeys)
    if (k == name) return Taken(keys::WithHeld(key, keys::HeldOf(p.shift, p.ctrl, p.alt)));
  if (p.ctrl) {
    // The letter comes from the key's position, so the combination works on a layout that puts no
    // Latin letter there.
    if (const char32_t letter = LetterOfCode(p.code)) return Taken(keys::CtrlWith(letter));
    if (k == "[" || k == "\\" || k == "]") return Taken(keys::CtrlWith(static_cast<char32_t>(k[0])));
    return {};
  }
  if (p.alt) {
    if (const char32_t letter = LetterOfCode(p.code)) return Taken(keys::AltWith(letter));
    if (p.code.size() == 6 && p.code.substr(0, 5) == "Digit" && p.code[5] >= '0' && p.code[5] <= '9')
      return Taken(keys::AltWith(static_cast<char32_t>(p.code[5])));
    if (p.code == "Minus") return Taken(keys::AltWith(U'-'));
    if (p.code == "Equal") return Taken(keys::AltWith(U'='));
    return {};
  }
  const char32_t ch = OnlyCharacter(k);
  // The 0 for text that is not one character ends here too.
  if (ch < 0x20 || ch == 0x7F) return {};
  if (ch < 0x7F) return Taken(Key::Character(static_cast<int>(ch)));
  // A character of the PC's set comes as its code; any other is taken from
  // the browser but gives no key.
  if (auto code = UnicodeToCp437(ch)) return Taken(Key::Character(*code));
  return Taken(Key());
}

int BrowserKeyNumber(const BrowserKeyPress& press) {
  const BrowserKey k = BrowserKeyOf(press);
  if (!k.taken) return -1;
  if (k.key.Empty()) return 0;
  return k.key.Code() != Key::kNoCharacter ? k.key.Code() : kScanBase + k.key.ScanCode();
}

Key KeyOfBrowserNumber(int number) {
  // Both -1 and 0 become the empty key, so the difference between them is lost here.
  if (number <= 0 || number >= 2 * kScanBase) return {};
  return number < kScanBase ? Key::Character(number) : Key::Scan(number - kScanBase);
}

}  // namespace rs
