// SETTINGS.DAT, the play folder's settings: read by the game's own reader
// on a game over the folder. What it refuses is an error on its line; a
// folder without the file plays with every setting off, which is fine.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "content/Settings.h"
#include "content/checker/Bytes.h"
#include "content/checker/Checks.h"
#include "virtual/VirtualConsole.h"

namespace rs::checker {

namespace {

// The line the reader names at the end of its words: "... on line 3".
int LineOf(const std::string& error) {
  const std::string mark = " on line ";
  const std::size_t at = error.rfind(mark);
  if (at == std::string::npos) return 0;
  return std::atoi(error.c_str() + at + mark.size());
}

}  // namespace

void CheckSettings(const std::string& folder, Findings& out) {
  const std::string file = kSettingsFile;
  struct stat info {};
  if (::lstat(DataFiles(folder).PathOf(file).c_str(), &info) != 0 && errno == ENOENT) return;
  if (auto bytes = ReadBytes(folder, file)) CheckBytes(file, *bytes, out, CheckFinding::Level::kError);
  VirtualConsole console;
  Game game(console.console(), folder);
  try {
    LoadSettings(game);
  } catch (const FileError& e) {
    const int line = e.line > 0 ? e.line : LineOf(e.error);
    out.Error(Check::kSettingsRefused, file, line,
              e.error + ": the game refuses the file and does not start (a setting is a line such as "
                        "READING CHECK,ON or READING CHECK,OFF)");
  }
}

}  // namespace rs::checker
