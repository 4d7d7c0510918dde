// Fuzzes the item and line readers of the text data files, and the round
// trip of what the writers put in a file.
//
// Input: one byte n, then n % 16 bytes naming the reads to make in turn
// (text item, text line, integer item, real item), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "console/NumberForm.h"
#include "content/files/DataFiles.h"
#include "shell/screen/Transfer.h"

namespace {

using namespace rs;
using rs::fuzz::Fail;

bool IsNumberError(const FileError& e) {
  return e.error.rfind("Not a whole number from -32768 to 32767 (", 0) == 0 ||
         e.error.rfind("Number too large (", 0) == 0;
}

// Reads until an error ends the loop. Running out of data is accepted from every read, a bad
// number only from the number reads, and in both cases the reader must have closed the file
// itself.
void ReadEverything(std::string_view script, std::string_view content) {
  fuzz::WriteFile("ITEMS.DAT", content);
  DataFiles f(fuzz::Folder());
  f.OpenInput("ITEMS.DAT");
  // Every read that does not fail takes at least one byte.
  const std::size_t limit = content.size() + 1;
  for (std::size_t step = 0;; ++step) {
    // With 3 bytes the fourth read (step 3) must already fail, so reaching step 5 means some read
    // did not move on.
    if (step > limit) Fail("a read took no byte");
    const bool atEnd = f.AtEnd();
    if (f.AtEnd() != atEnd) Fail("AtEnd moved the read position");
    // The script repeats until the data runs out: bytes 5 and 2 give line, integer, line, integer.
    // An empty script reads text items only.
    const int op = script.empty() ? 0 : static_cast<unsigned char>(script[step % script.size()]) % 4;
    try {
      switch (op) {
        case 0:
          if (f.ReadText().size() > 255) Fail("text item over 255 characters");
          break;
        case 1:
          if (f.ReadTextLine().size() > 255) Fail("line over 255 characters");
          break;
        case 2: (void)f.ReadInteger(); break;
        default: {
          float r = f.ReadReal();
          // NaN differs from itself, and infinity minus itself is NaN, so both are caught.
          if (r != r || r - r != 0.0f) Fail("real item not finite");
        }
      }
    } catch (const FileError& e) {
      if (e.error == "Input past end") {
        // Only lines are held to this: an item read skips blanks first, so it may run out of data
        // that AtEnd still counted.
        if (op == 1 && !atEnd) Fail("line read past the end before the end");
        if (f.IsOpen()) Fail("file left open after an error");
        return;
      }
      if (op >= 2 && IsNumberError(e)) {
        if (f.IsOpen()) Fail("file left open after an error");
        return;
      }
      Fail("unexpected error " + e.Report());
    }
    if (atEnd) Fail("a read at the end did not fail");
  }
}

// A text that WriteTextLine can write and ReadText read back unchanged.
std::string CleanText(std::string_view bytes) {
  std::string text;
  for (char c : bytes)
    if (c != ',' && c != '\r' && c != '\n' && c != '\0' && c != '\x1a') text += c;
  while (!text.empty() && (text[0] == ' ' || text[0] == '"')) text.erase(0, 1);
  std::size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  // 254 stays below kMaxItem. The cut can leave a blank at the end again, hence the second trim:
  // 253 letters, a blank and a letter end up as the 253 letters.
  if (text.size() > 254) text.resize(254);
  last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

void RoundTrip(std::string_view content) {
  std::int16_t whole = 0;
  float real = 0.0f;
  if (content.size() >= 2) std::memcpy(&whole, content.data(), 2);
  if (content.size() >= 6) std::memcpy(&real, content.data() + 2, 4);
  // Bytes 2 to 5 of the content can spell NaN or infinity, which ReadEverything does not accept
  // from a reader either; 1.5 stands in for them.
  if (!(real == real) || real - real != 0.0f) real = 1.5f;
  const std::string text = CleanText(content);

  DataFiles f(fuzz::Folder());
  f.OpenOutput("OUT.DAT");
  f.WriteNumberLine(whole);
  f.WriteTextLine(text);
  f.WriteNumberLine(real);
  f.CloseFile();
  const std::string expected =
      StandardForm(whole) + "\r\n" + text + "\r\n" + StandardForm(real) + "\r\n\x1a";
  if (fuzz::ReadFile("OUT.DAT") != expected) Fail("written bytes differ");

  f.OpenInput("OUT.DAT");
  if (f.ReadInteger() != whole) Fail("integer did not come back: " + StandardForm(whole));
  if (f.ReadText() != text) Fail("text did not come back: " + text);
  const float back = f.ReadReal();
  // Compared in written form, so a real that loses digits in writing passes as long as it prints
  // the same again.
  if (StandardForm(back) != StandardForm(real))
    Fail("real did not come back: " + StandardForm(real) + " read as " + StandardForm(back));
  if (!f.AtEnd()) Fail("data left after the last line");
  f.CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // A first byte of 18 gives 18 % 16 = 2 script bytes, and the content starts at index 3. When
  // fewer bytes follow, the script takes them all and the content is empty.
  std::size_t ops = static_cast<unsigned char>(all[0]) % 16;
  if (ops > size - 1) ops = size - 1;
  std::string_view script = all.substr(1, ops);
  std::string_view content = all.substr(1 + ops);
  ReadEverything(script, content);
  RoundTrip(content);
  return 0;
}
