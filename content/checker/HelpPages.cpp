// The help pages, read line by line as the help screens read them: a page
// shows its first ten lines on columns 4 to 40.
#include "content/checker/Checks.h"
#include "content/files/DataFiles.h"
#include "shell/screen/GameRules.h"

namespace rs::checker {

namespace {

constexpr int kPageLines = kHelpPageLines;
// Both end columns count: from column 4 to column 40 is 40 - 4 + 1 = 37 characters.
constexpr std::size_t kPageWidth = static_cast<std::size_t>(kScreenColumns - kHelpColumn + 1);

void CheckHelpLine(const std::string& file, int count, const Text& line, Findings& out) {
  if (line.size() > kPageWidth) {
    // For a line of blanks alone find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole line counts as blanks at the end. The note tells the user when an overlong line is
    // caused by blanks that cannot be seen in an editor.
    const std::size_t words = line.find_last_not_of(' ') + 1;
    std::string note;
    if (words < line.size())
      note = " (" + Plural(static_cast<long>(line.size() - words), "of them a blank", "of them blanks") + " at the end)";
    out.Error(Check::kHelpLineLong, file, count,
              Plural(static_cast<long>(line.size()), "character", "characters") + note + ": a help line has at most " +
                  std::to_string(kPageWidth) + ", the columns 4 to 40 of the screen");
  } else if (line.size() == kPageWidth) {
    // The full width is judged by the raw length, blanks at the end included; the next case looks
    // only at where the visible text ends. With a width of 37, visible text of 36 characters warns
    // and 35 passes.
    out.Warning(Check::kHelpLineFull, file, count,
                std::to_string(kPageWidth) + " characters: the line runs to the last column of the screen");
  } else if (line.find_last_not_of(' ') + 1 == kPageWidth - 1) {
    out.Warning(Check::kHelpLineFull, file, count,
                std::to_string(kPageWidth - 1) + " characters: the line touches the frame; keep to " +
                    std::to_string(kPageWidth - 2) + " for a blank before it");
  }
}

}  // namespace

void CheckHelpPage(const std::string& folder, const std::string& file, Findings& out) {
  DataFiles f(folder);
  int count = 0;
  try {
    f.OpenInput(file);
    while (!f.AtEnd()) {
      const Text line = f.ReadTextLine();
      // Lines past the tenth are counted but not measured, since they are never shown; the total
      // is needed for the finding below.
      if (++count <= kPageLines) CheckHelpLine(file, count, line, out);
    }
    f.CloseFile();
  } catch (const FileError& e) {
    // Findings on lines read before the failure stay. The return skips the checks on the count,
    // which would judge a page read only in part.
    out.Error(Check::kHelpUnreadable, file, 0, e.Report());
    f.CloseFile();
    return;
  }
  if (count == 0) out.Warning(Check::kHelpEmpty, file, 0, "the page is empty");
  if (count > kPageLines)
    out.Error(Check::kHelpTooManyLines, file, kPageLines + 1,
              "a page shows at most " + std::to_string(kPageLines) + " lines: " +
                  (count == kPageLines + 1
                       ? "this line is"
                       : "this line and the " + Plural(count - kPageLines - 1, "line", "lines") + " after it are") +
                  " never shown");
}

}  // namespace rs::checker
