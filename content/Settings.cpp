/*
 * Reads the optional settings file into the game state. Names and values are compared in capitals,
 * so their case in the file is free. The result is held in local values and stored after the whole
 * file has passed; anything unexpected closes the file and throws.
 */
#include "content/Settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace rs {

namespace {

Text Capitals(Text text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

[[noreturn]] void Refuse(Game& g, const std::string& what, int line) {
  g.files.CloseFile();
  throw FileError{what + " on line " + std::to_string(line), kSettingsFile};
}

}  // namespace

void LoadSettings(Game& g) {
  DataFiles& f = g.files;
  if (!f.Exists(kSettingsFile)) {
    // Set even without a file, so that a value from an earlier sign-in does not live on.
    g.st.ReadingCheck = false;
    return;
  }
  bool readingCheck = false;
  bool readingCheckGiven = false;
  f.OpenInput(kSettingsFile);
  while (!f.AtEnd()) {
    const Text name = Capitals(f.ReadText());
    const int line = f.ItemLine();
    if (name.empty() && f.AtEnd()) break;  // a last empty line
    if (name != "READING CHECK") Refuse(g, "Unknown setting", line);
    if (readingCheckGiven) Refuse(g, "Setting given twice", line);
    // The value must stand on the name's own line; otherwise the next line's name would be taken
    // as the value.
    if (f.NextLine() != line) Refuse(g, "Not ON or OFF", line);
    const Text value = Capitals(f.ReadText());
    if (value != "ON" && value != "OFF") Refuse(g, "Not ON or OFF", f.ItemLine());
    readingCheck = value == "ON";
    readingCheckGiven = true;
  }
  f.CloseFile();
  g.st.ReadingCheck = readingCheck;
}

}  // namespace rs
